#include "TrackTags.h"

#include "audioinfo/AudioInfo.h"
#include "platform/FileSystem.h"
#include "platform/PathBytes.h"
#include "wavepipe/MMWave.h"

#include <QStringDecoder>
#include <exception>

namespace tb {

namespace {

// The tags are held as Latin-1 text, one character per stored byte: these are the bytes.
QString StoredText(const QString &latin1) { return TagText(latin1.toLatin1()).trimmed(); }

TrackTags MpegTags(const QString &path)
{
    TrackTags tags;
    TAudioInfo probe;
    probe.LoadFromFile(path);
    if (probe.Tag.Found) {
        tags.title = StoredText(probe.Tag.Title);
        tags.artist = StoredText(probe.Tag.Artist);
    }
    return tags;
}

TrackTags WaveTags(const QString &path)
{
    TrackTags tags;
    TMMWave probe;
    probe.SetFileName(path);
    for (const auto &[id, text] : probe.InfoList()) {
        if (id == "INAM" && tags.title.isEmpty())
            tags.title = StoredText(text);
        else if (id == "IART" && tags.artist.isEmpty())
            tags.artist = StoredText(text);
    }
    return tags;
}

} // namespace

TrackTags ReadTrackTags(const QString &path, bool waveFile)
{
    TrackTags tags;
    try {
        tags = waveFile ? WaveTags(path) : MpegTags(path);
    } catch (const std::exception &) {
        // A file that cannot be read is still named.
    }
    if (tags.title.isEmpty())
        tags.title = displayPath(FileNameOf(path));
    return tags;
}

QString TagText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

QString FileUrl(const QString &path)
{
    return QStringLiteral("file://") + QString::fromLatin1(pathToBytes(path).toPercentEncoding("/"));
}

} // namespace tb
