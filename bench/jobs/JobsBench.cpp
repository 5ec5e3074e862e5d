// Batches through the main window (offscreen) against the reference tools, in one run with the
// rounds interleaved:
//   (a) 16 one-minute WAV files to MP3 at 128 kbit/s and 16 one-minute MP3 files to WAV, with one
//       job per core, with one job, and with `xargs -P<cores>` running `lame -b 128` / `mpg123 -w`;
//   (c) 1,000 one-second files each way, one job, against the codec bindings alone on the same
//       files (the batch's overhead per file) and against the tools started once per file;
//   (d) a 6-minute WAV to MP3 while two `nice -n 10` busy loops run, against `lame` under the
//       same load.
// At the end: the memory one more job takes.
#include "codecs/GogoTea.h"
#include "codecs/XaudioPlayer.h"
#include "common/BatchWindow.h"
#include "common/Interleaved.h"

#include <QDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace tb;

namespace {

// Output is discarded; the result is true only when the shell reports exit status 0.
bool run(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Single quotes keep a path with spaces as one shell word.
std::string quoted(const QString &path) { return "'" + path.toStdString() + "'"; }

// All inputs are made once with sox and lame. ok turns false at the first failing step, and the &&
// chains and loop conditions skip every later step.
struct Files {
    test::TempDir dir;
    QStringList minuteWavs, minuteMp3s, secondWavs, secondMp3s;
    QString longWav;
    bool ok = true;

    Files()
    {
        QDir().mkpath(dir.file("minute"));
        QDir().mkpath(dir.file("second"));
        for (int i = 0; ok && i < 16; ++i) {
            const QString wav = dir.file(QString("minute/m%1.wav").arg(i, 2, 10, QChar('0')));
            const QString mp3 = dir.file(QString("minute/m%1.mp3").arg(i, 2, 10, QChar('0')));
            // Each file sweeps its own range under pink noise; i=3 goes from 311 to 1050 Hz. Its
            // MP3 is encoded by lame at 192 kbit/s from the same WAV, so the decode rounds start
            // from real MP3s.
            ok = run("sox -n -r 44100 -c 2 -b 16 " + quoted(wav) + " synth 60 sine " + std::to_string(200 + 37 * i) +
                     "-" + std::to_string(900 + 50 * i) + " pinknoise gain -6") &&
                 run("lame --quiet -b 192 " + quoted(wav) + " " + quoted(mp3));
            minuteWavs << wav;
            minuteMp3s << mp3;
        }
        // One one-second WAV and its MP3 are made once and copied 1,000 times as s0000 to s0999,
        // rather than running sox and lame for each file.
        const QString second = dir.file("second.wav");
        const QString secondMp3 = dir.file("second.mp3");
        ok = ok && run("sox -n -r 44100 -c 2 -b 16 " + quoted(second) + " synth 1 sine 440 gain -3") &&
             run("lame --quiet -b 128 " + quoted(second) + " " + quoted(secondMp3));
        for (int i = 0; ok && i < 1000; ++i) {
            const QString wav = dir.file(QString("second/s%1.wav").arg(i, 4, 10, QChar('0')));
            const QString mp3 = dir.file(QString("second/s%1.mp3").arg(i, 4, 10, QChar('0')));
            ok = QFile::copy(second, wav) && QFile::copy(secondMp3, mp3);
            secondWavs << wav;
            secondMp3s << mp3;
        }
        longWav = dir.file("long.wav");
        // A six-minute (360 s) sweep for the load test.
        ok = ok && run("sox -n -r 44100 -c 2 -b 16 " + quoted(longWav) + " synth 360 sine 220-880 pinknoise gain -6");
    }
};

// A function-local static, so the fixtures are built on first use and shared by every benchmark.
Files &files()
{
    static Files f;
    return f;
}

// For each label, the sum of round times and the number of rounds. timed fills it and the summary
// in main reads it.
std::map<std::string, std::pair<double, int>> totals;

// Gives 0 for a label that never ran or has no rounds, so the summary prints zeros instead of
// dividing by zero.
double mean(const std::string &name)
{
    auto found = totals.find(name);
    return found == totals.end() || found->second.second == 0 ? 0 : found->second.first / found->second.second;
}

// Runs body once per iteration, reports its seconds as the manual time and adds them under name.
// When the fixtures failed, it skips with an error instead.
template <typename Body> void timed(benchmark::State &state, const std::string &name, Body body)
{
    if (!files().ok) {
        state.SkipWithError("cannot make the fixtures (sox, lame)");
        return;
    }
    for (auto _ : state) {
        const double seconds = body();
        state.SetIterationTime(seconds);
        totals[name].first += seconds;
        totals[name].second += 1;
    }
}

// The wall time includes starting the shell and the processes. The command's exit status is not
// checked.
double timeCommand(const std::string &command)
{
    QElapsedTimer clock;
    clock.start();
    run(command);
    return clock.nsecsElapsed() / 1e9;
}

// At least 1, even when Qt reports no usable count.
int cores() { return std::max(1, QThread::idealThreadCount()); }

// The files into a list for xargs, one per line.
std::string listOf(const QStringList &paths, const QString &name)
{
    // The list is written into the fixture directory, and its quoted path is returned for
    // redirecting into the standard input of xargs.
    const QString list = files().dir.file(name);
    QFile out(list);
    out.open(QIODevice::WriteOnly);
    for (const QString &p : paths)
        out.write(p.toUtf8() + "\n");
    return quoted(list);
}

// ---- (a) 16 one-minute files ----

void BM_MinuteWavsAllJobs(benchmark::State &state)
{
    // Settings in the window's key=value form, separated by CRLF; Jobs=0 is the "jobs all" case
    // and Jobs=1 the single-job one.
    bench::BatchWindow window("Jobs=0\r\nMp3Bitrate=8\r\nMp3Stereo=2\r\n");
    timed(state, "16 wav->mp3, jobs all", [&] { return window.convert(dwWavToMp3, files().minuteWavs); });
}
void BM_MinuteWavsOneJob(benchmark::State &state)
{
    bench::BatchWindow window("Jobs=1\r\nMp3Bitrate=8\r\nMp3Stereo=2\r\n");
    timed(state, "16 wav->mp3, jobs 1", [&] { return window.convert(dwWavToMp3, files().minuteWavs); });
}
void BM_MinuteWavsXargsLame(benchmark::State &state)
{
    // -I{} runs one lame per input line, with {} replaced by the path, and writes the output
    // beside it with .ref.mp3 appended. -P lets up to cores() of them run at once.
    const std::string command = "xargs -P" + std::to_string(cores()) + " -I{} lame --quiet -b 128 {} {}.ref.mp3 < " +
                                listOf(files().minuteWavs, "minute-wavs.txt");
    timed(state, "16 wav->mp3, xargs lame", [&] { return timeCommand(command); });
}
void BM_MinuteMp3sAllJobs(benchmark::State &state)
{
    bench::BatchWindow window("Jobs=0\r\nIsNormalizing=0\r\n");
    timed(state, "16 mp3->wav, jobs all", [&] { return window.convert(dwMp3ToWav, files().minuteMp3s); });
}
void BM_MinuteMp3sOneJob(benchmark::State &state)
{
    bench::BatchWindow window("Jobs=1\r\nIsNormalizing=0\r\n");
    timed(state, "16 mp3->wav, jobs 1", [&] { return window.convert(dwMp3ToWav, files().minuteMp3s); });
}
void BM_MinuteMp3sXargsMpg123(benchmark::State &state)
{
    // mpg123 -w writes the decoded audio as WAV to {}.ref.wav.
    const std::string command = "xargs -P" + std::to_string(cores()) + " -I{} mpg123 -q -w {}.ref.wav {} < " +
                                listOf(files().minuteMp3s, "minute-mp3s.txt");
    timed(state, "16 mp3->wav, xargs mpg123", [&] { return timeCommand(command); });
}

// ---- (c) 1,000 one-second files ----

void BM_SecondWavsWindow(benchmark::State &state)
{
    bench::BatchWindow window("Jobs=1\r\nMp3Bitrate=8\r\nMp3Stereo=2\r\n");
    timed(state, "1000 wav->mp3, window", [&] { return window.convert(dwWavToMp3, files().secondWavs); });
}
// The encoder binding alone on the same files, one after the other.
void BM_SecondWavsBinding(benchmark::State &state)
{
    TGogoTea encoder;
    encoder.SetPriority(tpNormal);
    encoder.SetBitRate(128);
    encoder.SetEncodeType(_JOINT);
    QEventLoop loop;
    // The handler ignores the abort flag and only ends the local loop, so each StartEncode is
    // followed by one loop.exec that returns when that encoding finishes.
    encoder.OnFinish = [&](TGogoTea *, bool) { loop.quit(); };
    // Every encoding in the pass overwrites this one file.
    const QString out = files().dir.file("binding.mp3");
    timed(state, "1000 wav->mp3, encoder alone", [&] {
        QElapsedTimer clock;
        clock.start();
        for (const QString &wav : files().secondWavs) {
            encoder.SetSourceFile(wav);
            encoder.SetDestinationFile(out);
            encoder.StartEncode();
            loop.exec();
        }
        return clock.nsecsElapsed() / 1e9;
    });
}
void BM_SecondWavsLame(benchmark::State &state)
{
    // -P1 runs one lame at a time, started once per file.
    const std::string command = "xargs -P1 -I{} lame --quiet -b 128 {} {}.ref.mp3 < " +
                                listOf(files().secondWavs, "second-wavs.txt");
    timed(state, "1000 wav->mp3, lame per file", [&] { return timeCommand(command); });
}
void BM_SecondMp3sWindow(benchmark::State &state)
{
    bench::BatchWindow window("Jobs=1\r\nIsNormalizing=0\r\n");
    timed(state, "1000 mp3->wav, window", [&] { return window.convert(dwMp3ToWav, files().secondMp3s); });
}
// The decoder binding alone on the same files, one after the other.
void BM_SecondMp3sBinding(benchmark::State &state)
{
    TXaudioPlayer decoder;
    QEventLoop loop;
    // The handler quits only on the one state value tested, so each Play() is followed by a
    // loop.exec that lasts until that state arrives.
    decoder.OnNotifyPlayerState = [&](TXaudioPlayer *, int s) {
        if (s == 3)
            loop.quit();
    };
    decoder.SetCodecEqualizer(nullptr);
    decoder.SetOutputModule(0);
    const QString out = files().dir.file("binding.wav");
    timed(state, "1000 mp3->wav, decoder alone", [&] {
        QElapsedTimer clock;
        clock.start();
        for (const QString &mp3 : files().secondMp3s) {
            // The output is reopened for each file and closed once after the whole pass.
            decoder.OutputOpen("wav:" + out);
            decoder.InputOpen(mp3);
            decoder.Play();
            loop.exec();
        }
        decoder.OutputClose();
        return clock.nsecsElapsed() / 1e9;
    });
}
void BM_SecondMp3sMpg123(benchmark::State &state)
{
    const std::string command = "xargs -P1 -I{} mpg123 -q -w {}.ref.wav {} < " +
                                listOf(files().secondMp3s, "second-mp3s.txt");
    timed(state, "1000 mp3->wav, mpg123 per file", [&] { return timeCommand(command); });
}

// ---- (d) beside busy background work ----

// Two busy loops at nice 10 for as long as it lives.
struct BusyLoops {
    // The children's pids, killed and reaped on destruction.
    std::vector<pid_t> pids;
    BusyLoops()
    {
        for (int i = 0; i < 2; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                // The child replaces itself with nice running a shell loop. _exit(127) is reached
                // only if exec fails, and it skips the parent's exit handlers and stdio buffers.
                execlp("nice", "nice", "-n", "10", "sh", "-c", "while :; do :; done", static_cast<char *>(nullptr));
                _exit(127);
            }
            pids.push_back(pid);
        }
    }
    ~BusyLoops()
    {
        for (pid_t pid : pids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

void BM_LoadedWindow(benchmark::State &state)
{
    bench::BatchWindow window("Jobs=1\r\nMp3Bitrate=8\r\nMp3Stereo=2\r\n");
    timed(state, "6-min wav->mp3 under load, window", [&] {
        // The loops start inside the timed body and are killed when it returns; the time is the
        // value that convert returns.
        BusyLoops busy;
        return window.convert(dwWavToMp3, {files().longWav});
    });
}
void BM_LoadedLame(benchmark::State &state)
{
    const std::string command = "lame --quiet -b 128 " + quoted(files().longWav) + " " + quoted(files().dir.file("loaded.mp3"));
    timed(state, "6-min wav->mp3 under load, lame", [&] {
        // The loops start before the clock in timeCommand and are killed after it stops, so
        // neither their start nor their end is timed.
        BusyLoops busy;
        return timeCommand(command);
    });
}

// Each benchmark runs three repetitions of one iteration, timed manually and reported in
// milliseconds.
#define ROUNDS ->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_MinuteWavsAllJobs) ROUNDS;
BENCHMARK(BM_MinuteWavsOneJob) ROUNDS;
BENCHMARK(BM_MinuteWavsXargsLame) ROUNDS;
BENCHMARK(BM_MinuteMp3sAllJobs) ROUNDS;
BENCHMARK(BM_MinuteMp3sOneJob) ROUNDS;
BENCHMARK(BM_MinuteMp3sXargsMpg123) ROUNDS;
BENCHMARK(BM_SecondWavsWindow) ROUNDS;
BENCHMARK(BM_SecondWavsBinding) ROUNDS;
BENCHMARK(BM_SecondWavsLame) ROUNDS;
BENCHMARK(BM_SecondMp3sWindow) ROUNDS;
BENCHMARK(BM_SecondMp3sBinding) ROUNDS;
BENCHMARK(BM_SecondMp3sMpg123) ROUNDS;
BENCHMARK(BM_LoadedWindow) ROUNDS;
BENCHMARK(BM_LoadedLame) ROUNDS;

// Resident memory of this process, in kilobytes.
long residentKb()
{
    // Each line of /proc/self/status begins with a key; the value after VmRSS is in kilobytes.
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        // Skips the rest of the line, up to 4,096 characters, to reach the next key.
        status.ignore(1 << 12, '\n');
    }
    // 0 when no VmRSS line is found.
    return 0;
}

// What one more job costs: a batch with one job, then the same with eight, on one window.
void measureMemory()
{
    // Without fixtures no memory line is printed.
    if (!files().ok)
        return;
    bench::BatchWindow window("Jobs=1\r\nMp3Bitrate=8\r\nMp3Stereo=2\r\n");
    // The first eight files of each list, so that eight jobs each have a file.
    const QStringList eight = files().minuteWavs.mid(0, 8);
    const QStringList eightMp3 = files().minuteMp3s.mid(0, 8);
    // A one-job batch runs both ways first, so an encoder and a decoder exist before the first
    // reading.
    window.convert(dwWavToMp3, eight);
    window.convert(dwMp3ToWav, eightMp3);
    const long one = residentKb();
    // Jobs is raised on the same window, so the second reading differs from the first by the extra
    // jobs.
    window.frm->options().Jobs = 8;
    window.convert(dwWavToMp3, eight);
    window.convert(dwMp3ToWav, eightMp3);
    const long many = residentKb();
    // The difference is spread over the seven extra jobs. For example, 150,000 kB and 185,840 kB
    // give 35,840 / 7 / 1,024 = 5.0 MB per job.
    std::printf("memory: %ld kB with one job each way, %ld kB with eight: %.1f MB per extra job (an encoder and a decoder)\n",
                one, many, (many - one) / 7.0 / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    // Both variables are set before test::application(), so they are in the environment when the
    // application is made. offscreen lets the window run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TONEBRIDGE_AUDIO", "null");
    test::application();
    bench::runInterleaved(argc, argv);

    // Gives 0 when the denominator is missing or zero.
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    const std::string xargs = "xargs -P" + std::to_string(cores());
    std::printf("\n(a) 16 one-minute WAV to MP3 at 128 kbit/s: jobs all %.2f s, jobs 1 %.2f s, %s lame %.2f s;"
                " all/1 speed-up %.2fx, all vs xargs %.3f\n",
                mean("16 wav->mp3, jobs all"), mean("16 wav->mp3, jobs 1"), xargs.c_str(), mean("16 wav->mp3, xargs lame"),
                ratio(mean("16 wav->mp3, jobs 1"), mean("16 wav->mp3, jobs all")),
                ratio(mean("16 wav->mp3, jobs all"), mean("16 wav->mp3, xargs lame")));
    std::printf("(a) 16 one-minute MP3 to WAV: jobs all %.2f s, jobs 1 %.2f s, %s mpg123 -w %.2f s;"
                " all/1 speed-up %.2fx, all vs xargs %.3f\n",
                mean("16 mp3->wav, jobs all"), mean("16 mp3->wav, jobs 1"), xargs.c_str(),
                mean("16 mp3->wav, xargs mpg123"), ratio(mean("16 mp3->wav, jobs 1"), mean("16 mp3->wav, jobs all")),
                ratio(mean("16 mp3->wav, jobs all"), mean("16 mp3->wav, xargs mpg123")));
    // The difference of the totals in seconds over 1,000 files equals milliseconds per file: 3.5 s
    // more means 3.5 ms per file, so no scaling is needed.
    std::printf("(c) 1,000 one-second WAV to MP3: window %.2f s, encoder alone %.2f s, overhead %.2f ms per file;"
                " lame per file %.2f s, ratio %.3f\n",
                mean("1000 wav->mp3, window"), mean("1000 wav->mp3, encoder alone"),
                (mean("1000 wav->mp3, window") - mean("1000 wav->mp3, encoder alone")),
                mean("1000 wav->mp3, lame per file"), ratio(mean("1000 wav->mp3, window"), mean("1000 wav->mp3, lame per file")));
    std::printf("(c) 1,000 one-second MP3 to WAV: window %.2f s, decoder alone %.2f s, overhead %.2f ms per file;"
                " mpg123 per file %.2f s, ratio %.3f\n",
                mean("1000 mp3->wav, window"), mean("1000 mp3->wav, decoder alone"),
                (mean("1000 mp3->wav, window") - mean("1000 mp3->wav, decoder alone")),
                mean("1000 mp3->wav, mpg123 per file"),
                ratio(mean("1000 mp3->wav, window"), mean("1000 mp3->wav, mpg123 per file")));
    std::printf("(d) 6-minute WAV to MP3 beside two nice -n 10 busy loops: window %.2f s, lame %.2f s, ratio %.2f\n",
                mean("6-min wav->mp3 under load, window"), mean("6-min wav->mp3 under load, lame"),
                ratio(mean("6-min wav->mp3 under load, window"), mean("6-min wav->mp3 under load, lame")));
    // Runs after the summary, so the memory line is printed last.
    measureMemory();
    return 0;
}
