/*
 * Writes the overwrite question to the console, then runs a nested event loop until the answer is
 * known. A typed line on the input descriptor answers it, the end of the input answers No to All,
 * and Cancel, called from elsewhere in the event loop, answers Abort. Bytes are gathered in typed_
 * across reads, so an answer split over several reads still forms one line.
 */
#include "OverwritePrompt.h"

#include <QSocketNotifier>
#include <cerrno>
#include <unistd.h>

namespace tb::cli {

OverwritePrompt::OverwritePrompt(const Console &console, int inputFd) : console_(console), input_(inputFd) {}

bool OverwritePrompt::Available() const { return console_.IsTerminal() && ::isatty(input_) == 1; }

std::optional<Answer> OverwritePrompt::AnswerOf(const QByteArray &line)
{
    // Surrounding whitespace, a carriage return included, is dropped, but case matters: "y" is Yes
    // for this file and "Y" is Yes to All.
    const QByteArray word = line.trimmed();
    if (word == "y")
        return Answer::Yes;
    if (word == "n")
        return Answer::No;
    if (word == "a")
        return Answer::Abort;
    if (word == "Y")
        return Answer::YesToAll;
    if (word == "N")
        return Answer::NoToAll;
    return std::nullopt;
}

Answer OverwritePrompt::Ask(const QString &destination)
{
    // The window's question, then the choices.
    console_.Write("The destionation file has existed, overwrite it?\n  " + Console::Path(destination) +
                   "\n[y]es, [n]o, [a]bort, [Y]es to all, [N]o to all? ");
    // Cleared, so an answer or a half-typed line from an earlier question does not carry over.
    answer_.reset();
    typed_.clear();
    QEventLoop loop;
    QSocketNotifier typing(input_, QSocketNotifier::Read);
    QObject::connect(&typing, &QSocketNotifier::activated, &loop, [this] { Read(); });
    // loop_ is set only while exec runs; Open and Cancel depend on it being null otherwise.
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
    return answer_.value_or(Answer::Abort);
}

void OverwritePrompt::Cancel()
{
    // Nothing happens when no question waits or an answer has already been given.
    if (!loop_ || answer_)
        return;
    console_.Write("\n");
    answer_ = Answer::Abort;
    loop_->quit();
}

void OverwritePrompt::Read()
{
    char bytes[256];
    const ssize_t count = ::read(input_, bytes, sizeof bytes);
    // Nothing was read yet, so it waits for the next notification.
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // A return of 0 is the end of the input; any other read error is treated the same way.
    if (count <= 0) {
        console_.Write("\n");
        answer_ = Answer::NoToAll;
        loop_->quit();
        return;
    }
    typed_.append(bytes, count);
    qsizetype end;
    while ((end = typed_.indexOf('\n')) >= 0) {
        const QByteArray line = typed_.left(end);
        typed_.remove(0, end + 1);
        // An invalid line asks again, and any further complete lines already in typed_ are checked
        // in turn.
        if ((answer_ = AnswerOf(line))) {
            loop_->quit();
            return;
        }
        console_.Write("Please answer y, n, a, Y or N: ");
    }
}

} // namespace tb::cli
