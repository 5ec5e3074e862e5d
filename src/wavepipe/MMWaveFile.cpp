/*
 * Delivers a wave's sample data to a processing chain when the component has no Input; with an
 * Input it passes buffer requests on to the base component. Open opens a non-empty wave and
 * records its position. Start moves the wave back to that position and sets the reading flag.
 * BufferLoad then copies data into each buffer, or fills whole buffers with silence while the wave
 * is loaded but not being read or Enabled is false. A change listener registered in the
 * constructor sends each new wave format down the chain and refreshes the silence value.
 */
#include "wavepipe/MMWaveFile.h"

#include <algorithm>
#include <cstring>

namespace tb {

TMMWaveFile::TMMWaveFile()
{
    wave_.AddChangeListener(&TMMWaveFile::WaveChanged, this);
}

TMMWaveFile::~TMMWaveFile()
{
    Close();
    wave_.RemoveChangeListener(&TMMWaveFile::WaveChanged, this);
}

void TMMWaveFile::WaveChanged(void *data, TMMWave *wave)
{
    auto *self = static_cast<TMMWaveFile *>(data);
    if (self->OnChange)
        self->OnChange(self);
    // OnChanged fires on failure as well before the error is rethrown, so every OnChange is
    // matched by an OnChanged.
    try {
        self->SetPWaveFormat(wave->PWaveFormat());
    } catch (...) {
        if (self->OnChanged)
            self->OnChanged(self);
        throw;
    }
    if (self->OnChanged)
        self->OnChanged(self);
}

void TMMWaveFile::SetPWaveFormat(const WAVEFORMATEX *format)
{
    TMMDSPComponent::SetPWaveFormat(format);
    const WAVEFORMATEX *own = PWaveFormat();
    // For 8-bit PCM silence is 128, the midpoint of unsigned samples; 16-bit PCM, non-PCM tags and
    // a null format give 0.
    silence_ = own && own->wFormatTag == WAVE_FORMAT_PCM && own->wBitsPerSample == 8 ? 128 : 0;
}

void TMMWaveFile::Open()
{
    TMMDSPComponent::Open();
    if (!IsSource())
        return;
    // The opened_ guard makes a second Open a no-op, and an empty wave stays unopened, so OnOpen
    // does not fire for it.
    if (!opened_ && !wave_.Empty()) {
        wave_.OpenWave();
        startPosition_ = wave_.Position();
        opened_ = true;
    }
    if (opened_ && OnOpen)
        OnOpen(this);
}

void TMMWaveFile::Start()
{
    TMMDSPComponent::Start();
    if (IsSource() && opened_ && !reading_) {
        reading_ = true;
        // Each Start replays from the position recorded at Open, not from where the last Stop left
        // off.
        wave_.SetPosition(startPosition_);
    }
}

void TMMWaveFile::Stop()
{
    // Stop only clears the reading flag; the wave stays open so a later Start can rewind it.
    if (opened_ && reading_)
        reading_ = false;
    TMMDSPComponent::Stop();
}

void TMMWaveFile::Close()
{
    if (opened_) {
        Stop();
        wave_.CloseWave();
        opened_ = false;
        if (OnClose)
            OnClose(this);
    }
    TMMDSPComponent::Close();
}

void TMMWaveFile::BufferLoad(PWaveHdr lpWaveHdr, bool &MoreBuffers)
{
    if (!IsSource()) {
        TMMDSPComponent::BufferLoad(lpWaveHdr, MoreBuffers);
        return;
    }
    if (!wave_.Empty() && reading_ && Enabled) {
        const int64_t n = wave_.ReadData(lpWaveHdr->lpData, lpWaveHdr->dwBufferLength);
        lpWaveHdr->dwBytesRecorded = uint32_t(std::max<int64_t>(n, 0));
        // MoreBuffers is only ever set here, never cleared, so the caller's starting value stands
        // once the data runs out or a read fails.
        if (n > 0 && wave_.BytesLeft() > 0)
            MoreBuffers = true;
    } else if (!wave_.Empty()) {
        // open but not started, or disabled: a full buffer of silence keeps the output running
        std::memset(lpWaveHdr->lpData, silence_ & 0xFF, lpWaveHdr->dwBufferLength);
        lpWaveHdr->dwBytesRecorded = lpWaveHdr->dwBufferLength;
        MoreBuffers = true;
    } else {
        // With nothing loaded no bytes are delivered and MoreBuffers is left untouched.
        lpWaveHdr->dwBytesRecorded = 0;
    }
}

} // namespace tb
