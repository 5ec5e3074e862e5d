// The decoder binding as the player and the conversions drive it, and the fence that tells its
// old news from new. The real port is XaudioDecoderPort; tests use recording doubles.
#pragma once

#include <QString>
#include <chrono>
#include <cstdint>

namespace tb {

class TXaudioPlayer;

// One decoder player. Every call may raise. Its notifications arrive on the user-interface
// thread, in the order the decoder sent them.
class DecoderPort {
public:
    virtual ~DecoderPort() = default;
    virtual void SetOutputModule(int module) = 0;
    virtual void OutputOpen(const QString &name) = 0;
    virtual void InputOpen(const QString &path) = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual void InputSeek(int offset, int range) = 0;
    // Asks for a Pong with the tag: everything the decoder reported before it is older news.
    virtual void Ping(uint32_t tag) = 0;
    virtual void OutputClose() = 0;
    virtual void InputClose() = 0;
    // Raises the notifications the decoder has sent so far, at once, instead of later.
    virtual void DeliverNews() = 0;
};

// The port on the real decoder binding.
class XaudioDecoderPort : public DecoderPort {
public:
    explicit XaudioDecoderPort(TXaudioPlayer &decoder) : decoder_(decoder) {}
    void SetOutputModule(int module) override;
    void OutputOpen(const QString &name) override;
    void InputOpen(const QString &path) override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void InputSeek(int offset, int range) override;
    void Ping(uint32_t tag) override;
    void OutputClose() override;
    void InputClose() override;
    void DeliverNews() override;

private:
    TXaudioPlayer &decoder_;
};

// Tells a decoder's news about the file in hand from news about what came before. The decoder
// answers a Ping in its command order, so everything it reported before the answering Pong is
// older than the Ping. Every Ping of one decoder goes through its fence, so tags never clash.
class DecoderNewsFence {
public:
    explicit DecoderNewsFence(DecoderPort &decoder) : decoder_(decoder) {}

    // From now on, everything the decoder reported so far is old news, until it answers. Without
    // a decoder (the Ping fails) there is no news to hold back.
    void Raise();
    // Whether news arriving now is older than the last Raise.
    bool Stale() const { return raisedTag_ != 0; }
    // Asks the decoder to mark where its news stands now; the Pong with the returned tag says
    // that everything before it has arrived. 0 when the Ping failed.
    uint32_t Mark();
    // A Pong from the decoder: lifts the fence when it answers the Raise.
    void Pong(uint32_t tag);
    // Waits (on the user-interface thread, delivering the decoder's news meanwhile) until the
    // decoder answers the Mark with this tag, so that everything it did before has been reported.
    // False when it did not answer within the limit; true at once for tag 0 (no decoder).
    bool AwaitAnswer(uint32_t tag, std::chrono::milliseconds limit);

private:
    DecoderPort &decoder_;
    uint32_t lastTag_ = 0;
    uint32_t raisedTag_ = 0;
    uint32_t answeredTag_ = 0; // of the last Pong
};

} // namespace tb
