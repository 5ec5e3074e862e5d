// The overwrite question on a terminal: asked on standard error, answered by a line on standard
// input (y yes, n no, a abort, Y yes to all, N no to all). While it waits the event loop runs, so
// the other jobs' news is recorded and an interruption can end the question.
// Runs on the user-interface thread.
#pragma once

#include "Console.h"
#include "platform/Dialogs.h"

#include <QByteArray>
#include <QEventLoop>
#include <optional>

namespace tb::cli {

class OverwritePrompt {
public:
    explicit OverwritePrompt(const Console &console, int inputFd = 0);

    // Whether there is someone to ask: the input and the console are both a terminal.
    bool Available() const;
    // Asks until a valid answer comes. The end of the input answers No to All (nobody is left
    // to ask); Cancel answers Abort.
    Answer Ask(const QString &destination);
    bool Open() const { return loop_ != nullptr; }
    void Cancel();

    // The answer a typed line gives; none for anything else.
    static std::optional<Answer> AnswerOf(const QByteArray &line);

private:
    void Read();

    const Console &console_;
    int input_;
    QEventLoop *loop_ = nullptr;
    QByteArray typed_;
    std::optional<Answer> answer_;
};

} // namespace tb::cli
