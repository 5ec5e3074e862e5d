/*
 * Turns a file, or the player's idle state, into the texts of an InfoView. The MPEG path and the
 * WAV path each probe the file and catch every failure. On failure they fall back to the file's
 * name as the title and "Unknown Format" as the format line, so callers never see an exception.
 * SetStatus reads the title back from the view, so the title has to be set before it is called.
 * FormatLineOf runs the same probes through a view that keeps only the format line.
 */
#include "audioinfo/Describe.h"

#include "audioinfo/AudioInfo.h"
#include "platform/FileSystem.h"
#include "platform/PathBytes.h"
#include "wavepipe/MMWave.h"

#include <algorithm>
#include <stdexcept>

namespace tb {

namespace {

const QString UnknownFormat = QStringLiteral("Unknown Format");

QString twoDigits(int64_t value)
{
    QString text = QString::number(value);
    // Pads to two digits and no more: 5 gives "05", and 123 stays "123".
    return text.size() < 2 ? QLatin1Char('0') + text : text;
}

// The file's name as the labels show it: bytes that are not UTF-8 appear as U+FFFD.
QString ShownName(const QString &path) { return displayPath(FileNameOf(path)); }

} // namespace

void DescribeMpegFile(InfoView &view, TAudioInfo &musicInfo, const QString &path)
{
    QString title;
    QString info;
    try {
        musicInfo.LoadFromFile(path);
        const TID3v1Tag &tag = musicInfo.Tag;
        // The tag's title is used only when a tag was found and its title is not empty; otherwise
        // the file's name is shown.
        title = tag.Found && !tag.Title.isEmpty() ? tag.Title : ShownName(path);
        const TMpegFrameHdr &hdr = musicInfo.FrameHdr;
        // Only a header marked valid is spelled out; channel mode 3 is shown as one channel and
        // any other mode as two.
        if (hdr.Valid) {
            info = QStringLiteral("MPEG ") + hdr.VersionText() + QStringLiteral(" Layer ") + hdr.LayerText() +
                   QStringLiteral(", ") + QString::number(hdr.SampleRate) + QStringLiteral("Hz, ") +
                   (hdr.ChannelMode() == 3 ? QStringLiteral("1") : QStringLiteral("2")) + QStringLiteral("Ch, ") +
                   QString::number(hdr.Bitrate) + QStringLiteral("KBps");
        } else {
            info = UnknownFormat;
        }
    } catch (...) {
        title = ShownName(path);
        info = UnknownFormat;
    }
    view.setMusicTitle(title);
    view.setMusicInfo(info);
}

void DescribeWaveFile(InfoView &view, const QString &path, TMMWave &wave)
{
    try {
        wave.SetFileName(path);
    } catch (...) {
        view.setMusicInfo(UnknownFormat);
        view.setMusicTitle(ShownName(path));
        return;
    }
    // Reached only when SetFileName succeeded; DescribeLoadedWave still checks that this very file
    // is the one loaded.
    DescribeLoadedWave(view, path, wave);
}

void DescribeLoadedWave(InfoView &view, const QString &path, const TMMWave &wave)
{
    QString info;
    try {
        // Throwing here sends a missing or mismatched wave into the same catch as a failing query,
        // so every one of these cases shows "Unknown Format".
        if (!wave.Loaded() || wave.FileName() != path)
            throw std::runtime_error("no wave file"); // nothing, or another file, is loaded
        info = wave.FormatString() + QStringLiteral(", ") + QString::number(wave.SampleRate()) +
               QStringLiteral("Hz, ") + (wave.Mode() == mStereo ? QStringLiteral("2") : QStringLiteral("1")) +
               QStringLiteral("Ch, ") + QString::number(wave.BitLength()) + QStringLiteral("Bit");
    } catch (...) {
        info = UnknownFormat;
    }
    view.setMusicInfo(info);
    view.setMusicTitle(ShownName(path));
}

QString ClockText(int32_t hours, int32_t minutes, int32_t seconds)
{
    // %.2d pads each part to at least two digits: (1, 2, 3) gives "01:02:03".
    return QString::asprintf("%.2d:%.2d:%.2d", hours, minutes, seconds);
}

QString SecondsClockText(int64_t seconds)
{
    seconds = std::max<int64_t>(seconds, 0); // no negative clocks
    // 3725 seconds: 3725/3600 = 1 hour, 125/60 = 2 minutes, 5 seconds left, so "01:02:05"; hours
    // are not capped, and 360000 seconds gives "100:00:00".
    return twoDigits(seconds / 3600) + QLatin1Char(':') + twoDigits(seconds % 3600 / 60) + QLatin1Char(':') +
           twoDigits(seconds % 60);
}

QString MillisecondsClockText(int64_t milliseconds)
{
    milliseconds = std::max<int64_t>(milliseconds, 0); // no negative clocks
    // Leftover milliseconds are dropped, not rounded: 3725999 gives "01:02:05".
    return twoDigits(milliseconds / 3600000) + QLatin1Char(':') + twoDigits(milliseconds % 3600000 / 60000) +
           QLatin1Char(':') + twoDigits(milliseconds % 60000 / 1000);
}

void SetStatus(InfoView &view, const QString &prefix)
{
    view.setStatusText(prefix + view.musicTitle());
}

void ShowIdle(InfoView &view)
{
    view.setCurrentTime(QStringLiteral("00:00:00"));
    view.setDurationTime(QStringLiteral("00:00:00"));
    // Set before SetStatus, which appends the title just shown to the prefix.
    view.setMusicTitle(QStringLiteral("Show current status here."));
    view.setMusicInfo(QStringLiteral("Show current music format information here."));
    SetStatus(view, PrefixReady);
}

namespace {
// Keeps the format line and lets the rest of the texts go.
class FormatLineOnly : public InfoView {
public:
    QString line;
    void setStatusText(const QString &) override {}
    void setMusicTitle(const QString &) override {}
    QString musicTitle() const override { return {}; }
    void setMusicInfo(const QString &text) override { line = text; }
    void setDurationTime(const QString &) override {}
    void setCurrentTime(const QString &) override {}
};
} // namespace

QString FormatLineOf(const QString &path)
{
    FormatLineOnly view;
    // A name ending in .wav in any case, such as .WAV, is probed as a wave and every other name as
    // MPEG audio, each with a probe object local to this call.
    if (path.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive)) {
        TMMWave wave;
        DescribeWaveFile(view, path, wave);
    } else {
        TAudioInfo info;
        DescribeMpegFile(view, info, path);
    }
    return view.line;
}

} // namespace tb
