#include "TrackTags.h"

#include "audioinfo/AudioInfo.h"
#include "audioinfo/ProbeStream.h"
#include "platform/FileSystem.h"
#include "platform/PathBytes.h"
#include "wavepipe/MMWave.h"

#include <Id3v2.h>

#include <QStringDecoder>
#include <algorithm>
#include <exception>
#include <vector>

namespace tb {

namespace {

// The tags are held as Latin-1 text, one character per stored byte: these are the bytes.
QString StoredText(const QString &latin1) { return TagText(latin1.toLatin1()).trimmed(); }

// The title and artist of the ID3v2 tag at the start of the file, read as the decoder reads it
// (its sound frames, any of its text encodings); empty when there is none.
TrackTags Id3v2Tags(const QString &path)
{
    FileProbeStream file(path);
    uint8_t header[tags::Id3v2HeaderBytes];
    if (file.read(header, sizeof header) != int64_t(sizeof header))
        return {};
    const size_t declared = tags::id3v2DeclaredSize(header, sizeof header);
    if (declared == 0)
        return {};
    // A tag cut short by the end of the file keeps its sound frames.
    std::vector<uint8_t> tag(header, header + sizeof header);
    tag.resize(std::max(sizeof header, std::min<size_t>({declared, tags::MaxId3v2Bytes, size_t(file.size())})));
    const int64_t got = file.read(tag.data() + sizeof header, int64_t(tag.size() - sizeof header));
    tag.resize(sizeof header + size_t(std::max<int64_t>(got, 0)));
    const tags::Id3v2Check check = tags::checkId3v2(tag.data(), tag.size());
    if (check.tag.empty())
        return {};
    const tags::TagFields fields = tags::readId3v2Fields(check.tag);
    return {QString::fromStdString(fields.title).trimmed(), QString::fromStdString(fields.artist).trimmed()};
}

// ID3v2 first (where today's programs write), ID3v1 for what it leaves empty.
TrackTags MpegTags(const QString &path)
{
    TrackTags tags = Id3v2Tags(path);
    TAudioInfo probe;
    probe.LoadFromFile(path);
    if (probe.Tag.Found) {
        if (tags.title.isEmpty())
            tags.title = StoredText(probe.Tag.Title);
        if (tags.artist.isEmpty())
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
