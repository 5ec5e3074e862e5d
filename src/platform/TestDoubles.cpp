/*
 * Implements the platform test doubles. ScriptedDialogs records each dialog shown as a kind and a
 * text, and answers from a per-kind deque that the test fills beforehand; an empty deque gives No,
 * Abort or a cancelled choice. FaultyFileSystem defers to the real file system unless a failure
 * flag is set, and lists the deletions it passes on. ManualMessageWindow keeps posts in a
 * mutex-guarded queue and signals a condition variable, so a test can wait for a message and then
 * deliver the batch on its own thread.
 */
#include "TestDoubles.h"

#include <QFileInfo>
#include <chrono>

namespace tb {

void ScriptedDialogs::message(const QString &text) { shown.push_back({"message", text}); }

bool ScriptedDialogs::confirm(const QString &text)
{
    shown.push_back({"confirm", text});
    // duringQuestion runs after the question is recorded and before its answer is taken, so a test
    // can post or deliver messages as if they came while the dialog was open.
    if (duringQuestion)
        duringQuestion(text);
    if (confirmAnswers.empty())
        return false;
    bool answer = confirmAnswers.front();
    confirmAnswers.pop_front();
    return answer;
}

Answer ScriptedDialogs::confirmYesNoAbort(const QString &text, bool offerToAll)
{
    shown.push_back({"yesnoabort", text});
    lastOfferedToAll = offerToAll;
    if (duringQuestion)
        duringQuestion(text);
    if (yesNoAbortAnswers.empty())
        return Answer::Abort;
    Answer answer = yesNoAbortAnswers.front();
    yesNoAbortAnswers.pop_front();
    return answer;
}

QStringList ScriptedDialogs::openFiles(const QString &filter, bool multiSelect, const QString &startFolder)
{
    shown.push_back({"open", filter});
    lastMultiSelect = multiSelect;
    lastStartFolder = startFolder;
    if (openAnswers.empty())
        return {};
    QStringList answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
}

QString ScriptedDialogs::saveFile(const QString &filter, const QString &defaultExt, const QString &startFolder)
{
    shown.push_back({"save", filter});
    lastDefaultExt = defaultExt;
    lastStartFolder = startFolder;
    if (saveAnswers.empty())
        return {};
    QString answer = saveAnswers.front();
    saveAnswers.pop_front();
    // Like the real dialog: a name typed without an extension gets the default one.
    if (!answer.isEmpty() && !defaultExt.isEmpty() && QFileInfo(answer).suffix().isEmpty())
        answer += "." + defaultExt;
    return answer;
}

QString ScriptedDialogs::browseFolder(const QString &title, const QString &startFolder)
{
    shown.push_back({"browse", title});
    lastStartFolder = startFolder;
    if (browseAnswers.empty())
        return {};
    QString answer = browseAnswers.front();
    browseAnswers.pop_front();
    return answer;
}

QStringList ScriptedDialogs::messages() const
{
    QStringList out;
    for (const Shown &s : shown)
        if (s.kind == "message")
            out << s.text;
    return out;
}

QStringList ScriptedDialogs::questions() const
{
    QStringList out;
    // Only confirm and yes/no/abort questions count here; open, save and browse dialogs are left
    // out.
    for (const Shown &s : shown)
        if (s.kind == "confirm" || s.kind == "yesnoabort")
            out << s.text;
    return out;
}
bool FaultyFileSystem::createFolders(const QString &path)
{
    return failCreateFolders ? false : LocalFileSystem::createFolders(path);
}

bool FaultyFileSystem::deleteFile(const QString &path)
{
    // A refused deletion returns before it is recorded, so deleted lists only the paths passed to
    // the real file system.
    if (failDelete)
        return false;
    deleted << path;
    return LocalFileSystem::deleteFile(path);
}

int ManualMessageWindow::discardPending(uint32_t msg, uintptr_t wparam)
{
    std::lock_guard<std::mutex> hold(lock_);
    const auto before = queue_.size();
    // Queued messages are removed outright, since none is delivered yet; for example, 5 queued
    // with 2 matching returns 2.
    std::erase_if(queue_, [&](const Posted &p) { return p.msg == msg && p.wparam == wparam; });
    return int(before - queue_.size());
}

bool ManualMessageWindow::post(uint32_t msg, uintptr_t wparam, intptr_t lparam)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        queue_.push_back({msg, wparam, lparam});
    }
    // The lock is released before notify_all, so a woken waiter can take it at once.
    arrived_.notify_all();
    return true;
}

int ManualMessageWindow::deliverPending()
{
    std::deque<Posted> batch;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The whole queue is taken under the lock and delivered outside it, so a handler that
        // posts again does not block on lock_; its new posts wait for the next call.
        batch.swap(queue_);
    }
    for (const Posted &p : batch)
        deliver(p.msg, p.wparam, p.lparam);
    return static_cast<int>(batch.size());
}

int ManualMessageWindow::waitAndDeliver(int timeoutMs)
{
    {
        std::unique_lock<std::mutex> hold(lock_);
        // The predicate returns at once when something is already queued. After a timeout
        // deliverPending still runs and returns 0.
        arrived_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return !queue_.empty(); });
    }
    return deliverPending();
}

size_t ManualMessageWindow::pendingCount()
{
    std::lock_guard<std::mutex> hold(lock_);
    return queue_.size();
}

} // namespace tb
