// Conversion jobs on codec instances of their own: each job owns its decoder or encoder, the
// port the conversion drives it through and the link of its notifications. The application core
// makes the extra jobs of a batch with these; the command line makes all of its jobs with them.
#pragma once

#include "Conversion.h"

#include <memory>

namespace tb {

class FileSystem;
class InfoView;
class TAudioInfo;
class TGogoTea;
class TMMWave;
class TXaudioPlayer;
struct ProgramOptions;

// An MPEG-to-WAV job on the decoder, which it keeps (null when there is none).
std::shared_ptr<Conversion> MakeMp3ToWavJob(std::unique_ptr<TXaudioPlayer> decoder, const ProgramOptions &options,
                                            InfoView &info, TAudioInfo &musicInfo);
// A WAV-to-MP3 job on the encoder, which it keeps (null when there is none). wavInfo probes the
// WAV files; every job of a batch may share it.
std::shared_ptr<Conversion> MakeWavToMp3Job(std::unique_ptr<TGogoTea> encoder, const ProgramOptions &options,
                                            InfoView &info, TMMWave &wavInfo, FileSystem &fileSystem);

} // namespace tb
