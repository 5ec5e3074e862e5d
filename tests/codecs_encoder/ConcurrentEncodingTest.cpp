// Several TGogoTea components encoding at the same time: with the real library each has a work
// area of its own and the files equal those of one encoding at a time; with a library of only
// the nine classic entry points they take turns.
#include "EncoderRecorder.h"
#include "EncoderTestSupport.h"
#include "encoderlib/Mp3Check.h"
#include "support/MusicLike.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <memory>

using namespace tb;
using namespace tb::test;

namespace {

const QString Busy = QString::fromUtf8("エンコード中に設定は変更できません");

class ConcurrentEncoding : public ::testing::Test {
protected:
    void SetUp() override { coreApplication(); }

    // Sources of very different lengths.
    QStringList sources()
    {
        const int seconds[] = {8, 1, 4, 2};
        QStringList out;
        for (int i = 0; i < 4; ++i) {
            const QString in = dir.file(QString("in%1.wav").arg(i));
            MusicLike m;
            m.frames = 44100 * seconds[i];
            m.seed = static_cast<uint32_t>(10 + i);
            m.channels = i == 3 ? 1 : 2;
            EXPECT_TRUE(writeFile(in, musicLikeWav(m)));
            out << in;
        }
        return out;
    }

    struct Encoder {
        std::unique_ptr<TGogoTea> component;
        EncoderEvents events;
    };
    std::vector<std::unique_ptr<Encoder>> encoders(size_t n)
    {
        std::vector<std::unique_ptr<Encoder>> out;
        for (size_t i = 0; i < n; ++i) {
            auto e = std::make_unique<Encoder>();
            e->component = std::make_unique<TGogoTea>();
            e->events.attach(*e->component);
            e->component->SetPriority(tpNormal);
            e->component->SetFrequency(1);
            // Every rate mode among them.
            e->component->SetUseVBR(i % 3 == 1);
            e->component->SetUseABR(i % 3 == 2);
            out.push_back(std::move(e));
        }
        return out;
    }
    static void start(TGogoTea &encoder, const QString &source, const QString &destination)
    {
        encoder.SetSourceFile(source);
        encoder.SetDestinationFile(destination);
        encoder.StartEncode();
    }
    static std::vector<uint8_t> bytes(const QString &path) { return readBytes(path.toStdString()); }

    TempDir dir;
};

TEST_F(ConcurrentEncoding, FilesEqualThoseOfOneEncodingAtATime)
{
    const QStringList in = sources();
    auto all = encoders(static_cast<size_t>(in.size()));
    for (auto &e : all)
        EXPECT_TRUE(e->component->OwnsWorkArea());
    // One at a time.
    for (int i = 0; i < in.size(); ++i) {
        Encoder &e = *all[static_cast<size_t>(i)];
        start(*e.component, in[i], dir.file(QString("alone%1.mp3").arg(i)));
        ASSERT_TRUE(processUntil([&] { return e.events.finishes.size() == 1; }));
    }
    // All at once: every encoder runs while the others do.
    for (int i = 0; i < in.size(); ++i)
        start(*all[static_cast<size_t>(i)]->component, in[i], dir.file(QString("together%1.mp3").arg(i)));
    for (auto &e : all)
        EXPECT_TRUE(e->component->IsEncoding());
    ASSERT_TRUE(processUntil([&] {
        for (auto &e : all)
            if (e->events.finishes.size() < 2)
                return false;
        return true;
    }));
    for (int i = 0; i < in.size(); ++i) {
        const EncoderEvents &ev = all[static_cast<size_t>(i)]->events;
        EXPECT_EQ(ev.finishes, (std::vector<bool>{false, false})) << i;
        EXPECT_TRUE(ev.errors.empty()) << i;
        EXPECT_FALSE(ev.senderWrong);
        const auto alone = bytes(dir.file(QString("alone%1.mp3").arg(i)));
        ASSERT_GT(alone.size(), 1000u);
        EXPECT_EQ(alone, bytes(dir.file(QString("together%1.mp3").arg(i)))) << i;
    }
}

TEST_F(ConcurrentEncoding, AnAbortOrAFailureInOneLeavesTheOthersAlone)
{
    const QStringList in = sources();
    auto all = encoders(3);
    // The references, one at a time.
    start(*all[2]->component, in[2], dir.file("alone.mp3"));
    ASSERT_TRUE(processUntil([&] { return all[2]->events.finished(); }));

    const QString failing = dir.file("failing.wav");
    ASSERT_TRUE(QFile::copy(in[0], failing));
    start(*all[0]->component, in[0], dir.file("aborted.mp3"));
    start(*all[1]->component, failing, dir.file("failed.mp3"));
    start(*all[2]->component, in[2], dir.file("together.mp3"));
    ASSERT_TRUE(processUntil([&] { return all[0]->events.progress.size() > 5 && all[1]->events.progress.size() > 5; }));
    all[0]->component->AbortEncode();
    all[1]->component->SuspendEncode();
    ASSERT_TRUE(QFile::resize(failing, 100)); // its samples vanish under the encoder
    all[1]->component->ResumeEncode();
    ASSERT_TRUE(processUntil([&] {
        return all[0]->events.finished() && all[1]->events.finished() && all[2]->events.finishes.size() == 2;
    }));
    EXPECT_EQ(all[0]->events.finishes, std::vector<bool>{true});
    EXPECT_TRUE(all[0]->events.errors.empty());
    EXPECT_EQ(all[1]->events.errors, std::vector<int>{MPGE_ERR_READ});
    EXPECT_EQ(all[1]->component->LastErrorText(), "cannot read the WAV file: it ended early");
    EXPECT_EQ(all[2]->events.finishes, (std::vector<bool>{false, false}));
    EXPECT_EQ(all[2]->component->LastErrorText(), "");
    EXPECT_FALSE(QFile::exists(dir.file("aborted.mp3")));
    EXPECT_FALSE(QFile::exists(dir.file("failed.mp3")));
    EXPECT_EQ(bytes(dir.file("alone.mp3")), bytes(dir.file("together.mp3")));
}

// A library of only the nine entry points (the recording stand-in): one work area for all.
TEST_F(ConcurrentEncoding, WithoutWorkAreasOneComponentEncodesAtATime)
{
    EncoderRecorder recorder;
    ASSERT_TRUE(recorder.ok());
    recorder.setup(0, 0, 0, /*frames*/ 200);
    int hold[2];
    ASSERT_EQ(pipe(hold), 0);
    recorder.holdFrames(hold[0]); // every frame waits for a byte
    TGogoTea first(nullptr, besideTests(EncoderRecorder::Name)), second(nullptr, besideTests(EncoderRecorder::Name));
    EXPECT_FALSE(first.OwnsWorkArea());
    EXPECT_FALSE(second.OwnsWorkArea());
    EncoderEvents one, two;
    one.attach(first);
    two.attach(second);
    first.SetPriority(tpNormal);
    second.SetPriority(tpNormal);
    first.StartEncode();
    // The second waits for the first: it is refused while the first holds the work area.
    try {
        second.StartEncode();
        ADD_FAILURE() << "the second encoding started";
    } catch (const EGogoTeaError &e) {
        EXPECT_EQ(e.message(), Busy);
    }
    EXPECT_FALSE(second.IsEncoding());
    const std::string bytes(200, 'x');
    ASSERT_EQ(write(hold[1], bytes.data(), bytes.size()), 200);
    ASSERT_TRUE(processUntil([&] { return one.finished(); }));
    EXPECT_EQ(one.finishes, std::vector<bool>{false});
    // Now it is free.
    recorder.setup(0, 0, 0, 3);
    second.StartEncode();
    ASSERT_TRUE(processUntil([&] { return two.finished(); }));
    EXPECT_EQ(two.finishes, std::vector<bool>{false});
    EXPECT_EQ(one.finishes.size(), 1u);
    ::close(hold[0]);
    ::close(hold[1]);
}

} // namespace
