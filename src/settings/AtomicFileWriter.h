// Writing a whole text file so that a crash, a power cut or a full disk never leaves it
// half-written: the bytes go to a temporary file in the same folder (see codeclibs/common), which
// is flushed to the disk and then takes the old file's place; the folder is flushed after it.
#pragma once

#include <QString>
#include <string>

namespace tb {

// Throws EInOutError (see fileErrorText) on failure; the old file is then untouched.
void writeFileAtomically(const QString &path, const std::string &content, size_t bufferSize);

// The run-time library's text for an operating-system error ("File access denied", ...).
QString runtimeErrorText(int error);

// What a failure on a file says: the run-time library's text, then the file on a line of its own.
QString fileErrorText(int error, const QString &path);
QString fileErrorText(const QString &text, const QString &path);

} // namespace tb
