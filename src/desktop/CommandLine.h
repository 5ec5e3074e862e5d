// The command line: `kestrel [FILE|FOLDER]...`, as a file manager's "Open with" passes it.
#pragma once

#include <QCoreApplication>
#include <QStringList>
#include <QUrl>

namespace tb {

// The path of a file: address on this machine; "" for any other address. Escaped bytes that are
// not UTF-8 stay the file system's bytes (see platform/PathBytes.h).
QString LocalPathOf(const QUrl &url);

// The named files and folders as absolute paths; relative ones are taken from `workingFolder`,
// file: addresses become their local paths. Nothing is checked here: the lists skip what they cannot take.
QStringList CommandLinePaths(const QStringList &names, const QString &workingFolder);

// Reads the arguments (answers --help and --version and ends there) and returns the paths named
// on them. `argc` and `argv` are the program's, as `app` left them; they are read as bytes, so
// names that are not UTF-8 reach the lists unchanged.
QStringList ParseCommandLine(const QCoreApplication &app, int argc, char **argv);

} // namespace tb
