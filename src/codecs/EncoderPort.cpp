/*
 * Adapts a TGogoTea to EncoderPort. Every call is forwarded unchanged to the wrapped component,
 * which must outlive the port, except for two. The channel mode is cast between the two matching
 * enumerations. The wait is given a fixed limit.
 */
#include "EncoderPort.h"

#include "GogoTea.h"

namespace tb {

void GogoEncoderPort::SetBitRate(int kbps) { encoder_.SetBitRate(kbps); }
// The cast keeps the mode only because of the static_assert below.
void GogoEncoderPort::SetEncodeType(EncodeChannelMode mode)
{
    // Both enumerations list the modes in the encoder's own order.
    encoder_.SetEncodeType(static_cast<TEncodeType>(mode));
}
void GogoEncoderPort::SetProcessors(int processors) { encoder_.SetProcessors(processors); }
void GogoEncoderPort::SetUseVBR(bool on) { encoder_.SetUseVBR(on); }
void GogoEncoderPort::SetVBRLevel(int level) { encoder_.SetVBRLevel(level); }
void GogoEncoderPort::SetUseABR(bool on) { encoder_.SetUseABR(on); }
void GogoEncoderPort::SetSourceFile(const QString &path) { encoder_.SetSourceFile(path); }
void GogoEncoderPort::SetDestinationFile(const QString &path) { encoder_.SetDestinationFile(path); }
void GogoEncoderPort::StartEncode() { encoder_.StartEncode(); }
void GogoEncoderPort::SuspendEncode() { encoder_.SuspendEncode(); }
void GogoEncoderPort::ResumeEncode() { encoder_.ResumeEncode(); }
void GogoEncoderPort::AbortEncode() { encoder_.AbortEncode(); }
// Five seconds; the boolean result of the wait is not passed on.
void GogoEncoderPort::AwaitEncodingEnd() { encoder_.AwaitEncodingEnd(std::chrono::seconds(5)); }
QString GogoEncoderPort::LastErrorText() { return encoder_.LastErrorText(); }

// Each EncodeChannelMode must equal its TEncodeType counterpart; reordering either enumeration
// breaks the build.
static_assert(static_cast<int>(ecMono) == _MONO && static_cast<int>(ecStereo) == _STEREO &&
              static_cast<int>(ecJoint) == _JOINT && static_cast<int>(ecMsStereo) == _MSSTEREO &&
              static_cast<int>(ecDualChannel) == _DUALCHANNEL);

} // namespace tb
