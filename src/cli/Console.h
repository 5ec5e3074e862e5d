// Standard error of the command line: where every message, the progress and the questions go
// (standard output stays for what --help and --version print). Paths are written as the file
// system's bytes, texts as UTF-8.
#pragma once

#include <QByteArray>
#include <QString>

namespace tb::cli {

class Console {
public:
    // fd 2 by default; tests hand in a pipe or a pseudo-terminal.
    explicit Console(int fd = 2);

    bool IsTerminal() const { return terminal_; }
    // The terminal's width in characters (80 when it cannot be told).
    int Columns() const;
    // Writes all the bytes; a reader that went away (a closed pipe) is not an error.
    void Write(const QByteArray &bytes) const;
    // A whole line: the text and a line end.
    void Line(const QByteArray &text) const { Write(text + '\n'); }

    // The bytes of a path, and of a path followed by ": " and a text (the form of every failure).
    static QByteArray Path(const QString &path);
    static QByteArray PathSays(const QString &path, const QString &text);

private:
    int fd_;
    bool terminal_;
};

} // namespace tb::cli
