#include "CommandLine.h"

#include "platform/FileSystem.h"
#include "platform/PathBytes.h"

#include <QCommandLineParser>
#include <QDir>
#include <QUrl>

namespace tb {

QString LocalPathOf(const QUrl &url)
{
    // file://host/... names a file on another machine, not one here.
    const bool here = url.host().isEmpty() || url.host() == QLatin1String("localhost");
    if (!url.isLocalFile() || !here)
        return {};
    // Qt decodes escapes that are not UTF-8 into U+FFFD: the bytes are taken from the escapes.
    return pathFromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
}

QStringList CommandLinePaths(const QStringList &names, const QString &workingFolder)
{
    QStringList paths;
    for (const QString &name : names) {
        if (name.isEmpty())
            continue;
        QString path = name;
        if (name.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            path = LocalPathOf(QUrl(name));
            if (path.isEmpty())
                continue;
        }
        // Joined as text: Qt's own path calls would pass the name through its lossy decoding.
        paths << QDir::cleanPath(path.startsWith(QLatin1Char('/')) ? path : withTrailingSlash(workingFolder) + path);
    }
    return paths;
}

QStringList ParseCommandLine(const QCoreApplication &app, int argc, char **argv)
{
    Q_UNUSED(app); // answers --help and --version through it
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << pathFromBytes(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Converts between MPEG audio and WAV files and plays them. Files and folders named here "
                       "are added to the lists; when Tonebridge runs already, they are handed to it."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Audio files or folders to add."),
                                 QStringLiteral("[FILE|FOLDER...]"));
    parser.process(arguments);
    return CommandLinePaths(parser.positionalArguments(), workingFolder());
}

} // namespace tb
