// What the benchmarks that time our encoder against a command-line tool share: the times of one
// run, a tool's run timed, and the header of the 16-bit stereo WAV sources they write.
#pragma once

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern char **environ;

namespace tb::bench {

// Wall-clock and processor seconds of one run; negative wall time when it failed.
struct Timing {
    double wall = -1;
    double cpu = 0;
};

inline double seconds(const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// Processor seconds of this process so far, all its threads together.
inline double ownCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the program (looked up on PATH) with the arguments to its end.
inline Timing runTimed(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    for (const std::string &a : arguments)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return {};
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Timing t;
    t.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return t;
}

inline void putLe(std::FILE *f, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), f);
}

// The 44-byte header of a 16-bit stereo PCM WAV file of `frames` sample frames.
inline void writeStereoWavHeader(std::FILE *f, uint32_t rate, uint32_t frames)
{
    const uint32_t bytes = frames * 4;
    std::fwrite("RIFF", 1, 4, f);
    putLe(f, 36 + bytes, 4);
    std::fwrite("WAVEfmt ", 1, 8, f);
    putLe(f, 16, 4);
    putLe(f, 1, 2);
    putLe(f, 2, 2);
    putLe(f, rate, 4);
    putLe(f, rate * 4, 4);
    putLe(f, 4, 2);
    putLe(f, 16, 2);
    std::fwrite("data", 1, 4, f);
    putLe(f, bytes, 4);
}

} // namespace tb::bench
