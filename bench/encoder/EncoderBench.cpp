// TGogoTea against the `lame` command at the same settings, each pair back to back in one run,
// with the ratio of the times:
// - a six-minute 44.1 kHz stereo WAV at 128 kbit/s;
// - the same under two `nice -n 10` busy loops, with the worker at tpNormal (what a batch uses)
//   and at tpIdle (the component's default);
// - 1,000 one-second WAVs, one encoding after the other, against lame started once per file;
//   the overhead per file is TGogoTea's time less that of the same encodings through the
//   library's entry points called directly.
#include "codecs/GogoTea.h"
#include "common/TimedRun.h"
#include "support/MusicLike.h"

#include <tonebridge/gogo.h>

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using tb::bench::Timing;

// Sample rate and length of the source: 44,100 × 360 gives 15,876,000 stereo frames.
constexpr int Rate = 44100;
constexpr int Seconds = 6 * 60;

// Music-like material: a few tones that swell and fade, with a little noise, so the encoder
// has real work in every band.
bool writeSource(const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // The header takes the frame count in advance, so the samples can be streamed after it in
    // blocks without going back to patch sizes.
    const uint32_t frames = Rate * Seconds;
    tb::bench::writeStereoWavHeader(f, Rate, frames);
    // Each tone swells at its own slow rate, from 0.05 Hz for k=0 (a 20 s cycle) to 0.26 Hz for
    // k=7 (about 3.8 s), and the phase offset k keeps them from peaking together.
    const double tones[] = {110, 220, 330, 440, 660, 1320, 2640, 5280};
    uint32_t seed = 12345;
    std::vector<int16_t> block;
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / Rate;
        double l = 0, r = 0;
        for (int k = 0; k < 8; ++k) {
            const double swell = 0.5 + 0.5 * std::sin(2 * M_PI * (0.05 + 0.03 * k) * t + k);
            const double s = std::sin(2 * M_PI * tones[k] * t) * swell * 0.08;
            // Odd tones lean right and even tones lean left (1.0 against 0.6), so the channels
            // differ. Peak per channel is 0.08 × (4 × 1.0 + 4 × 0.6) = 0.512, plus 0.015 of noise,
            // about 17,270 after scaling by 32767, inside the int16 range.
            l += s * (k % 2 ? 0.6 : 1.0);
            r += s * (k % 2 ? 1.0 : 0.6);
        }
        // A linear congruential generator with a fixed seed, so every run writes the same samples.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the state over 2^24 give a value in [0, 1), which is centred and
        // scaled to ±0.015. It is added to the left channel and subtracted from the right.
        const double noise = (double(seed >> 8) / double(1u << 24) - 0.5) * 0.03;
        block.push_back(static_cast<int16_t>(std::lround((l + noise) * 32767)));
        block.push_back(static_cast<int16_t>(std::lround((r - noise) * 32767)));
        // Writes every 65,536 samples (32,768 frames) and once more after the last frame, so the
        // buffer stays small and no samples are left behind.
        if (block.size() >= 65536 || i + 1 == frames) {
            std::fwrite(block.data(), sizeof(int16_t), block.size(), f);
            block.clear();
        }
    }
    // The result of fclose counts too, since buffered samples are written out then.
    return std::fclose(f) == 0;
}

// Runs one encoding to the end by spinning a local event loop until OnFinish arrives. Wall time
// runs from just before the source is set until that moment.
Timing encodeWithGogoTea(tb::TGogoTea &encoder, const QString &source, const QString &destination)
{
    QEventLoop loop;
    // Starts as aborted; the handler overwrites it with the encoder's own report before it quits
    // the loop.
    bool aborted = true;
    // The handler is replaced on each call and captures this call's loop and flag by reference,
    // both of which live until loop.exec returns.
    encoder.OnFinish = [&](tb::TGogoTea *, bool isAborted) {
        aborted = isAborted;
        loop.quit();
    };
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = tb::bench::ownCpuSeconds();
    encoder.SetSourceFile(source);
    encoder.SetDestinationFile(destination);
    encoder.StartEncode();
    loop.exec();
    Timing t;
    t.cpu = tb::bench::ownCpuSeconds() - cpuStart;
    // Wall time is set only for an encoding that was not aborted. An aborted run leaves wall as
    // Timing initialises it, and callers take a negative wall as a failure.
    if (!aborted)
        t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return t;
}


// The six-minute source in a temporary directory. ok is false when the directory or the file could
// not be made, and every benchmark checks it before starting.
struct Fixture {
    QTemporaryDir dir;
    QString source;
    bool ok = false;
    Fixture() : source(dir.path() + "/six-minutes.wav") { ok = dir.isValid() && writeSource(source.toStdString()); }
};

// A function-local static built at the first call and shared by both six-minute benchmarks, so the
// source is written only once per run.
Fixture &fixture()
{
    static Fixture f;
    return f;
}

// Each iteration encodes the file once with each encoder, one after the other, so both see
// the same state of the machine. lameArgument adds one option to the lame command line.
void EncodeSixMinutesAt128(benchmark::State &state, const char *lameOption)
{
    Fixture &f = fixture();
    if (!f.ok) {
        state.SkipWithError("cannot write the source file");
        return;
    }
    tb::TGogoTea encoder;
    encoder.SetBitRate(128);
    encoder.SetEncodeType(tb::_JOINT);
    encoder.SetPriority(tb::tpNormal); // the lame command runs at normal priority too
    const QString ours = f.dir.path() + "/gogotea.mp3";
    // The same settings as the encoder: -b 128 and -m j for joint stereo. The optional extra
    // option goes before the file names.
    std::vector<std::string> lame{"lame", "--quiet", "-b", "128", "-m", "j"};
    // The empty string from the lameDefaults capture adds nothing.
    if (*lameOption)
        lame.push_back(lameOption);
    lame.push_back(f.source.toStdString());
    lame.push_back((f.dir.path() + "/lame.mp3").toStdString());

    // Sums across iterations; the counters divide them by runs after the loop.
    Timing gogoTotal{0, 0}, lameTotal{0, 0};
    int runs = 0;
    for (auto _ : state) {
        const Timing gogo = encodeWithGogoTea(encoder, f.source, ours);
        const Timing reference = tb::bench::runTimed(lame);
        if (gogo.wall < 0 || reference.wall < 0) {
            state.SkipWithError("an encoding failed");
            return;
        }
        // The manual time covers both encodings of the pair, so the reported time is that of the
        // pair.
        state.SetIterationTime(gogo.wall + reference.wall);
        gogoTotal.wall += gogo.wall;
        gogoTotal.cpu += gogo.cpu;
        lameTotal.wall += reference.wall;
        lameTotal.cpu += reference.cpu;
        ++runs;
    }
    // Wall-clock time on a shared machine follows its load; processor time is the steadier measure.
    state.counters["TGogoTea_s"] = gogoTotal.wall / runs;
    state.counters["lame_s"] = lameTotal.wall / runs;
    // A ratio of totals, not a mean of per-iteration ratios. For example, totals of 30 s and 20 s
    // over five runs give 1.5 however the single runs spread.
    state.counters["ratio"] = gogoTotal.wall / lameTotal.wall;
    state.counters["TGogoTea_cpu_s"] = gogoTotal.cpu / runs;
    state.counters["lame_cpu_s"] = lameTotal.cpu / runs;
    state.counters["cpu_ratio"] = gogoTotal.cpu / lameTotal.cpu;
}

// Two processes that spin at nice 10 until they are ended, as other background work would.
class BusyLoops {
public:
    // Each child lowers its niceness by 10 and spins forever, or exits at once if nice fails. The
    // parent keeps only the pids of forks that succeeded.
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                if (nice(10) == -1)
                    _exit(1);
                for (;;)
                    asm volatile("" ::: "memory"); // a loop the compiler keeps
            }
            if (pid > 0)
                pids_.push_back(pid);
        }
    }
    // SIGKILL cannot be caught. waitpid then reaps each child, so no zombie is left and the
    // processors are free before the next measurement.
    ~BusyLoops()
    {
        for (pid_t pid : pids_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

private:
    std::vector<pid_t> pids_;
};

void EncodeSixMinutesUnderTwoBusyLoops(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!f.ok) {
        state.SkipWithError("cannot write the source file");
        return;
    }
    tb::TGogoTea encoder;
    encoder.SetBitRate(128);
    encoder.SetEncodeType(tb::_JOINT);
    const QString ours = f.dir.path() + "/gogotea.mp3";
    const std::vector<std::string> lame{"lame", "--quiet", "-b", "128", "-m", "j", f.source.toStdString(),
                                        (f.dir.path() + "/lame.mp3").toStdString()};
    double normal = 0, idle = 0, reference = 0;
    for (auto _ : state) {
        // The load is made anew for each iteration and ended when load leaves scope, so all three
        // encodings of an iteration run beside the same two loops.
        BusyLoops load(2);
        // Priority is set before each encoding because it stays on the encoder from one call to
        // the next.
        encoder.SetPriority(tb::tpNormal);
        const Timing atNormal = encodeWithGogoTea(encoder, f.source, ours);
        encoder.SetPriority(tb::tpIdle);
        const Timing atIdle = encodeWithGogoTea(encoder, f.source, ours);
        const Timing byLame = tb::bench::runTimed(lame);
        if (atNormal.wall < 0 || atIdle.wall < 0 || byLame.wall < 0) {
            state.SkipWithError("an encoding failed");
            return;
        }
        state.SetIterationTime(atNormal.wall + atIdle.wall + byLame.wall);
        normal += atNormal.wall;
        idle += atIdle.wall;
        reference += byLame.wall;
    }
    // Each counter is the mean per iteration; the ratios compare totals against lame's.
    state.counters["TGogoTea_tpNormal_s"] = normal / double(state.iterations());
    state.counters["TGogoTea_tpIdle_s"] = idle / double(state.iterations());
    state.counters["lame_s"] = reference / double(state.iterations());
    state.counters["ratio_tpNormal"] = normal / reference;
    state.counters["ratio_tpIdle"] = idle / reference;
}

// The encoder library's entry points, called directly: the encoding itself, without the binding.
double encodeDirectly(const QStringList &sources, const QString &destination)
{
    // RTLD_NOW resolves every symbol at load. The library is looked for beside the executable,
    // which needs the QCoreApplication made in main.
    void *library = dlopen((QCoreApplication::applicationDirPath() + "/encoder.so").toUtf8().constData(), RTLD_NOW);
    if (!library)
        return -1;
    auto create = reinterpret_cast<MPGE_createWork_fn>(dlsym(library, "MPGE_createWork"));
    auto remove = reinterpret_cast<MPGE_deleteWork_fn>(dlsym(library, "MPGE_deleteWork"));
    auto initialize = reinterpret_cast<MPGE_initializeWorkEx_fn>(dlsym(library, "MPGE_initializeWorkEx"));
    auto set = reinterpret_cast<MPGE_setConfigureEx_fn>(dlsym(library, "MPGE_setConfigureEx"));
    auto detect = reinterpret_cast<MPGE_detectConfigureEx_fn>(dlsym(library, "MPGE_detectConfigureEx"));
    auto frame = reinterpret_cast<MPGE_processFrameEx_fn>(dlsym(library, "MPGE_processFrameEx"));
    auto close = reinterpret_cast<MPGE_closeCoderEx_fn>(dlsym(library, "MPGE_closeCoderEx"));
    auto end = reinterpret_cast<MPGE_endCoderEx_fn>(dlsym(library, "MPGE_endCoderEx"));
    if (!create || !remove || !initialize || !set || !detect || !frame || !close || !end)
        return -1;
    // One work area serves all files and is initialised again for each one.
    MPGE_WORK *work = create();
    const QByteArray out = destination.toUtf8();
    // The clock starts after loading and symbol lookup, so only the encodings are timed.
    const auto start = std::chrono::steady_clock::now();
    bool ok = true;
    for (const QString &source : sources) {
        const QByteArray in = source.toUtf8();
        initialize(work);
        set(work, MC_INPUTFILE, MC_INPDEV_FILE, in.constData());
        set(work, MC_OUTPUTFILE, 0, out.constData());
        set(work, MC_BITRATE, 128, nullptr);
        set(work, MC_ENCODEMODE, MC_MODE_JOINT, nullptr);
        // Detects the configuration, then processes frames while each call returns MPGE_OK. Only
        // MPGE_FINISHED counts as a successful end.
        int32_t r = detect(work);
        while (r == MPGE_OK)
            r = frame(work);
        // One failed file marks the whole pass as failed, but the remaining files are still
        // encoded.
        ok = ok && r == MPGE_FINISHED;
        // Each file is closed and ended before the next initialize.
        close(work);
        end(work);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    remove(work);
    // -1 signals failure to the caller, like a negative wall in Timing.
    return ok ? seconds : -1;
}

// Writes the same music-like WAV 1,000 times, as 0000.wav to 0999.wav with four zero-padded
// digits. Each iteration then times three passes in turn: through TGogoTea, through lame started
// once per file, and through the library directly.
void EncodeThousandOneSecondFiles(benchmark::State &state)
{
    constexpr int Files = 1000;
    QTemporaryDir dir;
    tb::test::MusicLike m;
    const QByteArray wav = tb::test::musicLikeWav(m);
    QStringList sources;
    for (int i = 0; i < Files; ++i) {
        sources << dir.path() + QString("/%1.wav").arg(i, 4, 10, QChar('0'));
        if (!tb::test::writeFile(sources.back(), wav)) {
            state.SkipWithError("cannot write the sources");
            return;
        }
    }
    tb::TGogoTea encoder;
    encoder.SetBitRate(128);
    encoder.SetEncodeType(tb::_JOINT);
    encoder.SetPriority(tb::tpNormal);
    // Every encoding overwrites one output file, so the disk holds a single MP3 per encoder.
    const QString ours = dir.path() + "/gogotea.mp3";
    const std::string theirs = (dir.path() + "/lame.mp3").toStdString();
    double gogo = 0, reference = 0, direct = 0;
    for (auto _ : state) {
        double pass = 0;
        for (const QString &source : sources) {
            const Timing t = encodeWithGogoTea(encoder, source, ours);
            if (t.wall < 0) {
                state.SkipWithError("an encoding failed");
                return;
            }
            pass += t.wall;
        }
        double lamePass = 0;
        for (const QString &source : sources) {
            // runTimed starts a process for each file, so lame's figure includes its start-up
            // every time.
            const Timing t = tb::bench::runTimed({"lame", "--quiet", "-b", "128", "-m", "j", source.toStdString(), theirs});
            if (t.wall < 0) {
                state.SkipWithError("lame failed");
                return;
            }
            lamePass += t.wall;
        }
        const double directPass = encodeDirectly(sources, dir.path() + "/direct.mp3");
        if (directPass < 0) {
            state.SkipWithError("the direct encodings failed");
            return;
        }
        state.SetIterationTime(pass + lamePass + directPass);
        gogo += pass;
        reference += lamePass;
        direct += directPass;
    }
    // Per-file figures divide by iterations × 1,000. For example, one iteration with TGogoTea at
    // 12 s and the library at 9 s gives 12 ms per file and an overhead of 3 ms.
    const double runs = double(state.iterations()) * Files;
    state.counters["TGogoTea_ms_per_file"] = gogo / runs * 1000;
    state.counters["lame_ms_per_file"] = reference / runs * 1000;
    state.counters["library_ms_per_file"] = direct / runs * 1000;
    state.counters["overhead_ms_per_file"] = (gogo - direct) / runs * 1000;
    state.counters["ratio"] = gogo / reference;
}

// The long benchmarks run a single iteration and the six-minute pairs run five. With manual time,
// each reported time is the sum passed to SetIterationTime.
BENCHMARK(EncodeThousandOneSecondFiles)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(EncodeSixMinutesUnderTwoBusyLoops)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(EncodeSixMinutesAt128, lameDefaults, "")->Iterations(5)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(EncodeSixMinutesAt128, lameNoReplayGain, "--noreplaygain")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    // A QCoreApplication has to exist before any QEventLoop runs and before applicationDirPath is
    // asked.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
