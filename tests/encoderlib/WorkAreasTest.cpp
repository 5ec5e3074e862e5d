// Work areas of the caller's own: encodings in different work areas at the same time give the
// same files as one at a time, and one that fails or is closed early leaves the others alone.
#include "Mp3Check.h"
#include "support/MusicLike.h"
#include "support/TempDir.h"

#include <tonebridge/gogo.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>
#include <thread>

using namespace tb::test;

namespace {

// One encoding to run: its source WAV, its output MP3, the bitrate, the channel mode and a VBR
// quality. A negative vbr means prepare sets no MC_VBR, so the job is CBR at the bitrate.
struct Job {
    std::string in, out;
    int bitrate = 128;
    int vbr = -1;
    int mode = MC_MODE_JOINT;
};

// Configures the job in a work area (null: the default one through the nine entry points).
int32_t prepare(MPGE_WORK *work, const Job &j)
{
    // Sends each item to the Ex form for a given area and to the default-area form for null, so
    // one Job runs the same way in either.
    auto set = [&](int32_t item, int32_t value, const void *pointer) {
        return work ? MPGE_setConfigureEx(work, item, value, pointer) : MPGE_setConfigure(item, value, pointer);
    };
    // A failed initialise returns -1, which is neither MPGE_OK nor MPGE_FINISHED, so every
    // caller's check fails. The set calls below are not checked one by one; only detectConfigure's
    // result is returned.
    if ((work ? MPGE_initializeWorkEx(work) : MPGE_initializeWork()) != MPGE_OK)
        return -1;
    set(MC_INPUTFILE, MC_INPDEV_FILE, j.in.c_str());
    set(MC_OUTPUTFILE, 0, j.out.c_str());
    set(MC_BITRATE, j.bitrate, nullptr);
    // MC_BITRATE is set even for a VBR job; MC_VBR is only added on top of it.
    if (j.vbr >= 0)
        set(MC_VBR, j.vbr, nullptr);
    set(MC_ENCODEMODE, j.mode, nullptr);
    return work ? MPGE_detectConfigureEx(work) : MPGE_detectConfigure();
}

// One frame per call: MPGE_OK means more is to come, MPGE_FINISHED ends the encoding, and anything
// else is an error.
int32_t frame(MPGE_WORK *work) { return work ? MPGE_processFrameEx(work) : MPGE_processFrame(); }

// Ends an encoding in the same kind of area it was prepared in: closeCoder first, then endCoder.
void close(MPGE_WORK *work)
{
    if (work) {
        MPGE_closeCoderEx(work);
        MPGE_endCoderEx(work);
    } else {
        MPGE_closeCoder();
        MPGE_endCoder();
    }
}

// Returns the value that stopped the work. That is prepare's error if configuring failed,
// otherwise the first frame result that was not MPGE_OK, normally MPGE_FINISHED. close runs in
// both cases.
int32_t runToEnd(MPGE_WORK *work, const Job &j)
{
    int32_t r = prepare(work, j);
    if (r == MPGE_OK)
        while ((r = frame(work)) == MPGE_OK) {
        }
    close(work);
    return r;
}

// unique_ptr calls MPGE_deleteWork on scope exit, so an ASSERT that leaves a test early still
// frees its areas.
struct WorkDeleter {
    void operator()(MPGE_WORK *w) const { MPGE_deleteWork(w); }
};
using Work = std::unique_ptr<MPGE_WORK, WorkDeleter>;

// Each test calls jobs twice with different suffixes. The four sources are written only on the
// first call because of the QFile::exists check, so both lists read the same WAVs and write
// different MP3s. For example, i = 1 gives 48000 Hz, 3 s, stereo, VBR quality 2 and joint stereo.
// i = 2 gives a 32000 Hz mono CBR source.
class WorkAreas : public ::testing::Test {
protected:
    // Sources of different lengths, rates and channel counts.
    std::vector<Job> jobs(const char *suffix)
    {
        const int rates[] = {44100, 48000, 32000, 22050};
        const int seconds[] = {9, 3, 6, 4};
        std::vector<Job> out;
        for (int i = 0; i < 4; ++i) {
            const QString in = dir.file(QString("in%1.wav").arg(i));
            if (!QFile::exists(in)) {
                MusicLike m;
                m.rate = rates[i];
                m.channels = i == 2 ? 1 : 2;
                m.frames = rates[i] * seconds[i];
                m.seed = static_cast<uint32_t>(i + 1);
                EXPECT_TRUE(writeFile(in, musicLikeWav(m)));
            }
            Job j;
            j.in = in.toStdString();
            j.out = dir.file(QString("out%1%2.mp3").arg(i).arg(suffix)).toStdString();
            j.vbr = i % 2 ? 2 : -1;
            j.mode = i == 3 ? MC_MODE_STEREO : MC_MODE_JOINT;
            out.push_back(j);
        }
        return out;
    }
    TempDir dir;
};

TEST_F(WorkAreas, EncodingsOnThreadsAtTheSameTimeEqualOneAtATime)
{
    // The default-area run of each job, one after another, is the reference that the other files
    // are compared against.
    const std::vector<Job> alone = jobs("alone"), together = jobs("together");
    for (const Job &j : alone)
        ASSERT_EQ(runToEnd(nullptr, j), MPGE_FINISHED);

    std::vector<int32_t> results(together.size(), -1);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < together.size(); ++i)
        threads.emplace_back([&, i] {
            Work work(MPGE_createWork());
            results[i] = work ? runToEnd(work.get(), together[i]) : -1;
        });
    for (std::thread &t : threads)
        t.join();
    for (size_t i = 0; i < together.size(); ++i) {
        EXPECT_EQ(results[i], MPGE_FINISHED) << i;
        const std::vector<uint8_t> a = readBytes(alone[i].out), b = readBytes(together[i].out);
        // The size floor keeps two equally empty or absent outputs from passing the equality check
        // below.
        ASSERT_GT(a.size(), 10000u) << i;
        EXPECT_EQ(a, b) << i;
    }
}

TEST_F(WorkAreas, InterleavedFramesOfSeveralAreasAndTheDefaultOneStayApart)
{
    // One thread, frame by frame in turn: any state shared between the areas would show.
    const std::vector<Job> alone = jobs("alone"), mixed = jobs("mixed");
    for (const Job &j : alone)
        ASSERT_EQ(runToEnd(nullptr, j), MPGE_FINISHED);
    // Three created areas plus the default one (null) for the fourth job, so the default area is
    // interleaved too.
    std::vector<Work> works;
    for (size_t i = 0; i + 1 < mixed.size(); ++i)
        works.emplace_back(MPGE_createWork());
    std::vector<MPGE_WORK *> areas;
    for (Work &w : works)
        areas.push_back(w.get());
    areas.push_back(nullptr); // the last one in the default work area
    for (size_t i = 0; i < areas.size(); ++i)
        ASSERT_EQ(prepare(areas[i], mixed[i]), MPGE_OK) << i;
    std::vector<int32_t> last(areas.size(), MPGE_OK);
    // Each pass gives one frame to every area whose last result was still MPGE_OK. The loop ends
    // after a pass that made no call. Sources of different lengths finish in different passes.
    for (bool running = true; running;) {
        running = false;
        for (size_t i = 0; i < areas.size(); ++i)
            if (last[i] == MPGE_OK) {
                last[i] = frame(areas[i]);
                running = true;
            }
    }
    for (size_t i = 0; i < areas.size(); ++i) {
        close(areas[i]);
        EXPECT_EQ(last[i], MPGE_FINISHED) << i;
        EXPECT_EQ(readBytes(alone[i].out), readBytes(mixed[i].out)) << i;
    }
}

TEST_F(WorkAreas, AFailureOrAnEarlyCloseInOneLeavesTheOthersAlone)
{
    const std::vector<Job> alone = jobs("alone"), together = jobs("together");
    for (const Job &j : alone)
        ASSERT_EQ(runToEnd(nullptr, j), MPGE_FINISHED);
    Job missing = together[0];
    missing.in = dir.file("missing.wav").toStdString();
    Job cutShort = together[1];
    const std::string shortCopy = dir.file("short.wav").toStdString();
    ASSERT_TRUE(QFile::copy(QString::fromStdString(cutShort.in), QString::fromStdString(shortCopy)));
    cutShort.in = shortCopy;

    // Four areas, each disturbed differently: the input is missing, the input is truncated in the
    // middle, the encoding is closed early, and one is left untouched for comparison.
    Work refused(MPGE_createWork()), failing(MPGE_createWork()), closed(MPGE_createWork()), good(MPGE_createWork());
    EXPECT_EQ(prepare(refused.get(), missing), MPGE_ERR_INPUT);
    char why[256] = {};
    ASSERT_EQ(MPGE_getLastErrorEx(refused.get(), why, sizeof why), MPGE_OK);
    EXPECT_STREQ(why, "cannot open the WAV file: No such file or directory");
    ASSERT_EQ(prepare(failing.get(), cutShort), MPGE_OK);
    ASSERT_EQ(prepare(closed.get(), together[2]), MPGE_OK);
    ASSERT_EQ(prepare(good.get(), together[3]), MPGE_OK);
    // Twenty frames each so that all three encodings are under way, with outputs open, before one
    // fails and one is closed.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(frame(failing.get()), MPGE_OK);
        ASSERT_EQ(frame(closed.get()), MPGE_OK);
        ASSERT_EQ(frame(good.get()), MPGE_OK);
    }
    ASSERT_TRUE(QFile::resize(QString::fromStdString(shortCopy), 100)); // its samples vanish
    int32_t r;
    while ((r = frame(failing.get())) == MPGE_OK) {
    }
    // After the truncation, the next read finds the file shorter than its header said.
    EXPECT_EQ(r, MPGE_ERR_READ);
    MPGE_closeCoderEx(closed.get()); // stopped by its user
    while ((r = frame(good.get())) == MPGE_OK) {
    }
    EXPECT_EQ(r, MPGE_FINISHED);
    close(good.get());
    close(failing.get());
    close(closed.get());

    // Only the untouched area must match its reference. The failed and the early-closed encodings
    // are expected to leave no output file.
    EXPECT_EQ(readBytes(alone[3].out), readBytes(together[3].out));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(together[1].out)));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(together[2].out)));
    // Each area's reason is its own, and the default area has none.
    ASSERT_EQ(MPGE_getLastErrorEx(failing.get(), why, sizeof why), MPGE_OK);
    EXPECT_STREQ(why, "cannot read the WAV file: it ended early");
    ASSERT_EQ(MPGE_getLastErrorEx(good.get(), why, sizeof why), MPGE_OK);
    EXPECT_STREQ(why, "");
}

TEST_F(WorkAreas, DeletingAnAreaWithAnOpenEncodingLeavesNoFile)
{
    const std::vector<Job> j = jobs("");
    MPGE_WORK *work = MPGE_createWork();
    ASSERT_NE(work, nullptr);
    ASSERT_EQ(prepare(work, j[0]), MPGE_OK);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(MPGE_processFrameEx(work), MPGE_OK);
    MPGE_deleteWork(work);
    // Hidden files are listed too, so a leftover temporary file would also fail the check. The
    // .wav files are the sources that jobs wrote.
    const QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names)
        EXPECT_TRUE(name.endsWith(".wav")) << name.toStdString();
    MPGE_deleteWork(nullptr); // nothing to do
}

// Every Ex entry point refuses a null area with MPGE_ERR_PARAMETER. A newly created area answers
// MPGE_ERR_STATE until MPGE_initializeWorkEx; after that, configuring works, including
// MC_PROCESSORS.
TEST_F(WorkAreas, ANullAreaIsRefusedAndAFreshOneWantsInitialising)
{
    int32_t frames = 0;
    char text[16];
    EXPECT_EQ(MPGE_initializeWorkEx(nullptr), MPGE_ERR_PARAMETER);
    EXPECT_EQ(MPGE_setConfigureEx(nullptr, MC_BITRATE, 128, nullptr), MPGE_ERR_PARAMETER);
    EXPECT_EQ(MPGE_getConfigureEx(nullptr, MG_FRAMES, &frames), MPGE_ERR_PARAMETER);
    EXPECT_EQ(MPGE_detectConfigureEx(nullptr), MPGE_ERR_PARAMETER);
    EXPECT_EQ(MPGE_processFrameEx(nullptr), MPGE_ERR_PARAMETER);
    EXPECT_EQ(MPGE_closeCoderEx(nullptr), MPGE_ERR_PARAMETER);
    EXPECT_EQ(MPGE_endCoderEx(nullptr), MPGE_ERR_PARAMETER);
    EXPECT_EQ(MPGE_getLastErrorEx(nullptr, text, sizeof text), MPGE_ERR_PARAMETER);
    Work work(MPGE_createWork());
    EXPECT_EQ(MPGE_setConfigureEx(work.get(), MC_BITRATE, 128, nullptr), MPGE_ERR_STATE);
    EXPECT_EQ(MPGE_processFrameEx(work.get()), MPGE_ERR_STATE);
    EXPECT_EQ(MPGE_initializeWorkEx(work.get()), MPGE_OK);
    EXPECT_EQ(MPGE_setConfigureEx(work.get(), MC_BITRATE, 128, nullptr), MPGE_OK);
    EXPECT_EQ(MPGE_setConfigureEx(work.get(), MC_PROCESSORS, 2, nullptr), MPGE_OK);
}

} // namespace
