// The playback decoder (mp3Player) as a playback engine. It reports by itself: its notifications
// give the clocks, the slider and the end of a file. Its quirks: news about an earlier file may
// still arrive after a new one starts (a Ping/Pong fence drops it), a failure in the middle of a
// file is followed by the file's end while one at the start is not (a Pong tells which), and the
// failures of a new file's start after the end of the previous one, and of Stop, reach the user.
#pragma once

#include "PlaybackEngine.h"
#include "codecs/DecoderPort.h"

namespace tb {

class EventLink;
class TAudioInfo;
class TXaudioPlayer;

class DecoderPlayback : public PlaybackEngine {
public:
    // The playback decoder runs at priority 3, above the conversion decoder.
    static constexpr uint32_t PlaybackPriority = 3;
    static constexpr int32_t StateEndOfInput = 3;

    // musicInfo probes a file at its end to tell whether it stays in the queue.
    DecoderPlayback(DecoderPort &decoder, TAudioInfo &musicInfo);

    void Attach(PlaybackListener &listener) override { listener_ = &listener; }
    void Start(const QString &path, const StepGuard::Step &step, StartCause cause) override;
    void Switch(const QString &path, const StepGuard::Step &step) override;
    void Pause() override;
    void Resume() override;
    void Stop(std::exception_ptr &firstFailure) override;
    void Seek(int value, int maxValue) override;

    // The decoder's notifications.
    void mp3PlayerNotifyPlayerState(int32_t State);
    void mp3PlayerNotifyInputPosition(uint32_t Offset, uint32_t Range);
    void mp3PlayerNotifyStreamDuration(uint32_t Duration);
    void mp3PlayerNotifyInputTimecode(uint8_t Hours, uint8_t Minutes, uint8_t Seconds, uint8_t Fractions);
    // The decoder could not open, decode or play the input; nothing more comes from that file.
    void mp3PlayerNotifyError();
    void mp3PlayerNotifyPong(uint32_t Tag);

private:
    void FileEnded();

    DecoderPort &decoder_;
    TAudioInfo &musicInfo_;
    PlaybackListener *listener_ = nullptr;
    DecoderNewsFence news_;
    QString path_; // of the file playing
    // After a decoder error, the Pong that tells whether the file's end followed it.
    uint32_t errorCheckTag_ = 0;
};

// Routes mp3Player's notifications to the engine for as long as the link lives.
void ConnectPlayerEvents(EventLink &link, TXaudioPlayer &player, DecoderPlayback &engine);

} // namespace tb
