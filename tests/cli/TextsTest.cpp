// The command line's texts and small parts, in-process: the progress line and how it is drawn on a
// terminal and on a pipe, the answers to the overwrite question, and which files the named paths
// stand for.
#include "appstate/AppState.h"
#include "cli/ConvertInputs.h"
#include "cli/OverwritePrompt.h"
#include "cli/ProgressLine.h"
#include "convert/BatchProgress.h"
#include "support/TempDir.h"
#include "support/TestApplication.h"

#include <QDir>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

using namespace tb;
using namespace tb::cli;
using namespace tb::test;

namespace {

// Each case gives the fraction, files done and total, an optional speed and optional milliseconds
// left. The percentage is cut down, not rounded, and padded to three places: 0.999 is " 99", not
// "100". A speed of 12.44 shows as "12.4x" and 31.25 as "31.3x". A total of 1 gives "file", not
// "files". A missing speed or missing time leaves its part out, and in the fourth case, with every
// file done and 0 ms left, no time left is written.
TEST(ProgressText, ThePercentageFilesSpeedAndTimeLeft)
{
    struct Case {
        double fraction;
        int done, total;
        std::optional<double> speed;
        std::optional<int64_t> remainingMs;
        const char *text;
    };
    const Case cases[] = {
        {0.0, 0, 16, {}, {}, "  0% 0/16 files"},
        {0.4712, 3, 16, 12.44, 42000, " 47% 3/16 files, 12.4x real time, 0:42 left"},
        {0.999, 15, 16, 8.0, 400, " 99% 15/16 files, 8.0x real time, 0:00 left"},
        {1.0, 1, 1, 31.25, 0, "100% 1/1 file, 31.3x real time"},
        {0.05, 0, 2, 0.5, 3725000, "  5% 0/2 files, 0.5x real time, 1:02:05 left"},
        // Every file done is the whole, whatever the sums rounded to.
        {0.9999, 4, 4, {}, {}, "100% 4/4 files"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProgressLine::Text(c.fraction, c.done, c.total, c.speed, c.remainingMs), c.text);
}

// The clock rounds to the nearest second: 59499 ms is 59.499 s, so "0:59", and 59500 ms becomes 60
// s, so "1:00". 725000 ms is 725 s, or 12 min 5 s. From one hour on the hours lead and the minutes
// take two digits. A negative time reads as zero.
TEST(ProgressText, ClockOfTheTimeLeft)
{
    EXPECT_EQ(ProgressLine::Clock(0), "0:00");
    EXPECT_EQ(ProgressLine::Clock(59499), "0:59");
    EXPECT_EQ(ProgressLine::Clock(59500), "1:00");
    EXPECT_EQ(ProgressLine::Clock(725000), "12:05");
    EXPECT_EQ(ProgressLine::Clock(3600000), "1:00:00");
    EXPECT_EQ(ProgressLine::Clock(-5), "0:00");
}

// Everything written to a terminal's other end so far.
QByteArray drain(int fd)
{
    QByteArray all;
    char buffer[4096];
    ssize_t n;
    // The loop ends when read returns 0 or fails, so the descriptor must be non-blocking: once
    // nothing is left, read fails with EAGAIN instead of waiting.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        all.append(buffer, n);
    return all;
}

TEST(ProgressDrawing, OnATerminalTheLineIsRedrawnInPlaceAndKeptAtTheEnd)
{
    coreApplication();
    int master = -1, terminal = -1;
    winsize size{};
    // With 12 columns the line is cut to 11 characters: "  0% 0/2 fi" is exactly 11.
    size.ws_col = 12;
    size.ws_row = 10;
    ASSERT_EQ(::openpty(&master, &terminal, nullptr, nullptr, &size), 0);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    termios raw{};
    ::tcgetattr(terminal, &raw);
    ::cfmakeraw(&raw); // the bytes as written, without the line discipline's changes
    ::tcsetattr(terminal, TCSANOW, &raw);

    const Console console(terminal);
    ASSERT_TRUE(console.IsTerminal());
    EXPECT_EQ(console.Columns(), 12);
    BatchProgress progress;
    // Two entries are begun, so the line counts 2 files.
    progress.Begin({1000, 1000});
    ProgressLine line(console, progress);
    line.Start();
    // One write: a return, the line (cut to the terminal's width less one, so that it never
    // wraps and the return can redraw it), erase the rest.
    EXPECT_EQ(drain(master), "\r  0% 0/2 fi\033[K");
    // The first Clear takes the drawn line off. The second finds nothing drawn and writes no
    // bytes.
    line.Clear();
    EXPECT_EQ(drain(master), "\r\033[K");
    line.Clear();
    EXPECT_EQ(drain(master), "") << "nothing to take off";
    progress.Complete(0);
    progress.Complete(1);
    // Finish draws the state after both completions and ends it with a newline instead of erasing
    // it.
    line.Finish();
    EXPECT_EQ(drain(master), "\r100% 2/2 fi\033[K\n") << "the last state stays as a line";
    ::close(master);
    ::close(terminal);
}

TEST(ProgressDrawing, OnAPipeEachRedrawIsALineOfItsOwn)
{
    coreApplication();
    int ends[2];
    // The read end is non-blocking, so drain stops at the end of what was written.
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK), 0);
    const Console console(ends[1]);
    EXPECT_FALSE(console.IsTerminal());
    BatchProgress progress;
    progress.Begin({1000});
    ProgressLine line(console, progress);
    line.Start();
    // On a pipe the start already wrote a whole line with its newline, so Clear writes nothing and
    // the line stays in the output.
    line.Clear(); // nothing to take off a pipe
    progress.Complete(0);
    line.Finish();
    // On a pipe there are no returns and no erase sequences: each drawing is a plain line ending
    // in a newline.
    EXPECT_EQ(drain(ends[0]), "  0% 0/1 file\n100% 1/1 file\n");
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(OverwriteAnswers, FiveLettersAndNothingElse)
{
    // Lower-case y, n and a answer for one file, and upper-case Y and N for all. Blanks and a
    // carriage return around the letter are ignored.
    EXPECT_EQ(OverwritePrompt::AnswerOf("y"), Answer::Yes);
    EXPECT_EQ(OverwritePrompt::AnswerOf("n\r"), Answer::No);
    EXPECT_EQ(OverwritePrompt::AnswerOf(" a "), Answer::Abort);
    EXPECT_EQ(OverwritePrompt::AnswerOf("Y"), Answer::YesToAll);
    EXPECT_EQ(OverwritePrompt::AnswerOf("N"), Answer::NoToAll);
    // Empty input, whole words, other letters, an upper-case A and two letters together all give
    // no answer.
    for (const char *other : {"", "yes", "x", "A", "yn"})
        EXPECT_EQ(OverwritePrompt::AnswerOf(other), std::nullopt) << other;
}

TEST(OverwriteAnswers, NobodyIsAskedWithoutATerminal)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const Console console(ends[1]);
    // With a pipe for the console, the prompt reports that it cannot ask.
    EXPECT_FALSE(OverwritePrompt(console, ends[0]).Available());
    ::close(ends[0]);
    ::close(ends[1]);
}

// The tree is made inside the temporary folder, and the current folder is moved there so that the
// relative names in the tests resolve inside it. Both members are set up before SetUp runs, so
// previous holds the folder from before the move, and TearDown goes back to it.
class Inputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tree has an upper-case extension, a hidden folder holding an audio file, and a text
        // file. Folder collection has to handle each of these.
        for (const char *name : {"m/a.mp3", "m/sub/b.MP2", "m/sub/c.wav", "m/.hidden/d.mp3", "m/notes.txt", "e.wav", "f.mp1"})
            touch(name);
        QDir::setCurrent(dir.path());
    }
    void TearDown() override { QDir::setCurrent(previous); }
    void touch(const QString &name) const
    {
        QDir().mkpath(QFileInfo(dir.file(name)).path());
        dir.write(name, "x");
    }
    TempDir dir;
    QString previous = QDir::currentPath();
};

TEST_F(Inputs, FilesByTheirExtensionAndFoldersByTheAudioFilesBelowThemShownAsNamed)
{
    // Without a set direction, each file's direction comes from its extension. The arguments keep
    // their order, and a folder puts its audio files in its place, in name order, shown by path as
    // named. The hidden folder's d.mp3 and notes.txt are not taken.
    const ConvertInputs inputs = ConvertInputs::Collect({"e.wav", "m", "f.mp1"}, std::nullopt);
    // Five files: e.wav, then a.mp3, b.MP2 and c.wav from m, then f.mp1.
    ASSERT_EQ(inputs.files.size(), 5u);
    const std::pair<const char *, int32_t> expected[] = {
        {"e.wav", dwWavToMp3}, {"m/a.mp3", dwMp3ToWav}, {"m/sub/b.MP2", dwMp3ToWav}, {"m/sub/c.wav", dwWavToMp3},
        {"f.mp1", dwMp3ToWav}};
    for (size_t i = 0; i < inputs.files.size(); ++i) {
        EXPECT_EQ(inputs.files[i].shown, expected[i].first);
        EXPECT_EQ(inputs.files[i].doWhat, expected[i].second) << expected[i].first;
        EXPECT_TRUE(QFileInfo(inputs.files[i].path).isFile()) << inputs.files[i].path.toStdString();
    }
    EXPECT_TRUE(inputs.notes.empty());
}

TEST_F(Inputs, WhatCannotBeConvertedIsNotedAndRepeatsAreDropped)
{
    touch("empty/readme.txt");
    // "m" lists m/a.mp3 again, and "./m/a.mp3" names the same file, so both repeats are dropped
    // without a note. With the direction fixed to MPEG audio to WAV, the WAV files e.wav and
    // m/sub/c.wav are skipped.
    const ConvertInputs inputs =
        ConvertInputs::Collect({"m/a.mp3", "gone.mp3", "m/notes.txt", "empty", "e.wav", "m", "./m/a.mp3"}, dwMp3ToWav);
    std::vector<std::string> files;
    for (const InputFile &f : inputs.files)
        files.push_back(f.shown.toStdString());
    EXPECT_EQ(files, (std::vector<std::string>{"m/a.mp3", "m/sub/b.MP2"}));
    std::vector<std::string> notes;
    for (const InputNote &n : inputs.notes)
        notes.push_back(n.shown.toStdString() + ": " + n.text.toStdString() + (n.failure ? " (failure)" : ""));
    // The notes come in argument order. A missing path and a file that is not audio are failures,
    // and the missing path's text is the system's error message. A folder without audio and a
    // skipped WAV file are notes only. A file found in a folder is noted by its shown path.
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "gone.mp3: No such file or directory (failure)",
                         "m/notes.txt: not an MPEG audio (.mp3, .mp2, .mp1) or WAV (.wav) file (failure)",
                         "empty: no MPEG audio or WAV files in it",
                         "e.wav: skipped, a WAV file (--to wav converts MPEG audio only)",
                         "m/sub/c.wav: skipped, a WAV file (--to wav converts MPEG audio only)",
                     }));
}

} // namespace
