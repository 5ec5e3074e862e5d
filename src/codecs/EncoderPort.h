// The encoder binding as the conversions drive it. The real port is GogoEncoderPort; tests use
// recording doubles.
#pragma once

#include <QString>

namespace tb {

class TGogoTea;

// Channel modes of the encoder, in its own order.
enum EncodeChannelMode { ecMono = 0, ecStereo = 1, ecJoint = 2, ecMsStereo = 3, ecDualChannel = 4 };

// The encoder. Every call may raise.
class EncoderPort {
public:
    virtual ~EncoderPort() = default;
    virtual void SetBitRate(int kbps) = 0;
    virtual void SetEncodeType(EncodeChannelMode mode) = 0;
    // How many processor cores one encoding may use (one long file split over several).
    virtual void SetProcessors(int processors) = 0;
    // Variable bitrate at a quality (0 best .. 9 smallest), or average bitrate around the bitrate;
    // neither: constant bitrate.
    virtual void SetUseVBR(bool on) = 0;
    virtual void SetVBRLevel(int level) = 0;
    virtual void SetUseABR(bool on) = 0;
    virtual void SetSourceFile(const QString &path) = 0;
    virtual void SetDestinationFile(const QString &path) = 0;
    virtual void StartEncode() = 0;
    virtual void SuspendEncode() = 0;
    virtual void ResumeEncode() = 0;
    virtual void AbortEncode() = 0;
    // Returns once the encoding has reported its finish (or at once when none runs), raising the
    // encoder's reports meanwhile; gives up after a while when the encoder does not answer.
    virtual void AwaitEncodingEnd() = 0;
    // Why the last encoding or its start failed, in the library's words; empty when unknown.
    virtual QString LastErrorText() { return {}; }
};

// The port on the real encoder binding.
class GogoEncoderPort : public EncoderPort {
public:
    explicit GogoEncoderPort(TGogoTea &encoder) : encoder_(encoder) {}
    void SetBitRate(int kbps) override;
    void SetEncodeType(EncodeChannelMode mode) override;
    void SetProcessors(int processors) override;
    void SetUseVBR(bool on) override;
    void SetVBRLevel(int level) override;
    void SetUseABR(bool on) override;
    void SetSourceFile(const QString &path) override;
    void SetDestinationFile(const QString &path) override;
    void StartEncode() override;
    void SuspendEncode() override;
    void ResumeEncode() override;
    void AbortEncode() override;
    void AwaitEncodingEnd() override;
    QString LastErrorText() override;

private:
    TGogoTea &encoder_;
};

} // namespace tb
