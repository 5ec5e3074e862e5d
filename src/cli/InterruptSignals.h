// Ctrl-C (SIGINT), SIGTERM and SIGHUP as events of the Qt event loop. The handler only writes the
// signal's number into a pipe (all a signal handler may safely do); a socket notifier reads it on
// the user-interface thread, where the run is stopped. SIGPIPE is ignored while it lives, so a
// closed standard error ends no conversion half way.
// The handler runs on whichever thread the signal hits; everything else on the user-interface thread.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace tb::cli {

class InterruptSignals {
public:
    // Installs the handlers; `interrupted` runs once per signal, in the event loop.
    explicit InterruptSignals(std::function<void(int signal)> interrupted);
    // Puts the previous handlers back.
    ~InterruptSignals();
    InterruptSignals(const InterruptSignals &) = delete;
    InterruptSignals &operator=(const InterruptSignals &) = delete;

    // The first signal that arrived so far, without the event loop (0 for none); reads what
    // is pending, so a signal that came before the loop runs is not lost.
    int Arrived();

private:
    void Drain();

    std::function<void(int)> interrupted_;
    int first_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tb::cli
