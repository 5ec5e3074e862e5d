// What the session bus tells of a file besides its length: the title and artist from its tags
// (ID3v2, then ID3v1 for MPEG audio, the INFO list for WAV), the file name when there are none, and a
// file:// address that keeps every byte of the name.
#include "audioinfo/MpegFrames.h"
#include "mpris/TrackTags.h"
#include "platform/PathBytes.h"
#include "support/QtPrinters.h"
#include "support/ReferenceTools.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

#include <Id3v2.h>

#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace tb;
using namespace tb::test;

namespace {

// MPEG-1 Layer III, 128 kbit/s, 44100 Hz: frames of 417 bytes.
const QByteArray Mp3Header("\xFF\xFB\x90\x64", 4);

// Same layout as the fixture's helper: each field is cut or NUL-padded to exactly 30 bytes.
QByteArray field(const QByteArray &text) { return text.leftJustified(30, '\0', true); }

QByteArray id3v1Of(const QByteArray &title, const QByteArray &artist)
{
    return ("TAG" + field(title) + field(artist) + field("Album") + "2001").leftJustified(128, '\0', true);
}

// An ID3v2.4 tag of UTF-8 text frames, as the encoder writes it.
QByteArray id3v24Of(const char *title, const char *artist)
{
    tags::TagFields fields;
    fields.title = title;
    fields.artist = artist;
    // The tag bytes come from the tags library's own ID3v2.4 writer and are copied into a
    // QByteArray.
    const std::vector<uint8_t> tag = tags::makeId3v24(fields);
    return QByteArray(reinterpret_cast<const char *>(tag.data()), qsizetype(tag.size()));
}

// A LIST chunk of type INFO with the entries given as id and text (NUL-terminated, padded).
QByteArray infoList(const QList<QPair<QByteArray, QByteArray>> &entries)
{
    QByteArray list("INFO");
    for (const auto &[id, text] : entries) {
        QByteArray value = text + '\0';
        list += id;
        appendLE(list, uint32_t(value.size()), 4);
        list += value;
        if (value.size() % 2)
            list += '\0';
    }
    return list;
}

QByteArray waveWith(const QByteArray &list)
{
    // The tone is 441 frames long; the LIST chunk is left out when list is empty, and it sits
    // between fmt and data.
    Tone tone;
    tone.frames = 441;
    RiffBuilder riff;
    riff.chunk("fmt ", formatChunk(tone));
    if (!list.isEmpty())
        riff.chunk("LIST", list);
    return riff.chunk("data", sinePcm(tone)).build();
}

// ---- Tag texts ----

struct TextCase {
    const char *name;
    QByteArray stored;
    const char *text; // UTF-8
};

// TagText is expected to decode bytes as UTF-8 when they are valid UTF-8. Broken, overlong and
// surrogate-encoding sequences fall back to reading each byte as Latin-1, and an empty input gives
// empty text.
class TagTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(TagTexts, AreUtf8WhenTheirBytesAreValidUtf8AndLatin1Otherwise)
{
    EXPECT_EQ(TagText(GetParam().stored), QString::fromUtf8(GetParam().text));
}

// The name field becomes the test's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, TagTexts,
    ::testing::Values(TextCase{"Ascii", "Plain Song", "Plain Song"},
                      TextCase{"Utf8", "Caf\xC3\xA9 \xE2\x99\xAA", "Café ♪"},
                      TextCase{"Latin1", "Caf\xE9", "Café"},
                      TextCase{"BrokenUtf8", "\xC3\x28", "Ã("},
                      TextCase{"OverlongUtf8", "\xC0\xAF", "À¯"},
                      TextCase{"EncodedSurrogate", "\xED\xA0\x80", "í\xC2\xA0\xC2\x80"},
                      TextCase{"Empty", "", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Addresses ----

struct UrlCase {
    const char *name;
    QByteArray pathBytes;
    const char *url;
};

class FileUrls : public ::testing::TestWithParam<UrlCase> {};

TEST_P(FileUrls, PercentEncodeEveryByteButTheUnreservedOnesAndTheSlashes)
{
    const UrlCase &c = GetParam();
    // The path is built from raw bytes, so names that are not UTF-8 can be tested too.
    const QString path = pathFromBytes(c.pathBytes.toStdString());
    const QString url = FileUrl(path);
    EXPECT_EQ(url, QString::fromLatin1(c.url));
    // Decoded, the address gives the path's bytes back.
    EXPECT_EQ(QByteArray::fromPercentEncoding(url.mid(7).toLatin1()), c.pathBytes);
}

// Slashes and unreserved characters stay as they are; everything else, including '%', '#', '?',
// blanks and every byte of a multi-byte or invalid sequence, becomes %XX in upper case.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileUrls,
    ::testing::Values(UrlCase{"Plain", "/music/a.mp3", "file:///music/a.mp3"},
                      UrlCase{"Blank", "/music/a b.mp3", "file:///music/a%20b.mp3"},
                      UrlCase{"Percent", "/music/100%.mp3", "file:///music/100%25.mp3"},
                      UrlCase{"HashAndQuestionMark", "/music/#1?.wav", "file:///music/%231%3F.wav"},
                      UrlCase{"Unreserved", "/m/a-b_c.d~e", "file:///m/a-b_c.d~e"},
                      UrlCase{"Utf8", "/music/Caf\xC3\xA9.mp3", "file:///music/Caf%C3%A9.mp3"},
                      UrlCase{"NotUtf8", "/music/caf\xE9.mp3", "file:///music/caf%E9.mp3"},
                      UrlCase{"NotUtf8Folder", "/\xFF\xFE/x.wav", "file:///%FF%FE/x.wav"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Titles and artists ----

struct TagsCase {
    const char *name;
    bool wave;
    QByteArray bytes;
    const char *title; // UTF-8; "" for the file name
    const char *artist;
};

class FileTags : public ::testing::TestWithParam<TagsCase> {};

TEST_P(FileTags, ComeFromTheTagsOrTheFileName)
{
    const TagsCase &c = GetParam();
    TempDir dir;
    const QString path = dir.write(c.wave ? "the file.wav" : "the file.mp3", c.bytes);
    // The second argument chooses between WAV (INFO list) and MPEG (ID3) reading.
    const TrackTags tags = ReadTrackTags(path, c.wave);
    // An empty expected title means the file name, including its extension.
    EXPECT_EQ(tags.title, *c.title ? QString::fromUtf8(c.title) : QString(c.wave ? "the file.wav" : "the file.mp3"));
    EXPECT_EQ(tags.artist, QString::fromUtf8(c.artist));
}

// ID3v2 values win, and a field that ID3v2 leaves empty is taken from ID3v1 (Id3v2BeforeId3v1 gets
// its artist from v1). A damaged ID3v2 falls back to ID3v1, and blanks around values are trimmed.
// Files that are too short, damaged or of another kind give the file name and no artist.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileTags,
    ::testing::Values(
        TagsCase{"Id3v1", false, mpegFrames(Mp3Header, 417, 5) + id3v1Of("First Song", "Some Band"), "First Song",
                 "Some Band"},
        TagsCase{"Id3v1Latin1", false, mpegFrames(Mp3Header, 417, 5) + id3v1Of("Caf\xE9", "Tr\xE9s"), "Café", "Trés"},
        TagsCase{"Id3v1Utf8", false, mpegFrames(Mp3Header, 417, 5) + id3v1Of("Caf\xC3\xA9", "\xC3\x89"), "Café",
                 "É"},
        TagsCase{"Id3v1BlanksAround", false, mpegFrames(Mp3Header, 417, 5) + id3v1Of("  Song  ", "Band\t"), "Song",
                 "Band"},
        TagsCase{"Id3v1WithoutTitle", false, mpegFrames(Mp3Header, 417, 5) + id3v1Of("", "Only Band"), "",
                 "Only Band"},
        TagsCase{"NoId3v1", false, mpegFrames(Mp3Header, 417, 5), "", ""},
        TagsCase{"Id3v2", false, id3v24Of("Caf\xC3\xA9 Song", "\xD0\xA2\xD1\x80\xD0\xB8\xD0\xBE") + mpegFrames(Mp3Header, 417, 5),
                 "Café Song", "Трио"},
        TagsCase{"Id3v2BeforeId3v1", false,
                 id3v24Of("New Title", "") + mpegFrames(Mp3Header, 417, 5) + id3v1Of("Old Title", "Old Band"), "New Title",
                 "Old Band"},
        TagsCase{"Id3v2CutShort", false, id3v24Of("Short", "Cut").left(20), "", ""},
        TagsCase{"Id3v2Damaged", false, id3v24Of("Title", "Band").replace(10, 4, "\xFF\xFF\xFF\xFF") + mpegFrames(Mp3Header, 417, 5)
                 + id3v1Of("From v1", "Band v1"), "From v1", "Band v1"},
        TagsCase{"NotMpegAtAll", false, QByteArray("a few bytes"), "", ""},
        TagsCase{"InfoList", true, waveWith(infoList({{"INAM", "Caf\xC3\xA9 Song"}, {"IART", "Trio"}})), "Café Song",
                 "Trio"},
        TagsCase{"InfoListLatin1", true, waveWith(infoList({{"IART", "Tr\xE9s"}, {"INAM", "Sol"}})), "Sol", "Trés"},
        TagsCase{"InfoListWithoutNames", true, waveWith(infoList({{"ICMT", "a comment"}})), "", ""},
        TagsCase{"NoInfoList", true, waveWith({}), "", ""},
        TagsCase{"NotAWave", true, QByteArray("RIFF but not quite"), "", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// Today's programs write ID3v2 only (ffmpeg) or when asked to (lame), in UTF-8 or UTF-16.
TEST(FileTags, ComeFromTheId3v2TagsOtherProgramsWrite)
{
    // missingTool returns an empty string when every tool named is installed; otherwise the test
    // stops, naming the one that is missing.
    ASSERT_EQ(missingTool({"ffmpeg", "lame"}), QString());
    TempDir dir;
    Tone tone;
    // 22050 frames give the encoders enough audio to make a valid file.
    tone.frames = 22050;
    const QString wav = dir.file("tone.wav");
    ASSERT_TRUE(writeSineWav(wav, tone));
    const QString title = QStringLiteral("Über die Brücke"), artist = QStringLiteral("Trío Ñandú");
    struct Made {
        const char *name;
        QString program;
        QStringList arguments;
        QString title, artist;
    } made[] = {
        {"ffmpeg ID3v2.4 UTF-8", "ffmpeg",
         {"-v", "error", "-i", wav, "-metadata", "title=" + title, "-metadata", "artist=" + artist, "-c:a", "libmp3lame",
          dir.file("ffmpeg4.mp3")},
         title, artist},
        {"ffmpeg ID3v2.3 UTF-16", "ffmpeg",
         {"-v", "error", "-i", wav, "-metadata", "title=" + title, "-metadata", "artist=" + artist, "-c:a", "libmp3lame",
          "-id3v2_version", "3", dir.file("ffmpeg3.mp3")},
         title, artist},
        {"lame ID3v2 only", "lame",
         {"--quiet", "--id3v2-only", "--tt", "Lame Song", "--ta", "Lame Band", wav, dir.file("lame.mp3")},
         "Lame Song", "Lame Band"},
    };
    for (const Made &m : made) {
        SCOPED_TRACE(m.name);
        const ToolRun run = runTool(m.program, m.arguments);
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        // The last argument of each command line is the output file that gets read.
        const TrackTags tags = ReadTrackTags(m.arguments.last(), false);
        EXPECT_EQ(tags.title, m.title);
        EXPECT_EQ(tags.artist, m.artist);
    }
}

TEST(FileTags, AFileThatIsGoneOrANameThatIsNotUtf8IsStillNamed)
{
    TempDir dir;
    // A file that does not exist still has its name as the title, for both readers.
    EXPECT_EQ(ReadTrackTags(dir.file("gone.mp3"), false).title, "gone.mp3");
    EXPECT_EQ(ReadTrackTags(dir.file("gone.wav"), true).title, "gone.wav");

    // The folder's bytes plus a byte that is not valid UTF-8 form a path that a plain QString
    // cannot hold as it is.
    const QString odd = pathFromBytes((QFile::encodeName(dir.path()) + "caf\xE9.wav").toStdString());
    const QByteArray bytes = waveWith({});
    // Written with open() on the path's raw bytes from pathToBytes, so the file gets exactly that
    // name.
    const int fd = ::open(pathToBytes(odd).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
    const TrackTags tags = ReadTrackTags(odd, true);
    // In the title, the byte that is not UTF-8 shows as the Unicode replacement character.
    EXPECT_EQ(tags.title, QString::fromUtf8("caf\xEF\xBF\xBD.wav"));
    EXPECT_TRUE(tags.artist.isEmpty());
}

} // namespace
