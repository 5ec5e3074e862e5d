/*
 * Turns the names given on the command line into a list of files to convert, each with its
 * direction and the way messages should show it, plus notes about names that give nothing. A
 * folder is expanded to the audio files found below it. Each file is identified by device and
 * inode, so a file named twice, or reached through two names, is listed once. A file whose
 * direction is excluded by --to is noted as skipped, which is not a failure.
 */
#include "ConvertInputs.h"

#include "appstate/AppState.h"
#include "lists/AudioFileCollector.h"
#include "lists/ListRouting.h"
#include "platform/FileSystem.h"
#include "platform/PathBytes.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace tb::cli {

namespace {
int32_t directionOf(const QString &path)
{
    // Only a .wav extension means encoding; every other accepted audio name is decoded to WAV.
    return FileExtensionOf(path) == QLatin1String(".wav") ? dwWavToMp3 : dwMp3ToWav;
}

// How a file found below a named folder is shown: below the folder as it was named.
QString shownBelow(const QString &named, const QString &found)
{
    // For example, folder "music", whose absolute form is "/home/x/music/", and found file
    // "/home/x/music/a/b.mp3" give "music/a/b.mp3".
    const QString folder = withTrailingSlash(QFileInfo(named).absoluteFilePath());
    return found.startsWith(folder) ? withTrailingSlash(named) + found.mid(folder.size()) : found;
}

class Collector {
public:
    Collector(ConvertInputs &inputs, std::optional<int32_t> only) : inputs_(inputs), only_(only) {}

    void Named(const QString &name)
    {
        struct stat info {};
        // An empty name is reported as ENOENT rather than passed to stat.
        if (name.isEmpty() || ::stat(pathToBytes(name).constData(), &info) != 0) {
            Note(name, QString::fromLocal8Bit(std::strerror(name.isEmpty() ? ENOENT : errno)), true);
        } else if (S_ISDIR(info.st_mode)) {
            const QStringList found = CollectAudioFiles({name});
            // An empty folder is noted without counting as a failure.
            if (found.isEmpty())
                Note(name, QStringLiteral("no MPEG audio or WAV files in it"), false);
            for (const QString &path : found)
                File(path, shownBelow(name, path));
        } else if (!S_ISREG(info.st_mode)) {
            Note(name, QStringLiteral("not a regular file"), true);
        } else if (!IsAudioFileName(name)) {
            Note(name, QStringLiteral("not an MPEG audio (.mp3, .mp2, .mp1) or WAV (.wav) file"), true);
        } else {
            File(name, name);
        }
    }

private:
    void File(const QString &path, const QString &shown)
    {
        struct stat info {};
        if (::stat(pathToBytes(path).constData(), &info) != 0) {
            Note(shown, QString::fromLocal8Bit(std::strerror(errno)), true);
            return;
        }
        // A file already seen is dropped silently.
        if (!seen_.insert({info.st_dev, info.st_ino}).second)
            return;
        const int32_t doWhat = directionOf(path);
        if (only_ && *only_ != doWhat) {
            Note(shown,
                 doWhat == dwWavToMp3 ? QStringLiteral("skipped, a WAV file (--to wav converts MPEG audio only)")
                                      : QStringLiteral("skipped, MPEG audio (--to mp3 converts WAV files only)"),
                 false);
            return;
        }
        inputs_.files.push_back({path, shown, doWhat});
    }
    void Note(const QString &shown, const QString &text, bool failure) { inputs_.notes.push_back({shown, text, failure}); }

    ConvertInputs &inputs_;
    std::optional<int32_t> only_;
    std::set<std::pair<dev_t, ino_t>> seen_;
};
} // namespace

ConvertInputs ConvertInputs::Collect(const QStringList &named, std::optional<int32_t> onlyDirection)
{
    ConvertInputs inputs;
    Collector collector(inputs, onlyDirection);
    for (const QString &name : named)
        collector.Named(name);
    return inputs;
}

} // namespace tb::cli
