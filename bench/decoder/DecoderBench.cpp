// Decoding a 6-minute 44.1 kHz stereo MP3 into a WAV file: through TXaudioPlayer and decoder.so,
// against the reference `mpg123 -w`, in the same run, into a new file and over an existing one.
// Prints the ratios of the mean wall and processor times, and how many notifications reached the
// program's thread per file.
#include "codecs/XaudioPlayer.h"
#include "common/Interleaved.h"
#include "common/Mp3Fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <memory>
#include <vector>

namespace {

tb::bench::Mp3Fixture &fixture()
{
    static tb::bench::Mp3Fixture f("six-minutes.mp3", "360 sine 220-880 sine 1250", 192);
    return f;
}

// Processor time (user and system) of this process or of its finished children, in seconds.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Totals {
    double wall = 0, cpu = 0;
    int runs = 0;
    long notifications = 0;
    double meanWall() const { return wall / runs; }
    double meanCpu() const { return cpu / runs; }
};
Totals oursNew, oursExisting, referenceNew, referenceExisting;

// The output of a round: removed first for a new file, or a complete earlier output left there.
QString prepare(const QString &name, bool existing)
{
    const QString out = fixture().filePath(name);
    if (!existing)
        QFile::remove(out);
    else if (!QFile::exists(out))
        QFile::copy(fixture().mp3, out); // any file of about that size will do
    return out;
}

void decodeWithOurs(benchmark::State &state, bool existing, Totals &totals)
{
    if (!fixture().ok) {
        state.SkipWithError("cannot make the MP3 fixture (sox, lame)");
        return;
    }
    tb::TXaudioPlayer decoder;
    QEventLoop loop;
    long notifications = 0;
    decoder.OnNotifyMessage = [&](tb::TXaudioPlayer *, XA_Message &) { ++notifications; };
    decoder.OnNotifyPlayerState = [&](tb::TXaudioPlayer *, int s) {
        if (s == 3)
            loop.quit();
    };
    decoder.SetPriority(2);
    decoder.SetCodecEqualizer(nullptr);
    decoder.SetOutputModule(0);
    for (auto _ : state) {
        const QString out = prepare(existing ? "ours-existing.wav" : "ours-new.wav", existing);
        notifications = 0;
        QElapsedTimer clock;
        clock.start();
        double cpuBefore = cpuSeconds(RUSAGE_SELF);
        decoder.OutputOpen("wav:" + out);
        decoder.InputOpen(fixture().mp3);
        decoder.Play();
        loop.exec(); // the program's event loop, until the end of the input
        totals.cpu += cpuSeconds(RUSAGE_SELF) - cpuBefore;
        double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        totals.wall += seconds;
        totals.notifications += notifications;
        ++totals.runs;
    }
    decoder.OutputClose();
}

void decodeWithMpg123(benchmark::State &state, bool existing, Totals &totals)
{
    if (!fixture().ok) {
        state.SkipWithError("cannot make the MP3 fixture (sox, lame)");
        return;
    }
    for (auto _ : state) {
        const QString out = prepare(existing ? "reference-existing.wav" : "reference-new.wav", existing);
        std::string command = "mpg123 -q -w " + out.toStdString() + " " + fixture().mp3.toStdString();
        QElapsedTimer clock;
        clock.start();
        double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("mpg123 failed");
            return;
        }
        totals.cpu += cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
        double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        totals.wall += seconds;
        ++totals.runs;
    }
}

void BM_Mpg123New(benchmark::State &state) { decodeWithMpg123(state, false, referenceNew); }
void BM_Mpg123OverExisting(benchmark::State &state) { decodeWithMpg123(state, true, referenceExisting); }
void BM_TXaudioPlayerNew(benchmark::State &state) { decodeWithOurs(state, false, oursNew); }
void BM_TXaudioPlayerOverExisting(benchmark::State &state) { decodeWithOurs(state, true, oursExisting); }

#define ROUNDS ->UseManualTime()->Iterations(1)->Repetitions(7)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Mpg123New) ROUNDS;
BENCHMARK(BM_Mpg123OverExisting) ROUNDS;
BENCHMARK(BM_TXaudioPlayerNew) ROUNDS;
BENCHMARK(BM_TXaudioPlayerOverExisting) ROUNDS;

void report(const char *what, const Totals &ours, const Totals &reference)
{
    if (ours.runs == 0 || reference.runs == 0)
        return;
    std::printf("6-minute MP3 to WAV, %s: wall TXaudioPlayer %.1f ms, mpg123 -w %.1f ms, ratio %.3f; "
                "processor TXaudioPlayer %.1f ms, mpg123 -w %.1f ms, ratio %.3f; %.0f notifications per file\n",
                what, ours.meanWall() * 1000, reference.meanWall() * 1000, ours.meanWall() / reference.meanWall(),
                ours.meanCpu() * 1000, reference.meanCpu() * 1000, ours.meanCpu() / reference.meanCpu(),
                double(ours.notifications) / ours.runs);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    tb::bench::runInterleaved(argc, argv);
    report("new file", oursNew, referenceNew);
    report("over an existing file", oursExisting, referenceExisting);
    return 0;
}
