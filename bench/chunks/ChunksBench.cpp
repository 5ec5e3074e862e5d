// A 60-minute 44.1 kHz stereo WAV encoded at 128 kbit/s by the encoder library's entry points in
// chunks on every core (MC_PROCESSORS = the number of cores), by the same library on one core,
// and by `lame -b 128`, one after the other in one run, with the ratios of the times. The
// library is called directly, as the binding's worker calls it, so the figures are the
// encoding's own.
#include "common/TimedRun.h"
#include "support/MusicLike.h"

#include <tonebridge/gogo.h>

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using tb::bench::Timing;

constexpr int Rate = 44100;
// Sixty minutes at 44100 frames per second is 158,760,000 stereo frames, 635,040,000 bytes of
// 16-bit samples, within a 32-bit WAV size field.
constexpr int Minutes = 60;

// Material that changes every seven seconds - music-like tones over pink noise, a sweep over
// quieter noise, a quiet passage - so every chunk has its own work.
bool writeSource(const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const uint32_t frames = uint32_t(Rate) * 60 * Minutes;
    tb::bench::writeStereoWavHeader(f, Rate, frames);
    // Parts of 308,700 frames; 3600 seconds make 514 whole parts and a last one of 2 seconds,
    // which min trims.
    constexpr uint32_t PartFrames = 7 * Rate;
    std::vector<int16_t> block;
    for (uint32_t first = 0, part = 0; first < frames; first += PartFrames, ++part) {
        tb::test::MusicLike music;
        music.frames = std::min(PartFrames, frames - first);
        // Seeding each part by its index gives each part different material.
        music.seed = part;
        block = tb::test::musicLikeSamples(music);
        for (size_t i = 0; i < block.size(); ++i) {
            // Samples are interleaved left and right, so i / 2 is the frame within the part; t is
            // seconds from the start and u the position within the part, 0 to 1.
            const double t = double(first + i / 2) / Rate, u = std::fmod(t, 7.0) / 7.0;
            // Parts 1, 4, 7… get the sweep, parts 2, 5, 8… drop to 5%, and parts divisible by 3
            // stay as generated.
            if (part % 3 == 1) {
                // The phase's derivative is 2 pi · 50 · 300^u, so the pitch rises from 50 Hz to 15
                // kHz over the seven seconds; 0.4 of full scale plus 0.3 of the music stays inside
                // 16 bits.
                const double sweep = 0.4 * std::sin(2 * M_PI * 50 * 7.0 / std::log(300.0) * (std::exp(std::log(300.0) * u) - 1));
                block[i] = static_cast<int16_t>(std::lround(sweep * 32767 + block[i] * 0.3));
            } else if (part % 3 == 2) {
                block[i] = static_cast<int16_t>(std::lround(block[i] * 0.05));
            }
        }
        std::fwrite(block.data(), sizeof(int16_t), block.size(), f);
    }
    // A failed flush at close reports failure.
    return std::fclose(f) == 0;
}

std::string ownFolder()
{
    char path[4096];
    // readlink does not terminate the string, so n gives its length; on failure the current folder
    // is used.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    std::string p(path, static_cast<size_t>(n));
    return p.substr(0, p.rfind('/'));
}

struct Library {
    void *handle = nullptr;
    MPGE_createWork_fn create = nullptr;
    MPGE_deleteWork_fn remove = nullptr;
    MPGE_initializeWorkEx_fn initialize = nullptr;
    MPGE_setConfigureEx_fn set = nullptr;
    MPGE_detectConfigureEx_fn detect = nullptr;
    MPGE_processFrameEx_fn frame = nullptr;
    MPGE_closeCoderEx_fn close = nullptr;
    MPGE_endCoderEx_fn end = nullptr;

    bool load()
    {
        // The library is loaded from beside the benchmark binary; RTLD_NOW resolves all its
        // symbols now, so a missing dependency fails here.
        handle = dlopen((ownFolder() + "/encoder.so").c_str(), RTLD_NOW);
        if (!handle)
            return false;
        create = reinterpret_cast<MPGE_createWork_fn>(dlsym(handle, "MPGE_createWork"));
        remove = reinterpret_cast<MPGE_deleteWork_fn>(dlsym(handle, "MPGE_deleteWork"));
        initialize = reinterpret_cast<MPGE_initializeWorkEx_fn>(dlsym(handle, "MPGE_initializeWorkEx"));
        set = reinterpret_cast<MPGE_setConfigureEx_fn>(dlsym(handle, "MPGE_setConfigureEx"));
        detect = reinterpret_cast<MPGE_detectConfigureEx_fn>(dlsym(handle, "MPGE_detectConfigureEx"));
        frame = reinterpret_cast<MPGE_processFrameEx_fn>(dlsym(handle, "MPGE_processFrameEx"));
        close = reinterpret_cast<MPGE_closeCoderEx_fn>(dlsym(handle, "MPGE_closeCoderEx"));
        end = reinterpret_cast<MPGE_endCoderEx_fn>(dlsym(handle, "MPGE_endCoderEx"));
        return create && remove && initialize && set && detect && frame && close && end;
    }
};

Timing encodeWithLibrary(Library &l, const std::string &in, const std::string &out, int processors)
{
    MPGE_WORK *work = l.create();
    // The clocks start after the work is created, so the timed span covers configuration, the
    // whole encode and closing, but not creating or deleting the work.
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = tb::bench::ownCpuSeconds();
    l.initialize(work);
    l.set(work, MC_INPUTFILE, MC_INPDEV_FILE, in.c_str());
    l.set(work, MC_OUTPUTFILE, 0, out.c_str());
    l.set(work, MC_BITRATE, 128, nullptr);
    l.set(work, MC_ENCODEMODE, MC_MODE_JOINT, nullptr);
    l.set(work, MC_PROCESSORS, processors, nullptr);
    // Frames run only after detection succeeds, and until any status other than MPGE_OK; only
    // MPGE_FINISHED fills in the wall time.
    int32_t result = l.detect(work);
    if (result == MPGE_OK)
        while ((result = l.frame(work)) == MPGE_OK) {
        }
    l.close(work);
    l.end(work);
    Timing t;
    // Processor time is recorded even when the encode fails.
    t.cpu = tb::bench::ownCpuSeconds() - cpuStart;
    if (result == MPGE_FINISHED)
        t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    l.remove(work);
    return t;
}


long fileSize(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

void EncodeSixtyMinutesOnEveryCore(benchmark::State &state)
{
    char pattern[] = "/tmp/bench_chunks.XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so made points into pattern.
    const char *made = mkdtemp(pattern);
    Library library;
    if (!made || !library.load()) {
        state.SkipWithError("cannot make a folder or load encoder.so");
        return;
    }
    const std::string dir = made, source = dir + "/sixty-minutes.wav";
    const std::string chunked = dir + "/chunked.mp3", oneCore = dir + "/one-core.mp3", byLame = dir + "/lame.mp3";
    if (!writeSource(source)) {
        state.SkipWithError("cannot write the source");
        return;
    }
    // hardware_concurrency may report 0, so at least one processor is asked for.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (auto _ : state) {
        const Timing all = encodeWithLibrary(library, source, chunked, cores);
        const Timing one = encodeWithLibrary(library, source, oneCore, 1);
        const Timing lame = tb::bench::runTimed({"lame", "--quiet", "-b", "128", source, byLame});
        if (all.wall < 0 || one.wall < 0 || lame.wall < 0) {
            state.SkipWithError("an encoding failed");
            break;
        }
        // With manual timing the single iteration's time is the sum of the three wall times.
        state.SetIterationTime(all.wall + one.wall + lame.wall);
        state.counters["cores"] = cores;
        state.counters["chunks_s"] = all.wall;
        state.counters["one_core_s"] = one.wall;
        state.counters["lame_s"] = lame.wall;
        // Ratios above 1 mean the chunked encode was faster: lame at 120 s against chunks at 30 s
        // gives 4.
        state.counters["speed_vs_lame"] = lame.wall / all.wall;
        state.counters["speed_vs_one_core"] = one.wall / all.wall;
        state.counters["one_core_vs_lame"] = lame.wall / one.wall;
        state.counters["chunks_cpu_s"] = all.cpu;
        state.counters["one_core_cpu_s"] = one.cpu;
        state.counters["lame_cpu_s"] = lame.cpu;
        // Compares the chunked output's size with the one-core output's.
        state.counters["size_ratio"] = double(fileSize(chunked)) / double(fileSize(oneCore));
        std::printf("%d cores: chunks %.1f s, one core %.1f s, lame -b 128 %.1f s; %.2fx lame's speed, %.2fx one "
                    "core's; processor time %.1f s, %.1f s, %.1f s; sizes %ld, %ld, %ld bytes\n",
                    cores, all.wall, one.wall, lame.wall, lame.wall / all.wall, one.wall / all.wall, all.cpu, one.cpu,
                    lame.cpu, fileSize(chunked), fileSize(oneCore), fileSize(byLame));
    }
    for (const std::string &f : {source, chunked, oneCore, byLame})
        std::remove(f.c_str());
    rmdir(dir.c_str());
}

BENCHMARK(EncodeSixtyMinutesOnEveryCore)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
