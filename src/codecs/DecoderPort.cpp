/*
 * Forwards each port call to the decoder binding, and implements the news fence on top of the
 * port. Mark pings with a fresh nonzero tag. Pong records the answered tag and lifts a raised
 * fence when the tags match. AwaitAnswer delivers the decoder's pending notifications in a loop
 * until the matching Pong has been recorded or the limit passes.
 */
#include "DecoderPort.h"

#include "XaudioPlayer.h"

#include <exception>
#include <thread>

namespace tb {

void XaudioDecoderPort::SetOutputModule(int module) { decoder_.SetOutputModule(module); }
void XaudioDecoderPort::OutputOpen(const QString &name) { decoder_.OutputOpen(name); }
void XaudioDecoderPort::InputOpen(const QString &path) { decoder_.InputOpen(path); }
void XaudioDecoderPort::Play() { decoder_.Play(); }
void XaudioDecoderPort::Pause() { decoder_.Pause(); }
void XaudioDecoderPort::Stop() { decoder_.Stop(); }
void XaudioDecoderPort::InputSeek(int offset, int range) { decoder_.InputSeek(offset, range); }
void XaudioDecoderPort::Ping(uint32_t tag) { decoder_.Ping(static_cast<int>(tag)); }
void XaudioDecoderPort::OutputClose() { decoder_.OutputClose(); }
void XaudioDecoderPort::InputClose() { decoder_.InputClose(); }
void XaudioDecoderPort::DeliverNews() { decoder_.DeliverPendingNotifications(); }

uint32_t DecoderNewsFence::Mark()
{
    // 0 is never a tag: it means "none".
    const uint32_t tag = ++lastTag_ == 0 ? ++lastTag_ : lastTag_;
    try {
        decoder_.Ping(tag);
        return tag;
    } catch (const std::exception &) {
        // A failed Ping gives 0: Raise then stores 0, so Stale is false, and AwaitAnswer returns
        // true at once.
        return 0;
    }
}

void DecoderNewsFence::Raise() { raisedTag_ = Mark(); }

void DecoderNewsFence::Pong(uint32_t tag)
{
    answeredTag_ = tag;
    // A Pong with any other tag, such as an answer to a plain Mark, leaves a raised fence up.
    if (raisedTag_ != 0 && tag == raisedTag_)
        raisedTag_ = 0;
}

bool DecoderNewsFence::AwaitAnswer(uint32_t tag, std::chrono::milliseconds limit)
{
    // The decoder answers after the commands sent before the Ping, within a frame of decoding.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (tag != 0) {
        decoder_.DeliverNews();
        if (answeredTag_ == tag)
            break;
        // The limit is checked only after a delivery, so at least one round of news is delivered
        // even with a zero limit.
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace tb
