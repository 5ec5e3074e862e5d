// The arguments of `kestrel --convert [OPTIONS] FILE|FOLDER...`: what to convert and how. They
// are read from the program's arguments as bytes, so file names that are not UTF-8 stay the
// file system's bytes (see platform/PathBytes.h). Options the command line leaves out come from
// the options file.
#pragma once

#include "appstate/ProgramOptions.h"
#include "convert/BatchRun.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

class QCommandLineParser;

namespace tb::cli {

struct ConvertSettings {
    QStringList inputs;                     // files and folders, as named
    std::optional<int32_t> onlyDirection;   // --to: dwMp3ToWav or dwWavToMp3
    QString outputFolder;                   // -o, ending in "/"; empty: the options file's folders
    bool nextToSource = false;
    std::optional<int32_t> bitrateIndex;    // -b: constant bitrate, index into the bitrate list
    std::optional<int32_t> vbrQuality;      // -V
    std::optional<int32_t> abrIndex;        // --abr: average bitrate, index into the bitrate list
    std::optional<int32_t> channelMode;     // -m, as Mp3Stereo
    std::optional<int32_t> jobs;            // -j
    int overwrite = omSkip;                 // --overwrite, as OutputMode
    bool forceProgress = false;
    bool quiet = false;

    // The options file's values with what the command line sets instead.
    void ApplyTo(ProgramOptions &options) const;
};

class ConvertArguments {
public:
    enum class Action { Convert, Help, Version, UsageError };

    // Whether the program is started as the command-line converter: "--convert" among its
    // arguments (before a "--").
    static bool IsConvertCommand(int argc, char **argv);
    // Reads every argument after the program name.
    static ConvertArguments Parse(int argc, char **argv);
    static ConvertArguments Parse(const QStringList &arguments);

    static QString HelpText();
    static QString VersionText();

    Action action = Action::UsageError;
    ConvertSettings settings;
    QString error; // for UsageError: what is wrong, without the program's name

private:
    void Check(const QCommandLineParser &parser);
};

} // namespace tb::cli
