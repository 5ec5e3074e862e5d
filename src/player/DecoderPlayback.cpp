/*
 * Drives the playback decoder through DecoderPort and turns its notifications into listener calls.
 * Start and Stop raise news_, so notifications are dropped while it reports stale. Most
 * notifications also need the listener to be playing this engine. An error sets errorCheckTag_ to
 * a mark of news_; if the Pong with that tag arrives without an end-of-input state, the file
 * counts as ended. FileEnded probes the file through musicInfo_, so the listener learns whether to
 * keep it in the queue.
 */
#include "DecoderPlayback.h"

#include "EngineCalls.h"
#include "appstate/EventLink.h"
#include "audioinfo/AudioInfo.h"
#include "codecs/XaudioPlayer.h"

namespace tb {

DecoderPlayback::DecoderPlayback(DecoderPort &decoder, TAudioInfo &musicInfo)
    : decoder_(decoder), musicInfo_(musicInfo), news_(decoder)
{
}

void DecoderPlayback::Start(const QString &path, const StepGuard::Step &, StartCause cause)
{
    path_ = path;
    // A check pending from the previous file must not end the new one.
    errorCheckTag_ = 0;
    news_.Raise();
    // After the end of a file the next one's failures are the user's to hear of; elsewhere the
    // player plays on without a sound.
    if (cause == StartCause::FileEnded) {
        decoder_.InputOpen(path);
        decoder_.Play();
    } else {
        Ignoring([&] { decoder_.InputOpen(path); });
        Ignoring([&] { decoder_.Play(); });
    }
}

void DecoderPlayback::Switch(const QString &path, const StepGuard::Step &step)
{
    // Failures while closing the old file are passed over so the next file still starts; Start
    // then runs with the Switch cause, so its failures are ignored too.
    Ignoring([&] { decoder_.Stop(); });
    Ignoring([&] { decoder_.OutputClose(); });
    Ignoring([&] { decoder_.InputClose(); });
    Start(path, step, StartCause::Switch);
}

void DecoderPlayback::Pause()
{
    Ignoring([&] { decoder_.Pause(); });
}

void DecoderPlayback::Resume()
{
    Ignoring([&] { decoder_.Play(); });
}

void DecoderPlayback::Stop(std::exception_ptr &firstFailure)
{
    // All three closing calls run even after one fails; the first failure goes back through
    // firstFailure for the caller.
    Keeping(firstFailure, [&] { decoder_.Stop(); });
    Keeping(firstFailure, [&] { decoder_.OutputClose(); });
    Keeping(firstFailure, [&] { decoder_.InputClose(); });
    // What the decoder reported before it stopped is not shown on the idle window.
    errorCheckTag_ = 0;
    news_.Raise();
}

// Unlike the other calls, a failure of InputSeek reaches the caller.
void DecoderPlayback::Seek(int value, int maxValue) { decoder_.InputSeek(value, maxValue); }

void DecoderPlayback::mp3PlayerNotifyPlayerState(int32_t State)
{
    // Only the end-of-input state matters, and only while the listener plays this engine and no
    // fence is up.
    if (State != StateEndOfInput || !listener_->Plays(*this) || news_.Stale())
        return;
    FileEnded();
}

void DecoderPlayback::mp3PlayerNotifyError()
{
    // A nonzero errorCheckTag_ means a check is already pending, so a second error does not start
    // another.
    if (!listener_->Plays(*this) || news_.Stale() || errorCheckTag_ != 0)
        return;
    // A failure in the middle of a file is followed by its end; one at the start is not. The Pong
    // tells which: when it comes without the end, the file is over.
    errorCheckTag_ = news_.Mark();
}

void DecoderPlayback::mp3PlayerNotifyPong(uint32_t Tag)
{
    // fenced tells whether this Pong arrived while the fence was up; when the Pong lifts it, this
    // Pong is spent on the fence and is not taken as the error check.
    const bool fenced = news_.Stale();
    news_.Pong(Tag);
    if (fenced && !news_.Stale())
        return;
    if (errorCheckTag_ != 0 && Tag == errorCheckTag_) {
        errorCheckTag_ = 0;
        // When the tag matches but the listener plays another engine or a fence is up, the check
        // is dropped without ending the file.
        if (listener_->Plays(*this) && !news_.Stale())
            FileEnded();
    }
}

void DecoderPlayback::FileEnded()
{
    errorCheckTag_ = 0;
    // kept stays false when probing throws or the frame header is invalid or has a zero bitrate or
    // frame length; the listener is then told to drop the file.
    bool kept = false;
    try {
        musicInfo_.LoadFromFile(path_);
        const TMpegFrameHdr &hdr = musicInfo_.FrameHdr;
        kept = hdr.Valid && hdr.BitrateBps() > 0 && hdr.FrameLength > 0;
    } catch (const std::exception &) {
    }
    listener_->FileEnded(kept);
}

void DecoderPlayback::mp3PlayerNotifyStreamDuration(uint32_t Duration)
{
    // The duration is reported in seconds; 215 becomes 215000 ms.
    if (!news_.Stale())
        listener_->DurationKnown(int64_t(Duration) * 1000);
}

void DecoderPlayback::mp3PlayerNotifyInputTimecode(uint8_t Hours, uint8_t Minutes, uint8_t Seconds, uint8_t Fractions)
{
    if (!news_.Stale())
        listener_->TimeReached(((int64_t(Hours) * 60 + Minutes) * 60 + Seconds) * 1000 + Fractions * 10);
}

void DecoderPlayback::mp3PlayerNotifyInputPosition(uint32_t Offset, uint32_t Range)
{
    if (!news_.Stale())
        listener_->PositionReached(Offset, Range);
}

void ConnectPlayerEvents(EventLink &link, TXaudioPlayer &player, DecoderPlayback &engine)
{
    // The notifications are bound straight to the engine, without an ErrorReport::run wrapper.
    link.bind(player.OnNotifyPlayerState, [&engine](TXaudioPlayer *, int32_t state) { engine.mp3PlayerNotifyPlayerState(state); });
    link.bind(player.OnNotifyInputPosition,
              [&engine](TXaudioPlayer *, uint32_t offset, uint32_t range) { engine.mp3PlayerNotifyInputPosition(offset, range); });
    link.bind(player.OnNotifyStreamDuration,
              [&engine](TXaudioPlayer *, uint32_t duration) { engine.mp3PlayerNotifyStreamDuration(duration); });
    link.bind(player.OnNotifyInputTimecode, [&engine](TXaudioPlayer *, uint8_t h, uint8_t m, uint8_t s, uint8_t f) {
        engine.mp3PlayerNotifyInputTimecode(h, m, s, f);
    });
    link.bind(player.OnNotifyError, [&engine](TXaudioPlayer *, uint8_t, int16_t, const QString &) { engine.mp3PlayerNotifyError(); });
    link.bind(player.OnNotifyPong, [&engine](TXaudioPlayer *, uint32_t tag) { engine.mp3PlayerNotifyPong(tag); });
}

} // namespace tb
