/*
 * Runs the converter mode. It parses the arguments and answers help, version and usage errors at
 * once. It then builds a window-less event loop, reads the options file and lets the command line
 * override it. Everything goes to ConvertCommand, whose result becomes the exit status. Parsing
 * comes before the application object, so those early answers need no event loop.
 */
#include "CommandLineConversion.h"

#include "Console.h"
#include "ConvertArguments.h"
#include "ConvertCommand.h"
#include "LibraryJobs.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "settings/BigIniFile.h"

#include <QCoreApplication>
#include <cstdio>

namespace tb::cli {

namespace {
QByteArray messageOf(const std::exception &error)
{
    // Takes the program's own exception message as UTF-8; any other std::exception contributes its
    // what() bytes as they are.
    auto *ours = dynamic_cast<const Exception *>(&error);
    return ours ? ours->message().toUtf8() : QByteArray(error.what());
}

// The event loop without a window system. An exception leaving an event handler is reported,
// and the run goes on, as the window's top-level error report does.
class ConsoleApplication : public QCoreApplication {
public:
    ConsoleApplication(int &argc, char **argv) : QCoreApplication(argc, argv) {}
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QCoreApplication::notify(receiver, event);
        } catch (const std::exception &error) {
            Console().Line("kestrel: " + messageOf(error));
            // False tells Qt the event was not handled; exceptions not derived from std::exception
            // are not caught here.
            return false;
        }
    }
};

void toStandardOutput(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Flushed at once, since the caller returns its exit status right after printing.
    std::fflush(stdout);
}
} // namespace

bool IsConvertCommand(int argc, char **argv) { return ConvertArguments::IsConvertCommand(argc, argv); }

int RunConvertCommand(int argc, char **argv)
{
    const ConvertArguments arguments = ConvertArguments::Parse(argc, argv);
    const Console console;
    switch (arguments.action) {
    case ConvertArguments::Action::Help:
        toStandardOutput(ConvertArguments::HelpText());
        return ConvertCommand::AllDone;
    case ConvertArguments::Action::Version:
        toStandardOutput(ConvertArguments::VersionText());
        return ConvertCommand::AllDone;
    case ConvertArguments::Action::UsageError:
        console.Line("kestrel: " + arguments.error.toUtf8());
        console.Line("Try 'kestrel --convert --help' for more.");
        return ConvertCommand::UsageError;
    case ConvertArguments::Action::Convert:
        break;
    }

    ConsoleApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Tonebridge"));
    app.setApplicationVersion(QStringLiteral(TB_VERSION));
    ProgramOptions options;
    try {
        const QString folder = programFolder();
        TAppIniFile ini(folder);
        options.Read(ini, folder);
    } catch (const std::exception &error) {
        console.Line("kestrel: " + messageOf(error));
        // An unreadable options file stops the run before any conversion, with the status used for
        // a failed file.
        return ConvertCommand::SomeFailed;
    }
    // Applied after Read, so whatever the command line sets wins over the options file.
    arguments.settings.ApplyTo(options);
    LibraryJobs jobs(options, executableFolder());
    ConvertCommand command(arguments.settings, options, jobs, console);
    return command.Run();
}

} // namespace tb::cli
