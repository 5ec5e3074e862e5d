/*
 * Feeds 128-byte ID3v1 blocks built by id3v1 to TID3v1Tag, from a buffer or from a probe stream,
 * and checks which bytes become the title and artist and when a tag counts as found. The title
 * rules run as one parameterized table, each case named after its rule, and the stream tests check
 * the bounds of the region read and the error for a short stream.
 */
#include "MpegFrames.h"
#include "audioinfo/ID3Tags.h"
#include "audioinfo/ProbeStream.h"
#include "platform/Exception.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using tb::TID3v1Tag;
using tb::test::id3v1;

namespace {

// Views the bytes as unsigned, the type LoadFromBuffer takes.
const uint8_t *bytesOf(const QByteArray &b)
{
    return reinterpret_cast<const uint8_t *>(b.constData());
}

struct TitleCase {
    const char *name;
    QByteArray field;
    const char *title;
};

class TitleTable : public ::testing::TestWithParam<TitleCase> {};

// Each case fills the 30-byte title field of an otherwise standard block.
TEST_P(TitleTable, TakesTheTitleFieldByTheRules)
{
    const TitleCase &c = GetParam();
    const QByteArray block = id3v1(c.field);
    TID3v1Tag tag;
    tag.LoadFromBuffer(bytesOf(block), block.size());
    EXPECT_TRUE(tag.Found);
    EXPECT_EQ(tag.Title, QString::fromUtf8(c.title));
}

// The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Titles, TitleTable,
    ::testing::Values(
        TitleCase{"WordThenNuls", QByteArray("Word") + QByteArray(26, '\0'), "Word"},
        TitleCase{"WordThenBlanks", QByteArray("Word") + QByteArray(26, ' '), "Word"},
        TitleCase{"LeadingBlanksStay", QByteArray("  Word") + QByteArray(24, '\0'), "  Word"},
        TitleCase{"EndsAtTheFirstNul", QByteArray("ab\0cd", 5) + QByteArray(25, '\0'), "ab"},
        TitleCase{"AllBlanks", QByteArray(30, ' '), ""},
        TitleCase{"AllNuls", QByteArray(30, '\0'), ""},
        TitleCase{"TrailingControlCharacters", QByteArray("Word\t\r\n\x1F ") + QByteArray(22, ' '), "Word"},
        TitleCase{"FullThirtyBytes", QByteArray("123456789012345678901234567890"), "123456789012345678901234567890"},
        TitleCase{"Latin1Text", QByteArray("Caf\xE9"), "Café"}),
    [](const ::testing::TestParamInfo<TitleCase> &info) { return std::string(info.param.name); });

TEST(ID3v1Tag, TheArtistFieldFollowsTheSameRulesAsTheTitle)
{
    QByteArray block = id3v1("Song");
    // The artist field starts at offset 33, after the three tag bytes and the 30-byte title; the
    // text is padded with NULs and cut to 30 bytes.
    block.replace(33, 30, (QByteArray("  Caf\xE9 Trio\t ") + QByteArray(30, '\0')).left(30));
    TID3v1Tag tag;
    tag.LoadFromBuffer(bytesOf(block), block.size());
    EXPECT_EQ(tag.Title, QStringLiteral("Song"));
    EXPECT_EQ(tag.Artist, QStringLiteral("  Café Trio"));

    // A field of thirty bytes runs into the album without taking from it.
    block.replace(33, 30, QByteArray(30, 'A'));
    tag.LoadFromBuffer(bytesOf(block), block.size());
    // All thirty bytes are kept and none of the album's.
    EXPECT_EQ(tag.Artist, QString(30, 'A'));
}

TEST(ID3v1Tag, LowerCaseTagIsNoTag)
{
    const QByteArray block = id3v1("Word", "tag");
    TID3v1Tag tag;
    tag.LoadFromBuffer(bytesOf(block), block.size());
    EXPECT_FALSE(tag.Found);
}

TEST(ID3v1Tag, ShortBufferIsNoTag)
{
    const QByteArray block = id3v1("Word");
    TID3v1Tag tag;
    // 127 is one byte short of a block.
    tag.LoadFromBuffer(bytesOf(block), 127);
    EXPECT_FALSE(tag.Found);
}

TEST(ID3v1Tag, TitleStaysFromAnEarlierReadWhenNoTagIsFound)
{
    TID3v1Tag tag;
    const QByteArray block = id3v1("First");
    tag.LoadFromBuffer(bytesOf(block), block.size());
    const QByteArray none(128, 'x');
    tag.LoadFromBuffer(bytesOf(none), none.size());
    EXPECT_FALSE(tag.Found);
    // A failed read clears Found but keeps the earlier Title.
    EXPECT_EQ(tag.Title, QStringLiteral("First"));
}

TEST(ID3v1Tag, StreamReadLooksAtTheLast128BytesOfTheRegion)
{
    // region: 10 bytes, then the tag; 5 more bytes after the region must not be looked at
    const QByteArray data = QByteArray(7, 'z') + QByteArray(10, 'a') + id3v1("Region") + "after";
    tb::MemoryProbeStream stream(data.constData(), data.size());
    // The region starts after the seven z bytes, and its 138 bytes end just before after.
    stream.seek(7);
    TID3v1Tag tag;
    tag.LoadFromStream(stream, 10 + 128);
    EXPECT_TRUE(tag.Found);
    EXPECT_EQ(tag.Title, QStringLiteral("Region"));
}

TEST(ID3v1Tag, StreamRegionBelow128BytesReadsNothing)
{
    const QByteArray data = id3v1("Short");
    tb::MemoryProbeStream stream(data.constData(), data.size());
    TID3v1Tag tag;
    tag.Found = true;
    tag.LoadFromStream(stream, 127);
    EXPECT_FALSE(tag.Found);
    // Nothing is read, so the position stays 0.
    EXPECT_EQ(stream.position(), 0);
}

TEST(ID3v1Tag, StreamThatDeliversLessFailsWithAReadError)
{
    const QByteArray data = id3v1("Short").left(100);
    tb::MemoryProbeStream stream(data.constData(), data.size());
    TID3v1Tag tag;
    // 100 bytes cannot fill a 128-byte region, so the read throws.
    EXPECT_THROW(tag.LoadFromStream(stream, 128), tb::EInOutError);
}

} // namespace
