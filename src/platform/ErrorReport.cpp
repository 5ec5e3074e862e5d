/*
 * Turns exceptions into one report. textOf prefers the message of the program's own Exception type
 * and otherwise takes what(). report shows that text in a message box when dialogs were set, or
 * else prints it to standard error. run and notify catch std::exception around a step or an event
 * delivery and hand it to report.
 */
#include "ErrorReport.h"

#include "Exception.h"

#include <cstdio>

namespace tb {

Dialogs *ErrorReport::dialogs_ = nullptr;

void ErrorReport::setDialogs(Dialogs *dialogs) { dialogs_ = dialogs; }

QString ErrorReport::textOf(const std::exception &error)
{
    auto *ours = dynamic_cast<const Exception *>(&error);
    return ours ? ours->message() : QString::fromLocal8Bit(error.what());
}

void ErrorReport::report(const std::exception &error)
{
    const QString text = textOf(error);
    if (dialogs_)
        dialogs_->message(text);
    else
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

bool ErrorReport::run(const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (const std::exception &error) {
        report(error);
        return false;
    }
}

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ErrorReport::report(error);
        // The event counts as unhandled.
        return false;
    }
}

} // namespace tb
