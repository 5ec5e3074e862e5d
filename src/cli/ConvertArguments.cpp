/*
 * Turns the converter's command line into ConvertArguments, which hold an action (help, version,
 * usage error or convert) and, for a conversion, ConvertSettings. Parse hands the words to
 * QCommandLineParser with the options below and lets help and version win once parsing succeeds.
 * It leaves the rest to Check, which validates each option in turn and stops at the first failure
 * with a message. ApplyTo later lays the settings over the options read from the file, so only
 * what the command line named changes, apart from the overwrite policy, which is always copied.
 */
#include "ConvertArguments.h"

#include "appstate/AppState.h"
#include "convert/WavToMp3.h"
#include "platform/FileSystem.h"
#include "platform/PathBytes.h"

#include <QCommandLineParser>
#include <cstring>

namespace tb::cli {

namespace {
// Bitrate indices 0 to 13 are tried against WavToMp3Conversion::BitRateFor, both to find an index
// and to list the choices in error messages.
constexpr int BitrateCount = 14;
// A mode's position in this list is the Mp3Stereo value it sets, so "joint" gives 2; the order
// must stay as it is.
const char *const ChannelModes[] = {"mono", "stereo", "joint", "dual"}; // Mp3Stereo 0 .. 3

QString bitrateList()
{
    QStringList rates;
    for (int i = 0; i < BitrateCount; ++i)
        rates << QString::number(WavToMp3Conversion::BitRateFor(i));
    return rates.join(", ");
}

std::optional<int> wholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // Any text QString::toInt rejects, such as "abc" or "1.5", gives no number.
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The index of a bitrate in kbit/s in the bitrate list.
std::optional<int32_t> bitrateIndexOf(const QString &text)
{
    // Compares numbers, not text: "-b 192" matches the index whose rate is 192, and a rate outside
    // the table gives nothing.
    if (const std::optional<int> kbps = wholeNumber(text))
        for (int i = 0; i < BitrateCount; ++i)
            if (WavToMp3Conversion::BitRateFor(i) == *kbps)
                return i;
    return std::nullopt;
}

// Descriptions are empty because HelpText supplies the help; a third argument names the value an
// option takes, and options without one are flags.
const QCommandLineOption OptTo{"to", "", "wav|mp3"};
const QCommandLineOption OptOutput{{"o", "output-dir"}, "", "DIR"};
const QCommandLineOption OptNextToSource{"next-to-source", ""};
const QCommandLineOption OptBitrate{{"b", "bitrate"}, "", "KBPS"};
const QCommandLineOption OptVbr{"V", "", "N"};
const QCommandLineOption OptAbr{"abr", "", "KBPS"};
const QCommandLineOption OptMode{{"m", "mode"}, "", "MODE"};
const QCommandLineOption OptJobs{{"j", "jobs"}, "", "N"};
const QCommandLineOption OptOverwrite{"overwrite", "", "POLICY"};
const QCommandLineOption OptProgress{"progress", ""};
const QCommandLineOption OptQuiet{{"q", "quiet"}, ""};
const QCommandLineOption OptHelp{{"h", "help"}, ""};
const QCommandLineOption OptVersion{"version", ""};
const QCommandLineOption OptConvert{"convert", ""};
} // namespace

void ConvertSettings::ApplyTo(ProgramOptions &options) const
{
    constexpr int32_t Constant = 0, Variable = 1, Average = 2;
    // Check lets at most one of -b, -V and --abr through, so at most one of these three blocks
    // sets the rate mode.
    if (bitrateIndex) {
        options.Mp3RateMode = Constant;
        options.Mp3Bitrate = *bitrateIndex;
    }
    if (vbrQuality) {
        options.Mp3RateMode = Variable;
        options.Mp3VbrQuality = *vbrQuality;
    }
    if (abrIndex) {
        options.Mp3RateMode = Average;
        // The average rate reuses Mp3Bitrate as its index, the same field a constant rate uses.
        options.Mp3Bitrate = *abrIndex;
    }
    if (channelMode)
        options.Mp3Stereo = *channelMode;
    if (jobs)
        options.Jobs = *jobs;
    // Both directions write into the one folder, which Check already gave a trailing slash.
    if (!outputFolder.isEmpty())
        options.WavDir = options.Mp3Dir = outputFolder;
    // Outputs beside their sources: the directions have no folder of their own.
    if (nextToSource)
        options.WavDir = options.Mp3Dir = QString();
    // Copied even when --overwrite was not given, so the settings' default policy replaces
    // whatever policy the file held.
    options.OutputMode = overwrite;
}

bool ConvertArguments::IsConvertCommand(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        // Words after "--" are inputs, so a file named "--convert" placed after it does not switch
        // the mode; "--convert" counts only as a whole word.
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "--convert") == 0)
            return true;
    }
    return false;
}

ConvertArguments ConvertArguments::Parse(int argc, char **argv)
{
    QStringList arguments;
    // argv[0] is skipped; each word is decoded the way paths are, with pathFromBytes.
    for (int i = 1; i < argc; ++i)
        arguments << pathFromBytes(argv[i]);
    return Parse(arguments);
}

ConvertArguments ConvertArguments::Parse(const QStringList &arguments)
{
    ConvertArguments parsed;
    QCommandLineParser parser;
    // A single dash followed by several letters is read as several short options, not as one long
    // option.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.addOptions({OptTo, OptOutput, OptNextToSource, OptBitrate, OptVbr, OptAbr, OptMode, OptJobs, OptOverwrite,
                       OptProgress, OptQuiet, OptHelp, OptVersion, OptConvert});
    // The parser takes the program's name first.
    if (!parser.parse(QStringList{QStringLiteral("kestrel")} + arguments)) {
        // An unknown option or a missing value ends here with the parser's own message.
        parsed.error = parser.errorText();
        return parsed;
    }
    // Help and version are looked at before Check, so "--help" answers even beside options Check
    // would refuse.
    if (parser.isSet(OptHelp)) {
        parsed.action = Action::Help;
        return parsed;
    }
    if (parser.isSet(OptVersion)) {
        parsed.action = Action::Version;
        return parsed;
    }
    parsed.Check(parser);
    return parsed;
}

void ConvertArguments::Check(const QCommandLineParser &parser)
{
    // Records the message and the usage-error action; each check returns through it, so only the
    // first problem is reported.
    auto fail = [this](const QString &text) {
        error = text;
        action = Action::UsageError;
    };
    ConvertSettings &s = settings;
    if (parser.isSet(OptTo)) {
        const QString to = parser.value(OptTo);
        if (to == QLatin1String("wav"))
            s.onlyDirection = dwMp3ToWav;
        else if (to == QLatin1String("mp3"))
            s.onlyDirection = dwWavToMp3;
        else
            return fail(QStringLiteral("--to %1: convert to wav or to mp3").arg(to));
    }
    if (parser.isSet(OptOutput)) {
        const QString folder = parser.value(OptOutput);
        if (folder.isEmpty())
            return fail(QStringLiteral("-o: the output folder is empty"));
        // Kept with a trailing slash, so ApplyTo can hand it to both direction folders as it is.
        s.outputFolder = withTrailingSlash(folder);
    }
    s.nextToSource = parser.isSet(OptNextToSource);
    if (s.nextToSource && parser.isSet(OptOutput))
        return fail(QStringLiteral("-o and --next-to-source exclude each other"));

    // The clash is checked before any value is parsed, so "-b 7 -V 2" reports the exclusion, not
    // the bad bitrate.
    const int rateOptions = int(parser.isSet(OptBitrate)) + int(parser.isSet(OptVbr)) + int(parser.isSet(OptAbr));
    if (rateOptions > 1)
        return fail(QStringLiteral("-b, -V and --abr exclude each other"));
    if (parser.isSet(OptBitrate)) {
        s.bitrateIndex = bitrateIndexOf(parser.value(OptBitrate));
        if (!s.bitrateIndex)
            return fail(QStringLiteral("-b %1: the bitrate is one of %2 (kbit/s)").arg(parser.value(OptBitrate), bitrateList()));
    }
    if (parser.isSet(OptAbr)) {
        s.abrIndex = bitrateIndexOf(parser.value(OptAbr));
        if (!s.abrIndex)
            return fail(QStringLiteral("--abr %1: the bitrate is one of %2 (kbit/s)").arg(parser.value(OptAbr), bitrateList()));
    }
    if (parser.isSet(OptVbr)) {
        const std::optional<int> quality = wholeNumber(parser.value(OptVbr));
        // The range is 0 to 9 inclusive; "-V 10" and "-V -1" both fail.
        if (!quality || *quality < 0 || *quality > 9)
            return fail(QStringLiteral("-V %1: the quality is 0 (best) to 9 (smallest)").arg(parser.value(OptVbr)));
        s.vbrQuality = *quality;
    }
    if (parser.isSet(OptMode)) {
        const QString mode = parser.value(OptMode);
        // Exact, case-sensitive match: "Joint" is refused.
        for (int32_t i = 0; i < int32_t(std::size(ChannelModes)); ++i)
            if (mode == QLatin1String(ChannelModes[i]))
                s.channelMode = i;
        if (!s.channelMode)
            return fail(QStringLiteral("-m %1: the mode is mono, stereo, joint or dual").arg(mode));
    }
    if (parser.isSet(OptJobs)) {
        const std::optional<int> jobs = wholeNumber(parser.value(OptJobs));
        // 0 is allowed and means one job per processor core.
        if (!jobs || *jobs < 0)
            return fail(QStringLiteral("-j %1: the number of jobs is 0 (one per core) or more").arg(parser.value(OptJobs)));
        s.jobs = *jobs;
    }
    if (parser.isSet(OptOverwrite)) {
        const QString policy = parser.value(OptOverwrite);
        // Spelled in full and case-sensitive; an abbreviation such as "rep" is refused.
        if (policy == QLatin1String("skip"))
            s.overwrite = omSkip;
        else if (policy == QLatin1String("replace"))
            s.overwrite = omOverwrite;
        else if (policy == QLatin1String("ask"))
            s.overwrite = omAskMe;
        else
            return fail(QStringLiteral("--overwrite %1: the policy is skip, replace or ask").arg(policy));
    }
    s.forceProgress = parser.isSet(OptProgress);
    s.quiet = parser.isSet(OptQuiet);
    if (s.forceProgress && s.quiet)
        return fail(QStringLiteral("-q and --progress exclude each other"));
    // Inputs are checked last, so an option error is reported before a missing input.
    s.inputs = parser.positionalArguments();
    if (s.inputs.isEmpty())
        return fail(QStringLiteral("no file or folder to convert"));
    // Reached only when every check passed; any failure returned earlier with the usage-error
    // action.
    action = Action::Convert;
}

// TB_VERSION is joined to the literal at compile time, so the build must define it as a string
// literal.
QString ConvertArguments::VersionText() { return QStringLiteral("kestrel (Tonebridge) " TB_VERSION "\n"); }

QString ConvertArguments::HelpText()
{
    // The bitrate and mode lists here are written out by hand, while usage errors build theirs
    // from the bitrate table and ChannelModes.
    return QStringLiteral(
        "Usage: kestrel --convert [OPTIONS] FILE|FOLDER...\n"
               "\n"
               "Converts MPEG audio files (.mp3, .mp2, .mp1) to WAV and WAV files to MP3, without a\n"
               "window: the same conversions as Tonebridge's window, from a terminal, a script or a\n"
               "machine without a display. Folders are searched recursively. What the options below\n"
               "leave open comes from the program's options file (kestrel.ini), which is read, never\n"
               "written.\n"
               "\n"
               "Options:\n"
               "  --to wav|mp3          convert only MPEG audio to WAV, or only WAV to MP3; files of\n"
               "                        the other kind are skipped\n"
               "  -o, --output-dir DIR  write the outputs into DIR (made when missing); by default\n"
               "                        into the folders of the options file (WavDir, Mp3Dir)\n"
               "  --next-to-source      write each output into the folder of its source\n"
               "  -b, --bitrate KBPS    MP3 at a constant bitrate; KBPS is one of 32, 40, 48, 56, 64,\n"
               "                        80, 96, 112, 128, 160, 192, 224, 256 or 320\n"
               "  -V N                  MP3 at a variable bitrate of quality N, 0 (best) to 9\n"
               "                        (smallest); 2 is about 190 kbit/s\n"
               "  --abr KBPS            MP3 at an average bitrate of KBPS (one of the bitrates above)\n"
               "  -m, --mode MODE       MP3 channel mode: mono, stereo, joint or dual\n"
               "  -j, --jobs N          convert N files at once; 0 = one per processor core; fewer\n"
               "                        files share the free cores\n"
               "  --overwrite POLICY    when an output exists: skip it (the default), replace it, or\n"
               "                        ask (y yes, n no, a abort, Y yes to all, N no to all); without\n"
               "                        a terminal to ask on, ask skips\n"
               "  --progress            show the progress also when standard error is not a terminal\n"
               "  -q, --quiet           print nothing but errors\n"
               "  -h, --help            show this help\n"
               "  --version             show the version\n"
               "\n"
               "Messages go to standard error; a file that fails is reported as \"FILE: reason\".\n"
               "Exit status: 0 when every file was converted or skipped because its output existed,\n"
               "1 when a file failed, 2 on a usage error or when nothing was found to convert, 130\n"
               "when interrupted (Ctrl-C, SIGTERM), which leaves no partial output behind.\n"
               "\n"
               "Examples:\n"
               "  kestrel --convert song.mp3\n"
               "  kestrel --convert -o ~/Music/wav ~/Music/mp3\n"
               "  kestrel --convert --to mp3 -V 2 --next-to-source ~/Recordings\n"
               "  kestrel --convert -b 192 -m joint --overwrite replace take1.wav take2.wav\n"
               "  find . -name '*.wav' | parallel -S 4/alpha,4/beta,: --trc {.}.mp3 \\\n"
               "      kestrel --convert -q -j1 --next-to-source {}\n"
               "\n"
               "See kestrel(1) for more.\n");
}

} // namespace tb::cli
