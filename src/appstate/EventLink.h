// One way to bind component events: a link fills event slots (the std::function members of the
// components) and makes Qt connections, and undoes every one of them when it goes. Declare the
// link after everything it binds, so it goes first and no event can reach a handler that is
// already gone.
// Every handler bound to a slot runs inside the top-level error report, so a failure leaving it
// is shown and the component that raised the event carries on. (Qt connections are reached from
// handlers or events that already run inside it.)
#pragma once

#include "platform/ErrorReport.h"

#include <QMetaObject>
#include <QObject>
#include <functional>
#include <utility>
#include <type_traits>
#include <vector>

namespace tb {

class EventLink {
public:
    EventLink() = default;
    ~EventLink() { clear(); }
    EventLink(const EventLink &) = delete;
    EventLink &operator=(const EventLink &) = delete;

    // Fills an event slot with the handler, inside the error report; the slot is emptied again
    // when the link goes.
    template <class Slot, class Handler> void bind(Slot &slot, Handler &&handler)
    {
        slot = [handler = std::forward<Handler>(handler)](auto &&...args) {
            ErrorReport::run([&] { handler(std::forward<decltype(args)>(args)...); });
        };
        undo_.push_back([&slot] { slot = nullptr; });
    }

    // A Qt connection (the arguments of QObject::connect), disconnected when the link goes.
    template <class... Args> void connect(Args &&...args)
    {
        const QMetaObject::Connection connection = QObject::connect(std::forward<Args>(args)...);
        undo_.push_back([connection] { QObject::disconnect(connection); });
    }

    // A Qt signal to a handler (taking the signal's arguments or none), inside the error report,
    // so no failure passes through Qt's own code; disconnected when the link goes.
    template <class Sender, class Owner, class... SignalArgs, class Handler>
    void on(Sender *sender, void (Owner::*signal)(SignalArgs...), QObject *context, Handler handler)
    {
        if constexpr (std::is_invocable_v<const Handler &>)
            connect(sender, signal, context, [handler = std::move(handler)] { ErrorReport::run(handler); });
        else
            connect(sender, signal, context, [handler = std::move(handler)](SignalArgs... args) {
                ErrorReport::run([&] { handler(args...); });
            });
    }

    // Undoes every binding, the latest first.
    void clear()
    {
        for (auto undo = undo_.rbegin(); undo != undo_.rend(); ++undo)
            (*undo)();
        undo_.clear();
    }

private:
    std::vector<std::function<void()>> undo_;
};

} // namespace tb
