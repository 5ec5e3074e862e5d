// What making converted files durable costs a batch of 1,000 one-second MP3 files decoded to WAV,
// file after file as a batch runs them, through TXaudioPlayer and decoder.so: without flushing,
// and with DurableOutputs flushing each finished file (and its folder) on its own thread while the
// next one decodes, waited for at the end as the batch waits before its end message. The rounds
// alternate at random; the medians of the wall times are compared.
#include "codecs/XaudioPlayer.h"
#include "common/Interleaved.h"
#include "common/Mp3Fixture.h"
#include "platform/DurableOutputs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr int Files = 1000;

tb::bench::Mp3Fixture &fixture()
{
    static tb::bench::Mp3Fixture f("one-second.mp3", "1 sine 440", 128);
    return f;
}

// Each round's wall time in seconds; the medians are compared, since other work on the machine
// lengthens single rounds.
std::vector<double> plainRounds, durableRounds, waits;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void batch(benchmark::State &state, bool durable)
{
    if (!fixture().ok) {
        state.SkipWithError("cannot make the MP3 fixture (sox, lame)");
        return;
    }
    tb::TXaudioPlayer decoder;
    QEventLoop loop;
    decoder.OnNotifyPlayerState = [&](tb::TXaudioPlayer *, int s) {
        if (s == 3)
            loop.quit();
    };
    decoder.SetCodecEqualizer(nullptr);
    decoder.SetOutputModule(0);
    for (auto _ : state) {
        // A new, empty output folder for each round, as for a first batch.
        QDir out(fixture().filePath(durable ? "durable" : "plain"));
        out.removeRecursively();
        QDir().mkpath(out.path());
        tb::DurableOutputs outputs;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < Files; ++i) {
            const QString destination = out.filePath(QString("song%1.wav").arg(i, 4, 10, QChar('0')));
            decoder.OutputOpen("wav:" + destination);
            decoder.InputOpen(fixture().mp3);
            decoder.Play();
            loop.exec();
            if (durable)
                outputs.add(fixture().mp3, destination);
        }
        decoder.OutputClose();
        const qint64 converted = clock.nsecsElapsed();
        if (durable && !outputs.waitForAll().isEmpty()) {
            state.SkipWithError("a file could not be flushed");
            return;
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        (durable ? durableRounds : plainRounds).push_back(seconds);
        if (durable)
            waits.push_back(seconds - converted / 1e9);
    }
}

void BM_BatchWithoutFlushing(benchmark::State &state) { batch(state, false); }
void BM_BatchWithDurableOutputs(benchmark::State &state) { batch(state, true); }

BENCHMARK(BM_BatchWithoutFlushing)->UseManualTime()->Iterations(1)->Repetitions(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchWithDurableOutputs)->UseManualTime()->Iterations(1)->Repetitions(7)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    tb::bench::runInterleaved(argc, argv);
    if (!plainRounds.empty() && !durableRounds.empty()) {
        const double plain = median(plainRounds), durable = median(durableRounds);
        std::printf("1,000 one-second MP3 to WAV, median of %zu rounds each: without flushing %.0f ms, with "
                    "DurableOutputs %.0f ms (of which %.0f ms waiting at the end), cost %+.1f %%\n",
                    plainRounds.size(), plain * 1000, durable * 1000, median(waits) * 1000, (durable / plain - 1) * 100);
    }
    return 0;
}
