#include "Mp3ToWav.h"

#include "audioinfo/AudioInfo.h"
#include "audioinfo/Describe.h"
#include "platform/Exception.h"
#include "platform/PathBytes.h"

#include <tonebridge/xaudio.h>

#include <sys/stat.h>

namespace tb {

Mp3ToWavConversion::Mp3ToWavConversion(const ProgramOptions &options, DecoderPort &decoder, InfoView &info,
                                       TAudioInfo &musicInfo)
    : options_(options), decoder_(decoder), info_(info), musicInfo_(musicInfo), news_(decoder)
{
}

QString Mp3ToWavConversion::StatusPrefix() const { return PrefixConvertingToWav; }

QString Mp3ToWavConversion::EndMessage() const
{
    return QStringLiteral("All checked MP3 files have been converted to WAV files!");
}

bool Mp3ToWavConversion::Converting() const
{
    return reporter_ && reporter_->Runs(*this) && !news_.Stale();
}

int64_t Mp3ToWavConversion::AudioLengthMs(const QString &path)
{
    // From the first frame's bitrate and the bytes behind it: exact for constant bitrates, close
    // enough for the others to weigh the file in the progress of a batch.
    try {
        musicInfo_.LoadFromFile(path);
        const TMpegFrameHdr &hdr = musicInfo_.FrameHdr;
        struct stat info {};
        if (!hdr.Valid || hdr.BitrateBps() <= 0 || ::stat(pathToBytes(path).constData(), &info) != 0)
            return 0;
        const int64_t audioBytes = int64_t(info.st_size) - std::max(0, musicInfo_.FirstFrame);
        return audioBytes > 0 ? audioBytes * 8000 / hdr.BitrateBps() : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

void Mp3ToWavConversion::Display(const QString &path) { DescribeMpegFile(info_, musicInfo_, path); }

bool Mp3ToWavConversion::StartFile(const QString &source, const QString &destination, bool firstOfBatch, int)
{
    source_ = source;
    destination_ = destination;
    startFailure_.clear();
    try {
        if (firstOfBatch)
            decoder_.SetOutputModule(0);
        decoder_.OutputOpen(QStringLiteral("wav:") + destination);
        decoder_.InputOpen(source);
        decoder_.Play();
        return true;
    } catch (const Exception &error) {
        startFailure_ = error.message();
    } catch (const std::exception &error) {
        startFailure_ = QString::fromUtf8(error.what());
    }
    return false;
}

QString Mp3ToWavConversion::ReasonOf(const QString &message) const
{
    QString reason = message;
    for (const QString &path : {source_, destination_})
        if (!path.isEmpty())
            reason.replace(QStringLiteral(" \"") + path + QStringLiteral("\""), QString());
    return reason;
}

void Mp3ToWavConversion::EndBatch()
{
    // The batch ends whatever the decoder says now; the window must return to idle.
    try {
        decoder_.Stop();
        decoder_.OutputClose();
        decoder_.InputClose();
    } catch (const std::exception &) {
    }
}

void Mp3ToWavConversion::HoldForQuestion() { decoder_.Pause(); }

void Mp3ToWavConversion::ContinueAfterQuestion() { decoder_.Play(); }

void Mp3ToWavConversion::StopAfterQuestion()
{
    decoder_.Stop();
    decoder_.OutputClose();
    decoder_.InputClose();
    // The decoder may have completed the file and given it its name just before it took the
    // stop; its end of input comes before the answer to this mark and counts the file as
    // converted. A decoder that does not answer (stuck in the system) leaves it not done.
    news_.AwaitAnswer(news_.Mark(), std::chrono::seconds(5));
}

void Mp3ToWavConversion::DecoderNotifyPlayerState(int32_t playerState)
{
    if (!Converting() || playerState != XA_PLAYER_STATE_EOF)
        return;
    reporter_->FileFinished(*this);
}

void Mp3ToWavConversion::DecoderNotifyInputTimecode(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t)
{
    if (Shown())
        info_.setCurrentTime(ClockText(hours, minutes, seconds));
}

void Mp3ToWavConversion::DecoderNotifyStreamDuration(uint32_t duration)
{
    if (Shown())
        info_.setDurationTime(SecondsClockText(duration));
}

void Mp3ToWavConversion::DecoderNotifyInputPosition(uint32_t offset, uint32_t range)
{
    if (Converting() && range > 0)
        reporter_->FileProgress(*this, double(offset) / double(range));
}

void Mp3ToWavConversion::DecoderNotifyError(const QString &message)
{
    if (!Converting())
        return;
    // The decoder may still report on the failed file (an end of input after a damaged frame,
    // refusals of the commands that followed); the fence marks where that news ends, and the next
    // file's commands go after it.
    news_.Raise();
    reporter_->FileFailed(*this, ReasonOf(message));
}

void Mp3ToWavConversion::DecoderNotifyPong(uint32_t tag) { news_.Pong(tag); }

} // namespace tb
