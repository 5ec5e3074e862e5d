/*
 * Adapts TXaudioPlayer to the decoder engine interface by forwarding each call unchanged, and
 * wires the player's notifications to the PlaybackController. Every notification runs its
 * controller method inside ErrorReport::run. The lambdas capture the controller by reference, so
 * it must outlive the bindings that the link holds.
 */
#include "DecoderEngineAdapter.h"

#include "PlaybackController.h"
#include "appstate/EventLink.h"
#include "codecs/XaudioPlayer.h"
#include "platform/ErrorReport.h"

namespace tb {

XaudioDecoderEngine::XaudioDecoderEngine(TXaudioPlayer &player) : player_(player)
{
    // The priority is set once at construction, before any input is opened.
    player_.SetPriority(PlaybackPriority);
}

void XaudioDecoderEngine::InputOpen(const QString &path) { player_.InputOpen(path); }
void XaudioDecoderEngine::Play() { player_.Play(); }
void XaudioDecoderEngine::Pause() { player_.Pause(); }
void XaudioDecoderEngine::Stop() { player_.Stop(); }
void XaudioDecoderEngine::OutputClose() { player_.OutputClose(); }
void XaudioDecoderEngine::InputClose() { player_.InputClose(); }
void XaudioDecoderEngine::InputSeek(int offset, int range) { player_.InputSeek(offset, range); }
// The player takes the tag as an int; OnNotifyPong hands it back as a uint32_t.
void XaudioDecoderEngine::Ping(uint32_t tag) { player_.Ping(static_cast<int>(tag)); }

void ConnectPlayerEvents(EventLink &link, TXaudioPlayer &player, PlaybackController &controller)
{
    link.bind(player.OnNotifyPlayerState, [&controller](TXaudioPlayer *, int32_t state) {
        ErrorReport::run([&] { controller.mp3PlayerNotifyPlayerState(state); });
    });
    link.bind(player.OnNotifyInputPosition, [&controller](TXaudioPlayer *, uint32_t offset, uint32_t range) {
        ErrorReport::run([&] { controller.mp3PlayerNotifyInputPosition(offset, range); });
    });
    link.bind(player.OnNotifyStreamDuration, [&controller](TXaudioPlayer *, uint32_t duration) {
        ErrorReport::run([&] { controller.mp3PlayerNotifyStreamDuration(duration); });
    });
    link.bind(player.OnNotifyInputTimecode, [&controller](TXaudioPlayer *, uint8_t h, uint8_t m, uint8_t s, uint8_t f) {
        ErrorReport::run([&] { controller.mp3PlayerNotifyInputTimecode(h, m, s, f); });
    });
    // The error's code and text are dropped: the controller only learns that an error happened.
    link.bind(player.OnNotifyError, [&controller](TXaudioPlayer *, uint8_t, int16_t, const QString &) {
        ErrorReport::run([&] { controller.mp3PlayerNotifyError(); });
    });
    // The pong's tag is passed on, so the controller can match it to an earlier Ping.
    link.bind(player.OnNotifyPong, [&controller](TXaudioPlayer *, uint32_t tag) {
        ErrorReport::run([&] { controller.mp3PlayerNotifyPong(tag); });
    });
}

} // namespace tb
