// The mixer table, the volume conversions and the volume slider against a mixer in memory.
#include "platform/TestDoubles.h"
#include "platform/audio/MemoryMixer.h"
#include "player/Audio.h"
#include "player/Rounding.h"
#include "player/VolumeControl.h"
#include "support/EventWait.h"
#include "support/QtPrinters.h"

#include "PlayerDoubles.h"
#include "support/TestApplication.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace tb;
using namespace tb::test;
using audio::MemoryMixer;
using audio::MixerElement;

namespace {

// Returns the shared test application; callers use it only to make sure it exists before a mixer
// is built.
QCoreApplication &app() { return coreApplication(); }

// Builds one mixer element with both channels at value; the arguments go into MixerElement in the
// order name, playback volume, mono, min, max, switch.
MemoryMixer::Element element(const char *name, bool volume, bool mono, long min, long max, bool withSwitch,
                             long value = 0)
{
    MemoryMixer::Element e;
    e.info = MixerElement{name, volume, mono, min, max, withSwitch};
    e.values = {value, value};
    return e;
}

// A mixer whose elements the test keeps a hand on after TAudio has taken it over.
struct MixerRig {
    // Non-owning pointer to the first mixer the opener produced. TAudio owns that mixer, so the
    // pointer is valid only while the TAudio lives. Tests that change a line after creation reach
    // it through here, not through elements.
    MemoryMixer *device = nullptr;
    // The lines each newly opened mixer is built from; set them before the opener is called.
    std::vector<MemoryMixer::Element> elements;
    // When set, the opener returns nullptr, as if no mixer could be opened.
    bool noDevice = false;

    TAudio::MixerOpener opener()
    {
        // The mixer watches its device's descriptors in the event loop.
        app();
        // The lambda captures this, so the rig must outlive every TAudio or tMsMixerSystem handed
        // the opener.
        return [this]() -> std::unique_ptr<audio::MixerDevice> {
            if (noDevice)
                return nullptr;
            auto mixer = std::make_unique<MemoryMixer>("Test Card", elements);
            // The first device opened is the mixer's; the enumerator's comes and goes.
            if (!device)
                device = mixer.get();
            return mixer;
        };
    }
};

TEST(VolumeConversion, SliderAndMixerValuesRoundHalvesToEven)
{
    // The slider is mixer * 100 / 65535 rounded to nearest: 328 gives about 0.5005 and so 1, while
    // 327 gives about 0.499 and so 0. 32439 and 32440 fall either side of 49.5.
    struct { int64_t mixer; int slider; } fromMixer[] = {{65535, 100}, {32768, 50}, {0, 0}, {327, 0}, {328, 1}, {32439, 49}, {32440, 50}, {64880, 99}};
    for (auto c : fromMixer)
        EXPECT_EQ(SliderFromMixer(c.mixer), c.slider) << c.mixer;
    // The mixer value is slider * 655.35, with halves going to the even neighbour: 10 gives 6553.5
    // and so 6554, but 30 gives 19660.5 and so 19660.
    struct { int slider; uint32_t mixer; } toMixer[] = {{100, 65535}, {10, 6554}, {0, 0}, {50, 32768}, {30, 19660}, {1, 655}, {3, 1966}};
    for (auto c : toMixer)
        EXPECT_EQ(MixerFromSlider(c.slider), c.mixer) << c.slider;
}

TEST(VolumeConversion, DeviceRangesMapLinearlyOntoTheMixerRange)
{
    // Device values map from min..max onto 0..65535 and are clamped. 15 on 0..31 is 15 * 65535 /
    // 31 ≈ 31710.48, so 31710. 0 on -10..10 is the midpoint 32767.5, rounded to 32768. 40 and -3
    // outside 0..31 give 65535 and 0, and the empty range 5..5 yields 0.
    struct { long min, max, device; uint32_t mixer; } cases[] = {
        {0, 65535, 65535, 65535}, {0, 65535, 1234, 1234},
        {0, 65536, 65536, 65535}, {0, 65536, 32768, 32768}, {0, 65536, 19661, 19661},
        {0, 31, 31, 65535}, {0, 31, 15, 31710}, {0, 31, 0, 0},
        {-10, 10, 0, 32768}, {-10, 10, -10, 0}, {-10, 10, 10, 65535},
        {0, 31, 40, 65535}, {0, 31, -3, 0}, {5, 5, 5, 0},
    };
    for (auto c : cases)
        EXPECT_EQ(MixerValueFromDevice(c.device, c.min, c.max), c.mixer) << c.min << ".." << c.max << " " << c.device;
    // The way back: 32768 on 0..31 is 32768 * 31 / 65535 ≈ 15.5002, so 16. 65535 on 0..65536
    // reaches the device's top, 65536.
    struct { long min, max; uint32_t mixer; long device; } back[] = {
        {0, 65535, 6554, 6554}, {0, 65536, 26214, 26214}, {0, 65536, 65535, 65536},
        {0, 31, 65535, 31}, {0, 31, 32768, 16}, {-10, 10, 32768, 0}, {0, 31, 0, 0},
    };
    for (auto c : back)
        EXPECT_EQ(DeviceValueFromMixer(c.mixer, c.min, c.max), c.device) << c.min << ".." << c.max << " " << c.mixer;
}

TEST(MixerTable, TheLoudspeakerElementIsTheDestinationAndTheOtherPlaybackElementsItsSources)
{
    MixerRig rig;
    // Capture has neither volume nor switch and gets no row; Beep, with only a switch, still gets
    // one.
    rig.elements = {element("PCM", true, false, 0, 255, true), element("Master", true, false, 0, 65535, true),
                    element("Capture", false, false, 0, 0, false), element("Beep", false, false, 0, 0, true),
                    element("Speaker", true, true, 0, 31, false)};
    TAudio mixer(rig.opener());
    ASSERT_TRUE(mixer.Ready());
    const std::vector<TMixDetails> &t = mixer.Table();
    ASSERT_EQ(t.size(), 5u);
    // Row 0 is the device itself, with neither destination nor source, carrying the card's name.
    EXPECT_EQ(t[0].Destination, -1);
    EXPECT_EQ(t[0].SourceNumber, -1);
    EXPECT_EQ(t[0].Name, "Test Card");
    // Rows 1 to 4: Master is source 0 of destination 0, then the rest follow in device order. Beep
    // has only a mute, and Speaker only a mono volume.
    struct { int16_t d, s; const char *name; bool volume, mute, mono; } expected[] = {
        {0, 0, "Master", true, true, false}, {0, 1, "PCM", true, true, false},
        {0, 2, "Beep", false, true, false}, {0, 3, "Speaker", true, false, true}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].name);
        const TMixDetails &d = t[i + 1];
        EXPECT_EQ(d.Destination, expected[i].d);
        EXPECT_EQ(d.SourceNumber, expected[i].s);
        EXPECT_EQ(d.Name, expected[i].name);
        // NoControl marks a control the line lacks. No line gets a peak meter, and every line is
        // flagged as speakers.
        EXPECT_EQ(d.VolumeControl != TAudio::NoControl, expected[i].volume);
        EXPECT_EQ(d.MuteControl != TAudio::NoControl, expected[i].mute);
        EXPECT_EQ(d.PeakMeterControl, TAudio::NoControl);
        EXPECT_EQ(d.Mono, expected[i].mono);
        EXPECT_TRUE(d.Speakers);
    }
    EXPECT_EQ(mixer.DestinationNames(), QStringList{"Master"});
    // A second opener call gives the enumerator its own device, while rig.device stays the one
    // TAudio opened.
    tMsMixerSystem enumerator(rig.opener());
    ASSERT_EQ(enumerator.DeviceCount(), 1);
    ASSERT_EQ(enumerator.Destinations().size(), 1u);
    // The enumerator names the same destination and types it as speakers.
    EXPECT_EQ(enumerator.Destinations()[0].FullName, "Master");
    EXPECT_EQ(enumerator.Destinations()[0].ComponentType, tMsMixerSystem::ctSpeakers);
}

TEST(MixerTable, SpeakerElseTheFirstElementWithAPlaybackVolumeIsTheLoudspeaker)
{
    MixerRig rig;
    // Master is absent here, and Speaker wins over the Headphone listed before it.
    rig.elements = {element("Headphone", true, false, 0, 100, true), element("Speaker", true, false, 0, 100, true)};
    EXPECT_EQ(TAudio(rig.opener()).DestinationNames(), QStringList{"Speaker"});
    // With neither Master nor Speaker, the first element with a playback volume is chosen; Mic,
    // which has only a switch, is passed over.
    rig.elements = {element("Mic", false, false, 0, 0, true), element("PCM", true, false, 0, 100, false),
                    element("Headphone", true, false, 0, 100, true)};
    EXPECT_EQ(TAudio(rig.opener()).DestinationNames(), QStringList{"PCM"});
}

TEST(MixerTable, ADeviceWithoutPlaybackVolumeHasNoDestinationAndIsNotReady)
{
    MixerRig rig;
    rig.elements = {element("Capture", false, false, 0, 0, false), element("Beep", false, false, 0, 0, true)};
    TAudio mixer(rig.opener());
    EXPECT_FALSE(mixer.Ready());
    EXPECT_TRUE(mixer.Table().empty());
    EXPECT_TRUE(mixer.DestinationNames().isEmpty());
    EXPECT_FALSE(mixer.GetLineVolume(0, 0).volumeRead);
    EXPECT_FALSE(mixer.SetLineVolume(0, 0, false, 1, 1));
}

// One LineVolumes case: the element used as the only, loudspeaker, line and what GetLineVolume(0,
// 0) should return. left and right are on the 0..65535 scale.
struct LineCase {
    const char *name;
    MemoryMixer::Element speaker;
    bool volumeRead, muteRead, mute;
    uint32_t left, right;
};

class LineVolumes : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineVolumes, GetLineVolumeReadsBothChannelsAndTheMute)
{
    const LineCase &c = GetParam();
    MixerRig rig;
    rig.elements = {c.speaker};
    TAudio mixer(rig.opener());
    TAudio::LineVolume v = mixer.GetLineVolume(0, 0);
    EXPECT_EQ(v.volumeRead, c.volumeRead);
    EXPECT_EQ(v.muteRead, c.muteRead);
    EXPECT_EQ(v.mute, c.mute);
    // The channels are compared only when the volume was read.
    if (c.volumeRead) {
        EXPECT_EQ(v.left, c.left);
        EXPECT_EQ(v.right, c.right);
    }
}

// A stereo Master with separate channel values; on is the switch state, and false means muted.
MemoryMixer::Element stereo(long left, long right, long max = 65535, bool withSwitch = true, bool on = true)
{
    MemoryMixer::Element e = element("Master", true, false, 0, max, withSwitch);
    e.values = {left, right};
    e.on = on;
    return e;
}

// A Master line whose every read fails.
MemoryMixer::Element unreadable()
{
    MemoryMixer::Element e = stereo(100, 100);
    e.failReads = true;
    return e;
}

// PulseRange: 65536 on 0..65536 reads as 65535, while 19661 stays 19661. HardwareRange: 31 on
// 0..31 reads as 65535. Mono reports its one value on both channels, and a switch that is off
// reads as mute.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineVolumes,
    ::testing::Values(LineCase{"Stereo", stereo(65535, 32768), true, true, false, 65535, 32768},
                      LineCase{"Mono", element("Master", true, true, 0, 65535, true, 1000), true, true, false, 1000, 1000},
                      LineCase{"PulseRange", stereo(65536, 19661, 65536), true, true, false, 65535, 19661},
                      LineCase{"HardwareRange", stereo(31, 0, 31), true, true, false, 65535, 0},
                      LineCase{"NoMute", stereo(10, 20, 65535, false), true, false, false, 10, 20},
                      LineCase{"Muted", stereo(500, 500, 65535, true, false), true, true, true, 500, 500},
                      LineCase{"Unreadable", unreadable(), false, false, false, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MixerTable, ALineWithoutAVolumeControlCanBeNeitherReadNorSet)
{
    MixerRig rig;
    // Source 1 is Beep, which has a mute but no volume. Source 9 lies past the table, and (-1, -1)
    // names the device row.
    rig.elements = {stereo(100, 100), element("Beep", false, false, 0, 0, true)};
    TAudio mixer(rig.opener());
    EXPECT_FALSE(mixer.GetLineVolume(0, 1).volumeRead);
    EXPECT_FALSE(mixer.GetLineVolume(0, 9).volumeRead);
    EXPECT_FALSE(mixer.GetLineVolume(-1, -1).volumeRead);
    EXPECT_FALSE(mixer.SetLineVolume(0, 9, false, 1, 1));
}

// ---- The volume slider ----

struct SliderRig {
    MixerRig mixerRig;
    ScriptedDialogs dialogs;
    RecordingSlider trkVolume;
    std::unique_ptr<TAudio> mixer;
    std::unique_ptr<VolumeController> volume;

    // Enables the slider, builds TAudio and the controller, wires outside mixer changes to
    // MixerMixerChange, then lets the controller find the loudspeaker line through a separate
    // enumerator.
    void create()
    {
        trkVolume.enabled = true;
        mixer = std::make_unique<TAudio>(mixerRig.opener());
        volume = std::make_unique<VolumeController>(*mixer, trkVolume, dialogs);
        // Set only after the controller exists, since the callback dereferences volume.
        mixer->OnMixerChange = [this](TAudio *, int, int) { volume->MixerMixerChange(); };
        // A second device from the same opener, dropped when create returns.
        tMsMixerSystem enumerator(mixerRig.opener());
        volume->FindLoudspeakerLine(enumerator);
    }
    // Needs a device to have been opened; with noDevice it is null, so those tests must not call
    // this.
    MemoryMixer::Element &master() { return mixerRig.device->elements.at(0); }
};

TEST(VolumeSlider, ShowsTheLoudspeakerVolumeAtCreation)
{
    // Only the left channel varies; with the right channel at 0 the slider still shows the left
    // value, e.g. 32768 * 100 / 65535 ≈ 50.0008, so 50.
    struct { long value; int slider; } cases[] = {{65535, 100}, {32768, 50}, {0, 0}};
    for (auto c : cases) {
        SliderRig rig;
        rig.mixerRig.elements = {stereo(c.value, 0)};
        rig.create();
        EXPECT_EQ(rig.trkVolume.value, c.slider) << c.value;
        EXPECT_EQ(rig.volume->VolumeLine(), 0);
        EXPECT_TRUE(rig.dialogs.shown.empty());
    }
}

TEST(VolumeSlider, ReleasingTheSliderWritesBothChannelsAndLeavesTheMuteAsItWas)
{
    // A release goes through MixerFromSlider and then the device range. 70 gives 45874.5, rounded
    // to the even 45874. 40 gives 26214, which on 0..65536 becomes 26214 * 65536 / 65535 ≈
    // 26214.4, so 26214.
    struct { int slider; long max; bool withSwitch; bool on; const char *writes; } cases[] = {
        {100, 65535, true, true, "Master[0]=65535 Master[1]=65535"},
        {10, 65535, true, true, "Master[0]=6554 Master[1]=6554"},
        {0, 65535, true, true, "Master[0]=0 Master[1]=0"},
        {40, 65536, true, true, "Master[0]=26214 Master[1]=26214"},
        {50, 65535, true, false, "Master[0]=32768 Master[1]=32768"},
        {70, 65535, false, true, "Master[0]=45874 Master[1]=45874"},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.writes);
        SliderRig rig;
        rig.mixerRig.elements = {stereo(1000, 2000, c.max, c.withSwitch, c.on)};
        rig.create();
        rig.trkVolume.value = c.slider;
        rig.volume->trkVolumeMouseUp();
        QStringList writes;
        for (const std::string &w : rig.mixerRig.device->writes)
            writes << QString::fromStdString(w);
        EXPECT_EQ(writes.join(" "), c.writes);
        // The switch is never written, so it keeps the state it started with.
        EXPECT_EQ(rig.master().on, c.on);
    }
}

TEST(VolumeSlider, AMonoLineIsWrittenOnce)
{
    SliderRig rig;
    // A mono element has one channel, so only index 0 is written; 30 gives 19660.5, rounded to the
    // even 19660.
    rig.mixerRig.elements = {element("Master", true, true, 0, 65535, true, 0)};
    rig.create();
    rig.trkVolume.value = 30;
    rig.volume->trkVolumeMouseUp();
    ASSERT_EQ(rig.mixerRig.device->writes.size(), 1u);
    EXPECT_EQ(rig.mixerRig.device->writes[0], "Master[0]=19660");
}

TEST(VolumeSlider, NoMixerDeviceShowsTheMessageAndTheSliderDoesNothing)
{
    SliderRig rig;
    rig.mixerRig.noDevice = true;
    // Without a device the slider must stay where it was before create.
    rig.trkVolume.value = 0;
    rig.create();
    EXPECT_EQ(rig.dialogs.messages(), QStringList{"No mixer device!"});
    EXPECT_EQ(rig.trkVolume.value, 0);
    rig.trkVolume.value = 60;
    // Both handlers must return quietly without a line, and the slider keeps 60.
    EXPECT_NO_THROW(rig.volume->trkVolumeMouseUp());
    EXPECT_NO_THROW(rig.volume->MixerMixerChange());
    EXPECT_EQ(rig.trkVolume.value, 60);
}

TEST(VolumeSlider, ADeviceWithoutLinesShowsNoMixerLineDevice)
{
    SliderRig rig;
    // A device exists but offers no line with a playback volume, which has its own message.
    rig.mixerRig.elements = {element("Capture", false, false, 0, 0, false)};
    rig.create();
    EXPECT_EQ(rig.dialogs.messages(), QStringList{"No mixer line device!"});
    EXPECT_EQ(rig.trkVolume.value, 0);
    rig.trkVolume.value = 60;
    rig.volume->trkVolumeMouseUp();
    // With no line, a release writes nothing.
    EXPECT_TRUE(rig.mixerRig.device->writes.empty());
}

TEST(VolumeSlider, FailingMixerCallsLeaveSliderAndMixerUnchanged)
{
    SliderRig rig;
    rig.mixerRig.elements = {stereo(32768, 32768)};
    rig.create();
    ASSERT_EQ(rig.trkVolume.value, 50);
    // Reads fail while the stored values drop to 0, and the change handler must not move the
    // slider to 0.
    rig.master().failReads = true;
    rig.master().values = {0, 0};
    rig.volume->MixerMixerChange();
    EXPECT_EQ(rig.trkVolume.value, 50);
    rig.trkVolume.value = 80;
    // With reads failing, a release writes nothing.
    rig.volume->trkVolumeMouseUp();
    EXPECT_TRUE(rig.mixerRig.device->writes.empty());
    rig.master().failReads = false;
    rig.master().failWrites = true;
    // A failing write neither throws, changes the stored value nor shows a dialog.
    EXPECT_NO_THROW(rig.volume->trkVolumeMouseUp());
    EXPECT_EQ(rig.master().values[0], 0);
    EXPECT_TRUE(rig.dialogs.shown.empty());
}

TEST(VolumeSlider, AnOutsideChangeMovesTheSliderThroughTheDevicesDescriptor)
{
    app();
    SliderRig rig;
    rig.mixerRig.elements = {stereo(65535, 65535)};
    rig.create();
    ASSERT_EQ(rig.trkVolume.value, 100);
    rig.master().values = {19661, 19661};
    // announceChange signals through the device's descriptor, so the slider moves only once the
    // event loop takes the change in, hence the wait of up to 10000 ms. 19661 * 100 / 65535 ≈
    // 30.0008 gives 30.
    rig.mixerRig.device->announceChange();
    EXPECT_TRUE(waitUntil([&] { return rig.trkVolume.value == 30; }, 10000));
    EXPECT_GE(rig.mixerRig.device->changesTakenIn(), 1);
}

TEST(VolumeSlider, TheNullDevicesMixerHasAFullMasterLine)
{
    // The mixer built for the null device offers one Master line at full volume; volume(0, 1, v)
    // reads channel 1 of element 0.
    auto mixer = MemoryMixer::loudspeaker();
    ASSERT_EQ(mixer->elementCount(), 1);
    EXPECT_EQ(mixer->element(0).name, "Master");
    long v = 0;
    EXPECT_TRUE(mixer->volume(0, 1, v));
    EXPECT_EQ(v, 65535);
}

// ---- The loudspeaker volume for other views ----

TEST(LoudspeakerVolume, OtherViewsReadAndSetItAsTheSliderDoesAndTheSliderFollows)
{
    SliderRig rig;
    // The line starts muted at half volume.
    rig.mixerRig.elements = {stereo(32768, 32768, 65535, true, false)};
    rig.create();
    int changes = 0;
    rig.volume->OnChange = [&] { ++changes; };
    // LoudspeakerVolume reports on the 0..65535 scale, like the slider's writes.
    EXPECT_EQ(rig.volume->LoudspeakerVolume(), std::optional<uint32_t>(32768));

    // Setting writes both channels as a slider release would and moves the slider to 6554 * 100 /
    // 65535 ≈ 10.0008, so 10. OnChange is called once.
    EXPECT_TRUE(rig.volume->SetLoudspeakerVolume(6554));
    ASSERT_EQ(rig.mixerRig.device->writes, (std::vector<std::string>{"Master[0]=6554", "Master[1]=6554"}));
    EXPECT_FALSE(rig.master().on) << "a muted line stays muted";
    EXPECT_EQ(rig.trkVolume.value, 10);
    EXPECT_EQ(rig.volume->LoudspeakerVolume(), std::optional<uint32_t>(6554));
    EXPECT_EQ(changes, 1);
    // Beyond the mixer's range is its top.
    EXPECT_TRUE(rig.volume->SetLoudspeakerVolume(70000));
    EXPECT_EQ(rig.volume->LoudspeakerVolume(), std::optional<uint32_t>(65535));
    EXPECT_EQ(rig.trkVolume.value, 100);
}

TEST(LoudspeakerVolume, ChangesFromTheSliderAndFromOutsideAreAnnounced)
{
    app();
    SliderRig rig;
    rig.mixerRig.elements = {stereo(65535, 65535)};
    rig.create();
    int changes = 0;
    rig.volume->OnChange = [&] { ++changes; };
    // 40 is written as 26214. The in-memory mixer does not report the program's own write back, so
    // the single count comes from the controller itself.
    rig.trkVolume.value = 40;
    rig.volume->trkVolumeMouseUp();
    EXPECT_EQ(changes, 1) << "a mixer that does not report the program's own change back";
    rig.master().values = {19661, 19661};
    rig.mixerRig.device->announceChange();
    // The outside change reaches OnChange only through the event loop.
    EXPECT_TRUE(waitUntil([&] { return changes >= 2; }, 10000));
    EXPECT_EQ(rig.volume->LoudspeakerVolume(), std::optional<uint32_t>(19661));
}

TEST(LoudspeakerVolume, WithoutAReadableLineThereIsNoneAndNothingIsWritten)
{
    SliderRig rig;
    // With no device there is nothing to read, and setting reports failure.
    rig.mixerRig.noDevice = true;
    rig.create();
    EXPECT_EQ(rig.volume->LoudspeakerVolume(), std::nullopt);
    EXPECT_FALSE(rig.volume->SetLoudspeakerVolume(1000));

    SliderRig failing;
    failing.mixerRig.elements = {stereo(32768, 32768)};
    failing.create();
    // With failing reads, setting writes nothing.
    failing.master().failReads = true;
    EXPECT_EQ(failing.volume->LoudspeakerVolume(), std::nullopt);
    EXPECT_FALSE(failing.volume->SetLoudspeakerVolume(1000));
    EXPECT_TRUE(failing.mixerRig.device->writes.empty());
    failing.master().failReads = false;
    failing.master().failWrites = true;
    // A failing write reports false and leaves the slider at its creation value, 50.
    EXPECT_FALSE(failing.volume->SetLoudspeakerVolume(1000));
    EXPECT_EQ(failing.trkVolume.value, 50);
}

} // namespace
