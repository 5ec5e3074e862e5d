// MPEG audio to WAV: one job on a decoder of its own, which writes each file as "wav:" +
// destination; its notifications move the clocks and the progress, and its end of input moves
// the batch on.
#pragma once

#include "Conversion.h"
#include "appstate/ProgramOptions.h"
#include "audioinfo/InfoView.h"
#include "codecs/DecoderPort.h"

namespace tb {

class TAudioInfo;

class Mp3ToWavConversion : public Conversion {
public:
    Mp3ToWavConversion(const ProgramOptions &options, DecoderPort &decoder, InfoView &info, TAudioInfo &musicInfo);

    QString DestinationFolder() const override { return options_.WavDir; }
    QString DestinationExtension() const override { return QStringLiteral(".wav"); }
    QString StatusPrefix() const override;
    QString EndMessage() const override;
    bool IsEligible(const QString &) override { return true; }
    int64_t AudioLengthMs(const QString &path) override;
    void Display(const QString &path) override;
    bool StartFile(const QString &source, const QString &destination, bool firstOfBatch, int processors) override;
    QString StartFailureReason() const override { return startFailure_; }
    void EndBatch() override;
    void HoldForQuestion() override;
    void ContinueAfterQuestion() override;
    // Unguarded: a decoder failure here reaches the top-level error report. Returns once the
    // decoder has taken the stop, having reported a file it completed before.
    void StopAfterQuestion() override;

    // The decoder's notifications.
    void DecoderNotifyPlayerState(int32_t state);
    void DecoderNotifyInputTimecode(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t fractions);
    void DecoderNotifyStreamDuration(uint32_t duration);
    void DecoderNotifyInputPosition(uint32_t offset, uint32_t range);
    void DecoderNotifyError(const QString &message);
    void DecoderNotifyPong(uint32_t tag);

private:
    // Whether news from the decoder is about the file this job converts now.
    bool Converting() const;
    bool Shown() const { return Converting() && reporter_->Shows(*this); }
    // The decoder's message as a reason: the file names it quotes are shown beside it anyway.
    QString ReasonOf(const QString &message) const;

    const ProgramOptions &options_;
    DecoderPort &decoder_;
    InfoView &info_;
    TAudioInfo &musicInfo_;
    QString source_, destination_; // of the file being decoded
    QString startFailure_;
    // After a failed file, the decoder may still report on it; the fence drops that news.
    DecoderNewsFence news_;
};

} // namespace tb
