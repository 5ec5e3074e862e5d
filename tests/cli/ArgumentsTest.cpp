// The arguments of `kestrel --convert`: what each option sets, the forms they may take, and the
// usage errors, with what they say.
#include "appstate/AppState.h"
#include "cli/ConvertArguments.h"

#include <gtest/gtest.h>

using namespace tb;
using namespace tb::cli;

namespace {

using Action = ConvertArguments::Action;

// The list form starts at "--convert" with no program name, unlike the argc/argv form that Parse
// takes further down.
ConvertArguments parse(const QStringList &arguments) { return ConvertArguments::Parse(arguments); }

// Only an exact "--convert" counts, and only before a "--" ends the options: an option such as -j2
// may come first, but a longer word that merely starts with it, like "--converted.mp3", is a file
// name.
TEST(ConvertArguments, TheProgramIsTheConverterOnlyWithConvertBeforeTheEndOfTheOptions)
{
    struct Case {
        std::vector<const char *> argv;
        bool converter;
    };
    const Case cases[] = {
        {{"kestrel"}, false},
        {{"kestrel", "song.mp3"}, false},
        {{"kestrel", "--convert", "song.mp3"}, true},
        {{"kestrel", "-j2", "--convert", "song.mp3"}, true},
        {{"kestrel", "--", "--convert"}, false}, // a file called --convert, for the window
        {{"kestrel", "--converted.mp3"}, false},
    };
    for (const Case &c : cases) {
        // IsConvertCommand takes main's own form, so the words become mutable char pointers with a
        // closing null that argc does not count.
        std::vector<char *> argv;
        for (const char *a : c.argv)
            argv.push_back(const_cast<char *>(a));
        argv.push_back(nullptr);
        // The last word goes into the failure message so that a failing case can be told from the
        // others.
        EXPECT_EQ(ConvertArguments::IsConvertCommand(int(c.argv.size()), argv.data()), c.converter) << c.argv.back();
    }
}

// Giving only files must leave the rate, mode and job options as the options file set them, while
// the output policy is forced to skip.
TEST(ConvertArguments, DefaultsLeaveTheOptionsFileAloneButSkipExistingOutputs)
{
    const ConvertArguments parsed = parse({"--convert", "a.mp3", "music"});
    ASSERT_EQ(parsed.action, Action::Convert) << parsed.error.toStdString();
    EXPECT_EQ(parsed.settings.inputs, (QStringList{"a.mp3", "music"}));
    // Each field gets a value that differs from the default, so an unchanged value proves that
    // ApplyTo left it alone rather than rewriting the default.
    ProgramOptions options = ProgramOptions::Defaults("/prog/");
    options.Mp3Bitrate = 10;
    options.Mp3Stereo = 2;
    options.Mp3RateMode = 1;
    options.Jobs = 3;
    // Ask is set on purpose: a run without a terminal to answer must turn it into skip.
    options.OutputMode = omAskMe;
    const ProgramOptions before = options;
    parsed.settings.ApplyTo(options);
    EXPECT_EQ(options.Mp3Bitrate, before.Mp3Bitrate);
    EXPECT_EQ(options.Mp3Stereo, before.Mp3Stereo);
    EXPECT_EQ(options.Mp3RateMode, before.Mp3RateMode);
    EXPECT_EQ(options.Jobs, before.Jobs);
    // Without -o the folders stay those of Defaults, below the program folder given to it.
    EXPECT_EQ(options.WavDir, "/prog/Wav/");
    EXPECT_EQ(options.Mp3Dir, "/prog/Mp3/");
    EXPECT_EQ(options.OutputMode, omSkip) << "a script is never asked";
}

TEST(ConvertArguments, EachOptionSetsWhatItSaysInEveryForm)
{
    struct Case {
        QStringList arguments;
        std::function<void(const ConvertSettings &, const ProgramOptions &)> check;
    };
    // Mp3Bitrate holds the position of the rate in the list used by the error test below, so 32 is
    // 0, 160 is 9, 192 is 10, 256 is 12 and 320 is 13. A constant bitrate also sets Mp3RateMode 0,
    // -V sets 1 and --abr sets 2. The modes map mono, stereo, joint and dual to 0 to 3. An -o
    // folder gains a trailing slash, and --next-to-source empties both folders.
    const Case cases[] = {
        {{"-b", "192"}, [](auto &, auto &o) { EXPECT_EQ(o.Mp3Bitrate, 10); EXPECT_EQ(o.Mp3RateMode, 0); }},
        {{"-b320"}, [](auto &, auto &o) { EXPECT_EQ(o.Mp3Bitrate, 13); }},
        {{"--bitrate=32"}, [](auto &, auto &o) { EXPECT_EQ(o.Mp3Bitrate, 0); }},
        {{"-V", "0"}, [](auto &, auto &o) { EXPECT_EQ(o.Mp3RateMode, 1); EXPECT_EQ(o.Mp3VbrQuality, 0); }},
        {{"-V9"}, [](auto &, auto &o) { EXPECT_EQ(o.Mp3VbrQuality, 9); }},
        {{"--abr", "160"}, [](auto &, auto &o) { EXPECT_EQ(o.Mp3RateMode, 2); EXPECT_EQ(o.Mp3Bitrate, 9); }},
        {{"-m", "mono"}, [](auto &, auto &o) { EXPECT_EQ(o.Mp3Stereo, 0); }},
        {{"--mode", "stereo"}, [](auto &, auto &o) { EXPECT_EQ(o.Mp3Stereo, 1); }},
        {{"-m", "joint"}, [](auto &, auto &o) { EXPECT_EQ(o.Mp3Stereo, 2); }},
        {{"--mode=dual"}, [](auto &, auto &o) { EXPECT_EQ(o.Mp3Stereo, 3); }},
        {{"-j", "0"}, [](auto &, auto &o) { EXPECT_EQ(o.Jobs, 0); }},
        {{"-j4"}, [](auto &, auto &o) { EXPECT_EQ(o.Jobs, 4); }},
        {{"--jobs=16"}, [](auto &, auto &o) { EXPECT_EQ(o.Jobs, 16); }},
        {{"-o", "/data/out"}, [](auto &, auto &o) { EXPECT_EQ(o.WavDir, "/data/out/"); EXPECT_EQ(o.Mp3Dir, "/data/out/"); }},
        {{"--output-dir=rel/"}, [](auto &, auto &o) { EXPECT_EQ(o.WavDir, "rel/"); }},
        {{"--next-to-source"}, [](auto &s, auto &o) { EXPECT_TRUE(s.nextToSource); EXPECT_EQ(o.WavDir, ""); EXPECT_EQ(o.Mp3Dir, ""); }},
        {{"--to", "wav"}, [](auto &s, auto &) { EXPECT_EQ(s.onlyDirection, dwMp3ToWav); }},
        {{"--to=mp3"}, [](auto &s, auto &) { EXPECT_EQ(s.onlyDirection, dwWavToMp3); }},
        {{"--overwrite", "replace"}, [](auto &, auto &o) { EXPECT_EQ(o.OutputMode, omOverwrite); }},
        {{"--overwrite=ask"}, [](auto &, auto &o) { EXPECT_EQ(o.OutputMode, omAskMe); }},
        {{"--progress"}, [](auto &s, auto &) { EXPECT_TRUE(s.forceProgress); }},
        {{"-q"}, [](auto &s, auto &) { EXPECT_TRUE(s.quiet); }},
        {{"-qj2"}, [](auto &s, auto &o) { EXPECT_TRUE(s.quiet); EXPECT_EQ(o.Jobs, 2); }},
        {{"-b", "128", "-b", "256"}, [](auto &, auto &o) { EXPECT_EQ(o.Mp3Bitrate, 12); }}, // the last one counts
    };
    for (const Case &c : cases) {
        // Each case sits between "--convert" and one input file, because a run with no input is a
        // usage error.
        const ConvertArguments parsed = parse(QStringList{"--convert"} + c.arguments + QStringList{"x.wav"});
        ASSERT_EQ(parsed.action, Action::Convert) << c.arguments.join(' ').toStdString() << ": " << parsed.error.toStdString();
        // Every case starts from fresh defaults, so no case sees what an earlier one set.
        ProgramOptions options = ProgramOptions::Defaults("/prog/");
        parsed.settings.ApplyTo(options);
        // The trace makes a failure inside the lambda name the arguments of its case.
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        c.check(parsed.settings, options);
    }
}

// After "--" even "-b.wav" is a file name, not the bitrate option.
TEST(ConvertArguments, NamesAfterTheEndOfTheOptionsAreFilesAndNotUtf8NamesKeepTheirBytes)
{
    // Writable arrays, because argv is an array of char pointers and string literals are const.
    char program[] = "kestrel", convert[] = "--convert", end[] = "--", dashed[] = "-b.wav", latin[] = "caf\xe9.mp3";
    char *argv[] = {program, convert, end, dashed, latin, nullptr};
    // argc is 5: the closing null is not counted.
    const ConvertArguments parsed = ConvertArguments::Parse(5, argv);
    ASSERT_EQ(parsed.action, Action::Convert) << parsed.error.toStdString();
    ASSERT_EQ(parsed.settings.inputs.size(), 2);
    EXPECT_EQ(parsed.settings.inputs[0], "-b.wav");
    // A byte that is not valid UTF-8 is held as an escape character, so 0xE9 shows up as 0xDCE9,
    // and the byte can still be recovered when the file is opened.
    EXPECT_EQ(parsed.settings.inputs[1], QString("caf") + QChar(0xDCE9) + ".mp3") << "the byte held as an escape";
}

// Help is chosen even when an option with an invalid value follows it, since 7 is not one of the
// rates.
TEST(ConvertArguments, HelpAndVersionWinOverEverythingElse)
{
    EXPECT_EQ(parse({"--convert", "-h"}).action, Action::Help);
    EXPECT_EQ(parse({"--convert", "--help", "-b", "7"}).action, Action::Help);
    EXPECT_EQ(parse({"--convert", "--version"}).action, Action::Version);
    EXPECT_TRUE(ConvertArguments::HelpText().startsWith("Usage: kestrel --convert [OPTIONS] FILE|FOLDER...\n"));
    EXPECT_EQ(ConvertArguments::VersionText(), "kestrel (Tonebridge) 3.6\n");
}

TEST(ConvertArguments, UsageErrorsSayWhatIsWrong)
{
    // The same rates, in the same order, give the Mp3Bitrate positions tested above.
    const QString rates = "32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320";
    struct Case {
        QStringList arguments;
        QString error;
    };
    // Each error names the option and its value as they were typed. A negative number after -V or
    // -j is read as that option's value, not as another option. An unknown option is named without
    // its dashes. The last case has no files at all.
    const Case cases[] = {
        {{"x.mp3", "-b", "100"}, "-b 100: the bitrate is one of " + rates + " (kbit/s)"},
        {{"x.mp3", "-b", "fast"}, "-b fast: the bitrate is one of " + rates + " (kbit/s)"},
        {{"x.mp3", "--abr", "1000"}, "--abr 1000: the bitrate is one of " + rates + " (kbit/s)"},
        {{"x.mp3", "-V", "10"}, "-V 10: the quality is 0 (best) to 9 (smallest)"},
        {{"x.mp3", "-V", "-1"}, "-V -1: the quality is 0 (best) to 9 (smallest)"},
        {{"x.mp3", "-b", "128", "-V", "2"}, "-b, -V and --abr exclude each other"},
        {{"x.mp3", "--abr", "128", "-V", "2"}, "-b, -V and --abr exclude each other"},
        {{"x.mp3", "-m", "quad"}, "-m quad: the mode is mono, stereo, joint or dual"},
        {{"x.mp3", "-j", "-2"}, "-j -2: the number of jobs is 0 (one per core) or more"},
        {{"x.mp3", "-j", "many"}, "-j many: the number of jobs is 0 (one per core) or more"},
        {{"x.mp3", "--to", "flac"}, "--to flac: convert to wav or to mp3"},
        {{"x.mp3", "--overwrite", "always"}, "--overwrite always: the policy is skip, replace or ask"},
        {{"x.mp3", "-o", ""}, "-o: the output folder is empty"},
        {{"x.mp3", "-o", "out", "--next-to-source"}, "-o and --next-to-source exclude each other"},
        {{"x.mp3", "-q", "--progress"}, "-q and --progress exclude each other"},
        {{"x.mp3", "-b"}, "Missing value after '-b'."},
        {{"x.mp3", "--loud"}, "Unknown option 'loud'."},
        {{}, "no file or folder to convert"},
    };
    for (const Case &c : cases) {
        const ConvertArguments parsed = parse(QStringList{"--convert"} + c.arguments);
        // Every case must be reported as a usage error with exactly this text.
        EXPECT_EQ(parsed.action, Action::UsageError) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.error, c.error) << c.arguments.join(' ').toStdString();
    }
}

} // namespace
