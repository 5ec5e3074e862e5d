#include "LibraryJobs.h"

#include "appstate/AppState.h"
#include "appstate/Equalizer.h"
#include "appstate/ProgramOptions.h"
#include "codecs/GogoTea.h"
#include "codecs/XaudioPlayer.h"
#include "convert/CodecJobs.h"

namespace tb::cli {

namespace {
// As many jobs as a direction can run at once.
constexpr int MostJobs = 64;
} // namespace

LibraryJobs::LibraryJobs(const ProgramOptions &options, const QString &libraryFolder)
    : options_(options), libraryFolder_(libraryFolder)
{
}

std::shared_ptr<Conversion> LibraryJobs::Make(int32_t doWhat)
{
    if (doWhat == dwWavToMp3) {
        auto encoder = std::make_unique<TGogoTea>(nullptr, libraryFolder_ + "encoder.so");
        encoder->SetEncodeType(_STEREO);
        // Conversions run at the normal priority, as the window's do.
        encoder->SetPriority(tpNormal);
        encoderWorkAreas_ = encoder->OwnsWorkArea();
        return MakeWavToMp3Job(std::move(encoder), options_, info_, wavInfo_, fileSystem_);
    }
    auto decoder = std::make_unique<TXaudioPlayer>(libraryFolder_ + "decoder.so");
    // Every conversion decoder shapes its files with the options' equalizer, as the window's do;
    // this is also the first command, which loads the library.
    EqualizerOf<TXaudioPlayer> equalizer(*decoder);
    ApplyEqualizer(options_.IsNormalizing, options_.VolLevel, nullptr, &equalizer);
    return MakeMp3ToWavJob(std::move(decoder), options_, info_, musicInfo_);
}

int LibraryJobs::MostAtOnce(int32_t doWhat) const
{
    // An encoder library without work areas of its own encodes one file at a time.
    return doWhat == dwWavToMp3 && !encoderWorkAreas_ ? 1 : MostJobs;
}

} // namespace tb::cli
