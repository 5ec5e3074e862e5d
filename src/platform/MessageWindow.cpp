/*
 * Implements the posted-message window. A C handle that codec libraries post through leads back to
 * its owning MessageWindow, and the Qt version turns each post into a Qt event queued to a
 * receiver object. A shared gate holds a mutex, the receiver pointer and one record per
 * undelivered message. post appends a record and queues the event under the lock, and the receiver
 * pops the front record as each event arrives. discardPending marks records so their events are
 * dropped on arrival. The destructor clears the gate's receiver before the receiver goes, so later
 * posts return false.
 */
#include "MessageWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <chrono>

namespace tb {

// The handle is filled with postThroughHandle and the bridge records this window as owner, so a
// post on the handle reaches this object's virtual post.
MessageWindow::MessageWindow() : bridge_{{&MessageWindow::postThroughHandle}, this} {}
MessageWindow::~MessageWindow() = default;

int MessageWindow::postThroughHandle(tb_window *window, uint32_t msg, uintptr_t wparam, intptr_t lparam)
{
    // The handle is the first member of the bridge, so the bridge starts where the handle does.
    auto *bridge = reinterpret_cast<Bridge *>(window);
    // The codec library gets 1 when the message was queued and 0 once the window is closed.
    return bridge->owner->post(msg, wparam, lparam) ? 1 : 0;
}

void MessageWindow::deliver(uint32_t msg, uintptr_t wparam, intptr_t lparam) const
{
    // With no handler set, a delivered message is simply dropped.
    if (handler_)
        handler_(msg, wparam, lparam);
}

namespace {
// The type is registered once, so the receiver can tell its own events from every other event Qt
// sends it.
const QEvent::Type PostedMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

struct PostedEvent : QEvent {
    PostedEvent(uint32_t m, uintptr_t w, intptr_t l) : QEvent(PostedMessageEvent), msg(m), wparam(w), lparam(l) {}
    uint32_t msg;
    uintptr_t wparam;
    intptr_t lparam;
};
} // namespace

class QtMessageWindow::Receiver : public QObject {
public:
    explicit Receiver(QtMessageWindow *owner) : owner_(owner) {}
    bool event(QEvent *e) override
    {
        if (e->type() != PostedMessageEvent)
            return QObject::event(e);
        auto *posted = static_cast<PostedEvent *>(e);
        // Records and events are in the same posting order, so each arriving event pops its own
        // record; a discarded one is consumed without reaching the handler.
        if (!owner_->takeNext())
            return true;
        owner_->deliver(posted->msg, posted->wparam, posted->lparam);
        return true;
    }

private:
    QtMessageWindow *owner_;
};

QtMessageWindow::QtMessageWindow() : receiver_(std::make_unique<Receiver>(this)), gate_(std::make_shared<Gate>())
{
    gate_->receiver = receiver_.get();
}

QtMessageWindow::~QtMessageWindow()
{
    // Close the gate first so a thread still posting cannot reach a receiver being destroyed;
    // destroying the receiver drops the events still queued for it.
    std::lock_guard<std::mutex> hold(gate_->lock);
    gate_->receiver = nullptr;
    receiver_.reset();
}

bool QtMessageWindow::post(uint32_t msg, uintptr_t wparam, intptr_t lparam)
{
    std::lock_guard<std::mutex> hold(gate_->lock);
    if (!gate_->receiver)
        return false;
    // Events posted to one receiver are delivered in posting order.
    gate_->queued.push_back({msg, wparam, false});
    // Qt takes ownership of the event. Posting under the lock keeps the record order and the event
    // order the same when several threads post at once.
    QCoreApplication::postEvent(gate_->receiver, new PostedEvent(msg, wparam, lparam));
    return true;
}

bool QtMessageWindow::takeNext()
{
    std::lock_guard<std::mutex> hold(gate_->lock);
    // Without a record, the event is delivered.
    if (gate_->queued.empty())
        return true;
    const bool discarded = gate_->queued.front().discarded;
    gate_->queued.pop_front();
    return !discarded;
}

int QtMessageWindow::discardPending(uint32_t msg, uintptr_t wparam)
{
    std::lock_guard<std::mutex> hold(gate_->lock);
    int count = 0;
    // Records are only marked, because their events already sit in Qt's queue and each still pops
    // its record on arrival. An already-marked record is not counted again, so a second identical
    // call returns 0.
    for (Queued &q : gate_->queued) {
        if (!q.discarded && q.msg == msg && q.wparam == wparam) {
            q.discarded = true;
            ++count;
        }
    }
    return count;
}

void QtMessageWindow::deliverPendingNow()
{
    // The receiver's pending events of this type are dispatched now, on the calling thread;
    // discarded ones are still skipped through takeNext.
    if (receiver_)
        QCoreApplication::sendPostedEvents(receiver_.get(), PostedMessageEvent);
}

} // namespace tb
