/*
 * Connects each codec's notification signals, through an EventLink, to the matching handler of a
 * conversion direction. Each lambda keeps a reference to the conversion, so the link must be gone
 * before the conversion is destroyed. The codec's own pointer argument is dropped, and only the
 * values the conversion uses are passed on.
 */
#include "CodecEvents.h"

#include "Mp3ToWav.h"
#include "WavToMp3.h"
#include "appstate/EventLink.h"
#include "codecs/GogoTea.h"
#include "codecs/XaudioPlayer.h"

namespace tb {

void ConnectDecoderEvents(EventLink &link, TXaudioPlayer &decoder, Mp3ToWavConversion &conversion)
{
    link.bind(decoder.OnNotifyPlayerState,
              [&conversion](TXaudioPlayer *, int32_t state) { conversion.DecoderNotifyPlayerState(state); });
    link.bind(decoder.OnNotifyInputTimecode, [&conversion](TXaudioPlayer *, uint8_t h, uint8_t m, uint8_t s, uint8_t f) {
        conversion.DecoderNotifyInputTimecode(h, m, s, f);
    });
    link.bind(decoder.OnNotifyInputPosition, [&conversion](TXaudioPlayer *, uint32_t offset, uint32_t range) {
        conversion.DecoderNotifyInputPosition(offset, range);
    });
    link.bind(decoder.OnNotifyStreamDuration,
              [&conversion](TXaudioPlayer *, uint32_t duration) { conversion.DecoderNotifyStreamDuration(duration); });
    // The error's two numeric arguments are dropped; only the message reaches the conversion,
    // which uses it as the failure reason.
    link.bind(decoder.OnNotifyError, [&conversion](TXaudioPlayer *, uint8_t, int16_t, const QString &message) {
        conversion.DecoderNotifyError(message);
    });
    // The pong tag goes back to the conversion's fence, which waits on it after a stop or an
    // error.
    link.bind(decoder.OnNotifyPong, [&conversion](TXaudioPlayer *, uint32_t tag) { conversion.DecoderNotifyPong(tag); });
}

void ConnectEncoderEvents(EventLink &link, TGogoTea &encoder, WavToMp3Conversion &conversion)
{
    // The encoder reports progress as a count done out of a total; the conversion turns this into
    // its own fraction.
    link.bind(encoder.OnProgress, [&conversion](TGogoTea *, int now, int all) { conversion.EncoderProgress(now, all); });
    link.bind(encoder.OnError, [&conversion](TGogoTea *, int code) { conversion.EncoderError(code); });
    link.bind(encoder.OnFinish, [&conversion](TGogoTea *, bool aborted) { conversion.EncoderFinish(aborted); });
}

} // namespace tb
