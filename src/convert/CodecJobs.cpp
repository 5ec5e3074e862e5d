/*
 * Packs a codec instance, the port that drives it, the conversion on that port and its event link
 * into one heap object. The caller gets back a shared_ptr that points at the conversion but owns
 * the whole bundle, so the codec lives as long as the Conversion is held. A null codec yields a
 * null job, which JobPool::Job takes to mean that no job can be made.
 */
#include "CodecJobs.h"

#include "CodecEvents.h"
#include "Mp3ToWav.h"
#include "WavToMp3.h"
#include "appstate/EventLink.h"
#include "codecs/DecoderPort.h"
#include "codecs/EncoderPort.h"
#include "codecs/GogoTea.h"
#include "codecs/XaudioPlayer.h"

namespace tb {

namespace {
struct DecoderJob {
    // Members are built in the order they are declared, so the decoder exists before the port
    // takes a reference to it.
    DecoderJob(std::unique_ptr<TXaudioPlayer> made, const ProgramOptions &options, InfoView &info, TAudioInfo &musicInfo)
        : decoder(std::move(made)), port(*decoder), conversion(options, port, info, musicInfo)
    {
        ConnectDecoderEvents(events, *decoder, conversion);
    }
    std::unique_ptr<TXaudioPlayer> decoder;
    XaudioDecoderPort port;
    Mp3ToWavConversion conversion;
    // Being declared last, the link is destroyed first and unbinds the callbacks before the
    // conversion and the codec they refer to are destroyed.
    EventLink events; // last: unbinds first
};

struct EncoderJob {
    EncoderJob(std::unique_ptr<TGogoTea> made, const ProgramOptions &options, InfoView &info, TMMWave &wavInfo,
               FileSystem &fileSystem)
        : encoder(std::move(made)), port(*encoder), conversion(options, port, info, wavInfo, fileSystem)
    {
        ConnectEncoderEvents(events, *encoder, conversion);
    }
    std::unique_ptr<TGogoTea> encoder;
    GogoEncoderPort port;
    WavToMp3Conversion conversion;
    EventLink events; // last: unbinds first
};
} // namespace

std::shared_ptr<Conversion> MakeMp3ToWavJob(std::unique_ptr<TXaudioPlayer> decoder, const ProgramOptions &options,
                                            InfoView &info, TAudioInfo &musicInfo)
{
    if (!decoder)
        return nullptr;
    auto job = std::make_shared<DecoderJob>(std::move(decoder), options, info, musicInfo);
    // The aliasing constructor shares ownership of the DecoderJob while pointing at its
    // conversion; the last release destroys the whole job.
    return std::shared_ptr<Conversion>(job, &job->conversion);
}

std::shared_ptr<Conversion> MakeWavToMp3Job(std::unique_ptr<TGogoTea> encoder, const ProgramOptions &options,
                                            InfoView &info, TMMWave &wavInfo, FileSystem &fileSystem)
{
    if (!encoder)
        return nullptr;
    auto job = std::make_shared<EncoderJob>(std::move(encoder), options, info, wavInfo, fileSystem);
    return std::shared_ptr<Conversion>(job, &job->conversion);
}

} // namespace tb
