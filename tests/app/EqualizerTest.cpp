/*
 * Checks the equalizer in three layers: the table built from eight slider levels, the order in
 * which ApplyEqualizer hands that table to the playback and conversion decoders that
 * RecordingDecoders records, and the frequency span each slider covers at a given sample rate.
 * Every band takes 2 x (50 - level) from the slider that covers it, clamped to -128..127. Left and
 * right get the same value. Levels of 50 give a flat table of 0, and levels of 0 give 100.
 */
#include "RecordingDecoders.h"
#include "appstate/Equalizer.h"

#include <gtest/gtest.h>

using namespace tb;
using namespace tb::test;

namespace {

using Calls = std::vector<std::string>;

// The slider that covers each band.
int sliderOfBand(int band)
{
    // Walks EqualizerSliderFirstBand until the next slider starts past the band. With first bands
    // 0, 1, 2, 4, 6, 8, 14, 20, band 5 passes indices 1, 2 and 3, stops at 6 > 5, and gives slider
    // 3. Reading index slider + 1 needs an entry after the last slider's that is above every band
    // tested.
    int slider = 0;
    while (EqualizerSliderFirstBand[static_cast<size_t>(slider) + 1] <= band)
        ++slider;
    return slider;
}

TEST(EqualizerTable, AllSlidersAtTheTopLiftEveryBandByTheWholeRange)
{
    EXPECT_TRUE(sameTable(BuildEqualizerTable({0, 0, 0, 0, 0, 0, 0, 0}), flatTable(100)));
}

TEST(EqualizerTable, DefaultLevelsChangeNothing)
{
    EXPECT_TRUE(sameTable(BuildEqualizerTable({50, 50, 50, 50, 50, 50, 50, 50}), flatTable(0)));
}

TEST(EqualizerTable, LastSliderAtTheBottomCutsBandsTwentyToThirtyOneOfBothChannels)
{
    // A level of 100 gives 2 x (50 - 100) = -100 on bands 20 to 31 only, since those make up the
    // last slider's run.
    const XA_EqualizerInfo t = BuildEqualizerTable({50, 50, 50, 50, 50, 50, 50, 100});
    for (int b = 0; b < 32; ++b) {
        const int expected = b >= 20 ? -100 : 0;
        EXPECT_EQ(t.left[b], expected) << "left band " << b;
        EXPECT_EQ(t.right[b], expected) << "right band " << b;
    }
}

TEST(EqualizerTable, EachBandTakesTheValueOfItsSlider)
{
    // Distinct levels make each band show which slider it took. The first band expects 2 x (50 -
    // 1) = 98.
    const VolLevels levels{1, 12, 23, 34, 45, 56, 67, 78};
    const XA_EqualizerInfo t = BuildEqualizerTable(levels);
    // Bands 0, 1, 2-3, 4-5, 6-7, 8-13, 14-19, 20-31.
    const int expectedSlider[32] = {0, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5, 5, 5, 5, 6, 6,
                                    6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    // Asserts the helper's mapping first, so a wrong expectedSlider row fails on its own line
    // before any table value is compared.
    for (int b = 0; b < 32; ++b) {
        ASSERT_EQ(sliderOfBand(b), expectedSlider[b]) << b;
        EXPECT_EQ(t.left[b], 2 * (50 - levels[static_cast<size_t>(expectedSlider[b])])) << "left band " << b;
        EXPECT_EQ(t.right[b], t.left[b]) << "right band " << b;
    }
}

TEST(EqualizerTable, LevelsOutsideTheSliderRangeSaturateInsteadOfWrapping)
{
    struct Case {
        int32_t level;
        int expected;
    };
    // 2 x (50 - 113) = -126 still fits. 114 would give -128, and anything higher stays there. At
    // the other end, -13 gives 126 and -300 would be 700, which clamps to 127. INT32_MAX and
    // INT32_MIN show that the arithmetic does not overflow before it clamps.
    for (const Case &c : {Case{113, -126}, Case{114, -128}, Case{200, -128}, Case{INT32_MAX, -128},
                          Case{-5, 110}, Case{-13, 126}, Case{-300, 127}, Case{INT32_MIN, 127}}) {
        const XA_EqualizerInfo t = BuildEqualizerTable({50, 50, 50, 50, 50, 50, 50, c.level});
        EXPECT_EQ(t.left[31], c.expected) << c.level;
        EXPECT_EQ(t.right[20], c.expected) << c.level;
        EXPECT_EQ(t.left[0], 0) << c.level;
    }
}

TEST(ApplyEqualizer, OnSendsTheTableAndReadsItBackOnThePlaybackDecoderFirst)
{
    RecordingDecoders d;
    ApplyEqualizer(true, {0, 0, 0, 0, 0, 0, 0, 100}, &d.mp3Player, &d.decoder);
    // The playback decoder gets its Set and Get before the conversion decoder. The log therefore
    // holds the tables at entries 0 and 2, and entries 1 and 3 are the read-backs.
    EXPECT_EQ(d.calls(), (Calls{"mp3Player Set", "mp3Player Get", "Decoder Set", "Decoder Get"}));
    ASSERT_TRUE(d.log[0].table && d.log[2].table);
    EXPECT_TRUE(sameTable(*d.log[0].table, BuildEqualizerTable({0, 0, 0, 0, 0, 0, 0, 100})));
    EXPECT_TRUE(sameTable(*d.log[2].table, *d.log[0].table));
}

TEST(ApplyEqualizer, OffSendsNoTableToBothDecoders)
{
    RecordingDecoders d;
    ApplyEqualizer(false, {50, 50, 50, 50, 50, 50, 50, 50}, &d.mp3Player, &d.decoder);
    // Off sends a null table in place of the table, and reads nothing back from either decoder.
    EXPECT_EQ(d.calls(), (Calls{"mp3Player Set null", "Decoder Set null"}));
}

TEST(ApplyEqualizer, AMissingDecoderIsPassedOver)
{
    RecordingDecoders d;
    // A null decoder is skipped in both directions. Only the other decoder's calls appear, in the
    // order of the two calls.
    ApplyEqualizer(true, {}, nullptr, &d.decoder);
    ApplyEqualizer(false, {}, &d.mp3Player, nullptr);
    EXPECT_EQ(d.calls(), (Calls{"Decoder Set", "Decoder Get", "mp3Player Set null"}));
}

} // namespace

TEST(EqualizerBands, EachSliderCoversItsBandsOfRateOver64Hertz)
{
    struct Case {
        size_t slider;
        int rate;
        double lowHz, highHz;
        const char *shortText;
    };
    // Each band is rate / 64 wide: 44100 / 64 = 689.0625 Hz. Slider 2 covers bands 2 to 3, which
    // gives 2 x 689.0625 = 1378.125 to 4 x 689.0625 = 2756.25. At 48000 each band is 750 Hz, so
    // bands 20 to 32 run 15000 to 24000.
    const Case cases[] = {
        {0, 44100, 0, 689.0625, "0.3"},
        {2, 44100, 1378.125, 2756.25, "2"},
        {7, 44100, 13781.25, 22050, "18"},
        {7, 48000, 15000, 24000, "20"},
    };
    for (const Case &c : cases) {
        const EqualizerBand band = EqualizerBandOf(c.slider, c.rate);
        EXPECT_DOUBLE_EQ(band.lowHz, c.lowHz) << c.slider;
        EXPECT_DOUBLE_EQ(band.highHz, c.highHz) << c.slider;
        EXPECT_EQ(band.ShortText(), c.shortText) << c.slider;
    }
    EXPECT_EQ(EqualizerBandOf(1).Describe().left(20), QString("689 to 1378 Hz (at 4"));
}
