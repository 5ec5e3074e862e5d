// `kestrel --convert` started as a user starts it, against the reference tools, in one run with
// the rounds interleaved:
//   (a) one 3-minute file, one job: WAV to MP3 at 128 kbit/s joint stereo against `lame -b 128`,
//       MP3 to WAV against `mpg123 -w`; and the WAV with -j0 (every core for the one file);
//   (b) 16 one-minute files each way with -j0 against `xargs -P<cores>` running the tools.
// Every command writes over the outputs of the round before (--overwrite replace).
#include "common/Interleaved.h"
#include "common/MusicPair.h"
#include "common/RoundTimes.h"
#include "support/TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool run(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string quoted(const QString &path)
{
    // Appended, not "'" + path: GCC 12 warns wrongly about the insert at the front.
    std::string text(1, '\'');
    text += path.toStdString();
    text += '\'';
    return text;
}

int cores() { return std::max(1, QThread::idealThreadCount()); }

struct Files {
    tb::test::TempDir dir;
    QString longWav, longMp3, wavs, mp3s;
    bool ok = true;

    Files()
    {
        for (const char *folder : {"prog", "wavs", "mp3s", "out", "ref"})
            QDir().mkpath(dir.file(folder));
        // The options file: the decoder's equalizer off, as mpg123 decodes.
        dir.write("prog/kestrel.ini", "[Options]\r\nIsNormalizing=0\r\n");
        qputenv("TONEBRIDGE_PROGRAM_FOLDER", dir.file("prog").toUtf8());
        longWav = dir.file("long.wav");
        longMp3 = dir.file("long.mp3");
        ok = run("sox -n -r 44100 -c 2 -b 16 " + quoted(longWav) + " synth 180 sine 220-880 pinknoise gain -6") &&
             run("lame --quiet -b 192 " + quoted(longWav) + " " + quoted(longMp3));
        for (int i = 0; ok && i < 16; ++i) {
            const QString wav = dir.file(QString("wavs/m%1.wav").arg(i, 2, 10, QChar('0')));
            const QString mp3 = dir.file(QString("mp3s/m%1.mp3").arg(i, 2, 10, QChar('0')));
            ok = tb::bench::makeMusicPair(wav, mp3, 60, i);
        }
        wavs = dir.file("wavs");
        mp3s = dir.file("mp3s");
    }
};

Files &files()
{
    static Files f;
    return f;
}

double mean(const std::string &name) { return tb::bench::meanSeconds(name); }

void timed(benchmark::State &state, const std::string &name, const std::string &command)
{
    tb::bench::timedRounds(state, name, files().ok ? "" : "cannot make the fixtures (sox, lame)", [&] {
        QElapsedTimer clock;
        clock.start();
        if (!run(command))
            state.SkipWithError(("failed: " + command).c_str());
        return clock.nsecsElapsed() / 1e9;
    });
}

std::string kestrel(const std::string &options, const QString &input)
{
    return std::string(TB_KESTREL) + " --convert -q --overwrite replace -b 128 -m joint -o " +
           quoted(files().dir.file("out")) + " " + options + " " + quoted(input);
}

// The tool over the files of a folder, cores at once, each output into ref/ (in the tool's
// command "$1" is the file, "$o" its output's name without the extension).
std::string xargs(const std::string &tool, const QString &folder, const char *pattern)
{
    return "find " + quoted(folder) + " -name '" + pattern + "' | xargs -P" + std::to_string(cores()) +
           " -I{} sh -c 'o=\"$0/$(basename \"$1\")\"; " + tool + "' " + quoted(files().dir.file("ref")) + " {}";
}

// ---- (a) one file ----
void BM_OneWavKestrel(benchmark::State &s) { timed(s, "1 wav, kestrel -j1", kestrel("-j1", files().longWav)); }
void BM_OneWavKestrelAllCores(benchmark::State &s) { timed(s, "1 wav, kestrel -j0", kestrel("-j0", files().longWav)); }
void BM_OneWavLame(benchmark::State &s)
{
    timed(s, "1 wav, lame", "lame --quiet -b 128 -m j " + quoted(files().longWav) + " " + quoted(files().dir.file("ref/long.mp3")));
}
void BM_OneMp3Kestrel(benchmark::State &s) { timed(s, "1 mp3, kestrel -j1", kestrel("-j1", files().longMp3)); }
void BM_OneMp3Mpg123(benchmark::State &s)
{
    timed(s, "1 mp3, mpg123", "mpg123 -q -w " + quoted(files().dir.file("ref/long.wav")) + " " + quoted(files().longMp3));
}

// ---- (b) 16 files ----
void BM_WavsKestrel(benchmark::State &s) { timed(s, "16 wav, kestrel -j0", kestrel("-j0", files().wavs)); }
void BM_WavsXargs(benchmark::State &s) { timed(s, "16 wav, xargs lame", xargs("lame --quiet -b 128 -m j \"$1\" \"$o.mp3\"", files().wavs, "*.wav")); }
void BM_Mp3sKestrel(benchmark::State &s) { timed(s, "16 mp3, kestrel -j0", kestrel("-j0", files().mp3s)); }
void BM_Mp3sXargs(benchmark::State &s) { timed(s, "16 mp3, xargs mpg123", xargs("mpg123 -q -w \"$o.wav\" \"$1\"", files().mp3s, "*.mp3")); }

#define ROUNDS ->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_OneWavKestrel) ROUNDS;
BENCHMARK(BM_OneWavKestrelAllCores) ROUNDS;
BENCHMARK(BM_OneWavLame) ROUNDS;
BENCHMARK(BM_OneMp3Kestrel) ROUNDS;
BENCHMARK(BM_OneMp3Mpg123) ROUNDS;
BENCHMARK(BM_WavsKestrel) ROUNDS;
BENCHMARK(BM_WavsXargs) ROUNDS;
BENCHMARK(BM_Mp3sKestrel) ROUNDS;
BENCHMARK(BM_Mp3sXargs) ROUNDS;

} // namespace

int main(int argc, char **argv)
{
    tb::bench::runInterleaved(argc, argv);
    auto ratio = [](const char *ours, const char *theirs) { return mean(theirs) > 0 ? mean(ours) / mean(theirs) : 0.0; };
    std::printf("\n(a) one 3-minute WAV to MP3 at 128 kbit/s: kestrel -j1 %.2f s, lame %.2f s, ratio %.3f;"
                " kestrel -j0 (%d cores) %.2f s, ratio to -j1 %.3f\n",
                mean("1 wav, kestrel -j1"), mean("1 wav, lame"), ratio("1 wav, kestrel -j1", "1 wav, lame"), cores(),
                mean("1 wav, kestrel -j0"), ratio("1 wav, kestrel -j0", "1 wav, kestrel -j1"));
    std::printf("(a) one 3-minute MP3 to WAV: kestrel -j1 %.2f s, mpg123 -w %.2f s, ratio %.3f\n",
                mean("1 mp3, kestrel -j1"), mean("1 mp3, mpg123"), ratio("1 mp3, kestrel -j1", "1 mp3, mpg123"));
    std::printf("(b) 16 one-minute WAV to MP3: kestrel -j0 %.2f s, xargs -P%d lame %.2f s, ratio %.3f\n",
                mean("16 wav, kestrel -j0"), cores(), mean("16 wav, xargs lame"), ratio("16 wav, kestrel -j0", "16 wav, xargs lame"));
    std::printf("(b) 16 one-minute MP3 to WAV: kestrel -j0 %.2f s, xargs -P%d mpg123 -w %.2f s, ratio %.3f\n",
                mean("16 mp3, kestrel -j0"), cores(), mean("16 mp3, xargs mpg123"),
                ratio("16 mp3, kestrel -j0", "16 mp3, xargs mpg123"));
    return 0;
}
