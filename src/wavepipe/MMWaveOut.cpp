/*
 * Plays a wave chain's data on the default output device as the chain's driver. DeviceOpen creates
 * the device and waits until its own posted open notice has been handled. DeviceStart then queues
 * a ring of up to numBuffers_ buffers, and each done notice refills and requeues the next buffer.
 * When upstream runs dry, StopWhenPlayed polls until the device has played everything, then posts
 * a stop message. All device notices reach WindowProc through the message window, tagged with the
 * handle of the open device. Errors raised here fire OnError first, so catch blocks fire it only
 * for other exceptions, close the device and rethrow.
 */
#include "wavepipe/MMWaveOut.h"

#include "platform/BusyCursor.h"
#include "platform/ErrorReport.h"
#include "platform/audio/AudioSink.h"
#include "wavepipe/MMErrors.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>

namespace tb {

namespace {

// Counted in WaitSlices' 10 ms slices: 500 slices is about 5 s, 100 slices about 1 s.
constexpr int OpenCloseSlices = 500;
constexpr int ResetSlices = 100;
// Upper bound of processEvents calls per buffer in ReleaseBuffers.
constexpr int DoneBitSpins = 65000;

QString prefixed(const char *operation, const QString &text)
{
    // Gives, for example, "WaveOutOpen:\n\r" followed by the message.
    return QString::fromLatin1(operation) + QStringLiteral(":\n\r") + text;
}

// The standard-format flag for a PCM format, or -1 when it has none.
int standardFlag(const WAVEFORMATEX &f)
{
    // Eight bands of standard flags: 3 rate bands × 16/8 bit × stereo/mono. For 44100 Hz, 16-bit
    // stereo: band 2, flag 4*2+2+1 = 11; for 8000 Hz, 8-bit mono: flag 0.
    const uint32_t rate = f.nSamplesPerSec & 0xFFFF;
    int band = -1;
    if (rate >= 8000 && rate <= 11025)
        band = 0;
    else if (rate >= 11026 && rate <= 22050)
        band = 1;
    else if (rate >= 22051 && rate <= 48000)
        band = 2;
    if (band < 0 || (f.nChannels != 1 && f.nChannels != 2) || (f.wBitsPerSample != 8 && f.wBitsPerSample != 16))
        return -1;
    return 4 * band + (f.wBitsPerSample == 16 ? 2 : 0) + (f.nChannels == 2 ? 1 : 0);
}

} // namespace

// Marks the chain's own operations while a walk hands them on.
class TMMWaveOut::Walk {
public:
    // RAII, so an exception thrown from the chain still decrements walking_; nested walks simply
    // count deeper.
    explicit Walk(TMMWaveOut &out) : out_(out) { ++out_.walking_; }
    ~Walk() { --out_.walking_; }

private:
    TMMWaveOut &out_;
};

TMMWaveOut::TMMWaveOut() : window_(std::make_unique<QtMessageWindow>())
{
    // The handler captures this; the destructor clears it again.
    window_->setHandler([this](uint32_t msg, uintptr_t wparam, intptr_t lparam) { WindowProc(msg, wparam, lparam); });
    drainTimer_.setSingleShot(true);
    drainTimer_.setInterval(10);
    QObject::connect(&drainTimer_, &QTimer::timeout, [this] { StopWhenPlayed(); });
    // The default output is always there: a sound server, a sound card or the null device.
    deviceCount_ = 1;
    // State is still wosClosed here, so CheckClosed cannot raise.
    SetDeviceID(0);
}

TMMWaveOut::~TMMWaveOut()
{
    // MarkDestroying comes first so that DeviceStop and DeviceClose skip OnStop and OnClose;
    // DeviceClose swallows its own errors, so the destructor does not throw from it.
    MarkDestroying();
    DeviceClose();
    FreeAllBuffers();
    window_->setHandler(nullptr);
}

void TMMWaveOut::RaiseError(const QString &message)
{
    // OnError runs before the throw, which is why catch blocks check for EMMWaveOutError to avoid
    // firing it twice.
    if (OnError)
        OnError(this);
    throw EMMWaveOutError(message);
}

void TMMWaveOut::RaiseDeviceError(const char *operation, const QString &text)
{
    RaiseError(prefixed(operation, text.isEmpty() ? MMMessageText(MMMessage::UnknownDeviceError) : text));
}

void TMMWaveOut::FireError()
{
    if (OnError)
        OnError(this);
}

void TMMWaveOut::CheckClosed()
{
    if (IsOpen())
        RaiseError(MMMessageText(MMMessage::PropertyChangeWhileOpen));
}

void TMMWaveOut::SetDeviceID(TMMDeviceId value)
{
    CheckClosed();
    productName_ = MMMessageText(MMMessage::NoWaveOutDevice);
    driverVersion_ = 0;
    // With deviceCount_ 1 only MapperId (-1) and 0 are valid; any other id is stored as
    // badDeviceId, which DeviceOpen rejects.
    const bool valid = value >= MapperId && value < deviceCount_;
    if (deviceCount_ > 0 && valid) {
        const audio::OutputCaps caps = audio::defaultOutputCaps();
        productName_ = QString::fromStdString(caps.productName);
        driverVersion_ = caps.driverVersion;
    }
    deviceId_ = valid ? value : badDeviceId;
}

void TMMWaveOut::SetCallBackMode(TMMCBMode value)
{
    CheckClosed();
    callBackMode_ = value;
}

void TMMWaveOut::SetNumBuffers(int32_t value)
{
    CheckClosed();
    // Values below 2 are ignored without error; larger ones are clamped, so 800 becomes 500.
    if (value < 2)
        return;
    numBuffers_ = std::min(value, MaxBuffers);
}

void TMMWaveOut::SetBufferSize(int32_t value)
{
    CheckClosed();
    TMMCustomSoundComponent::SetBufferSize(std::max(value, 32));
}

void TMMWaveOut::SetPWaveFormat(const WAVEFORMATEX *format)
{
    // The device is closed first so the next open uses the new format; DeviceClose does not raise.
    DeviceClose();
    TMMCustomSoundComponent::SetPWaveFormat(format);
}

bool TMMWaveOut::CanPlay(const WAVEFORMATEX *format) const
{
    if (!format || deviceId_ < MapperId || deviceId_ >= deviceCount_)
        return false;
    // The device plays integer PCM only; the query answers for everything else.
    if (format->wFormatTag != WAVE_FORMAT_PCM)
        return false;
    if (!audio::defaultOutputTakes({format->nSamplesPerSec, format->nChannels, format->wBitsPerSample}))
        return false;
    // Formats without a standard flag, such as 96000 Hz, rely on the defaultOutputTakes answer
    // alone.
    const int flag = standardFlag(*format);
    if (flag < 0)
        return true;
    return audio::defaultOutputCaps().standardFormats & (1u << flag);
}

int64_t TMMWaveOut::Position() const
{
    const WAVEFORMATEX *format = PWaveFormat();
    // Reports 0 while closed, closing or without a device; the device position is in frames, the
    // same unit as framesWritten_.
    if (!IsOpen() || !format || closing_ || !device_)
        return 0;
    return wioSamplesToTime(*format, int64_t(device_->position()), timeFormat_);
}

bool TMMWaveOut::WaitSlices(const std::function<bool()> &done, int maxSlices)
{
    // Pending events are handled once before the first check, so an already posted notice can
    // satisfy done() without waiting a slice.
    QCoreApplication::processEvents();
    for (int slice = 0; !done(); ++slice) {
        if (slice >= maxSlices)
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        // The nested loop keeps posted device notices flowing while it waits.
        loop.exec();
    }
    return true;
}

void TMMWaveOut::WindowProc(uint32_t msg, uintptr_t wparam, intptr_t lparam)
{
    // Notices of a device closed meanwhile name another handle and are left alone.
    if (wparam != handle_ || handle_ == 0)
        return;
    try {
        switch (msg) {
        // Open and close notices only set state_; DeviceOpen and DeviceClose wait in WaitSlices
        // for exactly these changes.
        case MM_WOM_OPEN: state_ = wosOpen; break;
        case MM_WOM_CLOSE: state_ = wosClosed; break;
        case MM_WOM_DONE: BufferDone(uintptr_t(lparam)); break;
        case MM_WOM_STOP: DeviceStop(); break;
        default: break;
        }
    } catch (const std::exception &error) {
        // Our own errors were reported when raised; those of the chain are reported here.
        if (!dynamic_cast<const EMMWaveOutError *>(&error))
            FireError();
        DeviceClose();
        ErrorReport::report(error);
    }
}

void TMMWaveOut::BufferDone(uintptr_t tag)
{
    // Every notice of the current device is counted, whatever the stage, so waits on queued_ <= 0
    // can finish.
    --queued_;
    // The tag is the buffer index given to Write; an out-of-range or freed slot only lowers
    // queued_.
    if (tag < buffers_.size() && buffers_[tag])
        buffers_[tag]->dwFlags |= WHDR_DONE;
    // A reset waits for these notices only to count them.
    if (stage_ == Stage::Resetting)
        return;
    // Notices after a stop has begun, or while not playing, are counted but move nothing.
    if (stage_ == Stage::StopIssued || stage_ == Stage::StopDeferred || !IsPlaying())
        return;
    // A device that fails returns its buffers unplayed: playback ends here, and says why.
    if (const std::string error = device_ ? device_->lastError() : std::string(); !error.empty())
        RaiseDeviceError("WaveOutWrite", QString::fromLocal8Bit(error.c_str()));
    HandleDone();
}

void TMMWaveOut::HandleDone()
{
    // inHandler_ counts nesting, because the chain's refill may run handlers that start another
    // done handler or a stop.
    ++inHandler_;
    auto finish = [this] {
        --inHandler_;
        // Only the outermost handler acts: it issues a stop deferred inside it, or starts draining
        // once no buffer is queued.
        if (inHandler_ > 0)
            return;
        if (stage_ == Stage::StopDeferred) {
            IssueStop();
        } else if (queued_ <= 0 && stage_ == Stage::Refilling) {
            stage_ = Stage::Draining;
            drainSlices_ = 0;
            StopWhenPlayed();
        }
    };
    try {
        if (buffersInUse_ > 0) {
            // The ring assumes buffers finish in queue order, so the buffer at ringIndex_ is taken
            // as finished rather than the tagged one.
            PWaveHdr finished = buffers_[size_t(ringIndex_)];
            bytesPlayed_ += finished->dwBufferLength;
            const int index = ringIndex_;
            // For example, with 3 buffers in use, index 2 wraps to 0.
            ringIndex_ = (ringIndex_ + 1) % buffersInUse_;
            finished->lpNextRing = buffers_[size_t(ringIndex_)];
            TMMDSPComponent::BufferReady(finished);
            if (more_ && stage_ != Stage::StopDeferred) {
                // A refill that brings nothing ends the data like a last buffer does.
                if (Refill(finished) > 0 && stage_ != Stage::StopDeferred)
                    Write(finished, index);
            }
        }
    } catch (...) {
        // finish still runs so inHandler_ stays balanced; an error from it is dropped and the
        // original one rethrown.
        try {
            finish();
        } catch (...) {
        }
        throw;
    }
    finish();
}

void TMMWaveOut::IssueStop()
{
    // The stop is posted rather than run here so DeviceStop runs from the event loop after the
    // current handler has returned; pausing first silences the device meanwhile.
    drainTimer_.stop();
    stage_ = Stage::StopIssued;
    if (device_)
        device_->pause();
    window_->post(MM_WOM_STOP, handle_, 0);
}

// A buffer counts as done once the device has taken it, which is up to its latency before it is
// heard; stopping then would cut off the end of the sound.
void TMMWaveOut::StopWhenPlayed()
{
    if (!device_ || !IsPlaying() || stage_ != Stage::Draining || queued_ > 0)
        return; // stopped, or refilled by a reset meanwhile
    const WAVEFORMATEX *format = PWaveFormat();
    const uint64_t played = device_->position();
    // The guard only covers a device that stops counting: latency plus a second.
    const int limit = format && format->nSamplesPerSec
                          ? int((framesWritten_ - std::min(played, framesWritten_)) * 100 / format->nSamplesPerSec) + 100
                          : 0;
    if (played >= framesWritten_ || drainSlices_ > limit) {
        IssueStop();
        return;
    }
    // Ticks while paused don't count toward the limit, since a paused device legitimately stops
    // counting.
    if (!IsPaused())
        ++drainSlices_;
    drainTimer_.start();
}

int64_t TMMWaveOut::Refill(PWaveHdr header)
{
    more_ = false;
    // The full size is restored first because the previous pass cut dwBufferLength down to the
    // bytes it got.
    header->dwBufferLength = uint32_t(BufferSize());
    header->dwBytesRecorded = 0;
    header->looping = 0;
    header->loopCount = 0;
    header->loopsLeft = 0;
    header->wrapped = 0;
    TMMDSPComponent::BufferLoad(header, more_);
    // A component that reports more than was asked for is clamped to the buffer size.
    header->dwBytesRecorded = std::min<uint32_t>(header->dwBytesRecorded, uint32_t(BufferSize()));
    // The length is cut to the filled part, so Write sends only real data and BytesPlayed adds
    // only that.
    header->dwBufferLength = header->dwBytesRecorded;
    const int64_t n = header->dwBytesRecorded;
    // A refill that brings nothing also ends the data, whatever upstream said about more.
    if (n <= 0)
        more_ = false;
    return n;
}

void TMMWaveOut::Write(PWaveHdr header, int index)
{
    if (OnBufferFilled)
        OnBufferFilled(this, header);
    // OnBufferFilled may itself cause the stop; the buffer is then not queued.
    if (stage_ == Stage::StopIssued)
        return;
    header->dwFlags = WHDR_PREPARED;
    device_->write(header->lpData, header->dwBufferLength, uintptr_t(index));
    // For example, 4096 bytes with nBlockAlign 4 (16-bit stereo) add 1024 frames.
    if (const WAVEFORMATEX *format = PWaveFormat(); format && format->nBlockAlign)
        framesWritten_ += header->dwBufferLength / format->nBlockAlign;
    ++queued_;
}

void TMMWaveOut::DeviceOpen()
{
    if (deviceCount_ <= 0)
        RaiseError(MMMessageText(MMMessage::NoWaveOutDevice));
    if (deviceId_ == badDeviceId)
        RaiseError(MMMessageText(MMMessage::InvalidDeviceID));
    if (!PWaveFormat())
        RaiseDeviceError("WaveOutOpen", MMMessageText(MMMessage::InvalidWaveFormat));
    if (IsOpen())
        DeviceClose();
    // A nested call while a close runs, or a close that left the device open, makes the open a
    // no-op.
    if (IsOpen() || closing_)
        return;
    stage_ = Stage::Idle;
    try {
        const WAVEFORMATEX &format = *PWaveFormat();
        if (!CanPlay(&format))
            RaiseDeviceError("WaveOutOpen", MMMessageText(MMMessage::CannotPlayFormat));
        handle_ = 0;
        closeAfterStop_ = false;
        {
            // The walk marks the chain's Open as coming from this driver.
            Walk walk(*this);
            TMMCustomSoundComponent::Open();
        }
        // The chain may have changed the format while it opened.
        if (!PWaveFormat())
            RaiseDeviceError("WaveOutOpen", MMMessageText(MMMessage::InvalidWaveFormat));
        const audio::PcmFormat pcm{PWaveFormat()->nSamplesPerSec, PWaveFormat()->nChannels,
                                   PWaveFormat()->wBitsPerSample};
        // A fresh handle per open makes WindowProc ignore late notices of an earlier device.
        const uintptr_t handle = ++lastHandle_;
        MessageWindow *window = window_.get();
        // The device's worker thread only posts; everything else happens here.
        try {
            // The worker-thread callback only posts the done notice, with the handle and the
            // buffer index.
            device_ = std::make_unique<audio::WaveOutDevice>(
                pcm, [window, handle](uintptr_t tag) { window->post(MM_WOM_DONE, handle, intptr_t(tag)); });
        } catch (const std::exception &error) {
            RaiseDeviceError("WaveOutOpen", QString::fromLocal8Bit(error.what()));
        }
        handle_ = handle;
        window_->post(MM_WOM_OPEN, handle_, 0);
        // IsOpen turns true only when WindowProc handles the posted open notice, which WaitSlices
        // lets through.
        if (!WaitSlices([this] { return IsOpen(); }, OpenCloseSlices))
            RaiseDeviceError("WaveOutOpen", MMMessageText(MMMessage::UnableToOpenDevice));
        if (OnOpen)
            OnOpen(this);
    } catch (const std::exception &error) {
        if (!dynamic_cast<const EMMWaveOutError *>(&error))
            FireError();
        // Setting wosOpen makes DeviceClose run in full, so the chain is closed again even when no
        // device was created.
        state_ = wosOpen;
        DeviceClose();
        state_ = wosClosed;
        throw;
    }
}

void TMMWaveOut::DeviceStart()
{
    if (!IsOpen())
        DeviceOpen();
    if (!IsOpen() || IsPlaying())
        return;
    try {
        bytesPlayed_ = 0;
        inHandler_ = 0;
        stage_ = Stage::Refilling;
        ringIndex_ = 0;
        queued_ = 0;
        framesWritten_ = 0;
        int written = 0;
        {
            std::unique_ptr<BusyCursor> busy;
            QtCursorControl cursor;
            // For example, 10 buffers of 16384 bytes (163840 bytes) show the busy cursor, only in
            // a GUI application.
            if (ShowHourGlass && int64_t(BufferSize()) * numBuffers_ > 100000 &&
                qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
                busy = std::make_unique<BusyCursor>(cursor);
            // The device stays paused while the ring fills and is restarted below unless Pause was
            // called before Start.
            device_->pause(); // the buffers queue silently
            {
                Walk walk(*this);
                TMMCustomSoundComponent::Start();
            }
            more_ = true;
            for (int i = 0; i < numBuffers_ && more_; ++i) {
                // Headers are allocated lazily and kept across starts until ReleaseBuffers frees
                // them.
                if (!buffers_[size_t(i)])
                    buffers_[size_t(i)] = AllocWaveHeader(BufferSize());
                buffers_[size_t(i)]->dwFlags = WHDR_PREPARED;
                if (Refill(buffers_[size_t(i)]) <= 0)
                    break;
                Write(buffers_[size_t(i)], i);
                ++written;
            }
            // The ring covers only the buffers actually filled: with data for 3 of 10 buffers it
            // has 3.
            buffersInUse_ = written;
            state_ |= wosPlay;
        }
        // Without any data the chain is stopped again and the start fails.
        if (written == 0) {
            {
                Walk walk(*this);
                TMMCustomSoundComponent::Stop();
            }
            RaiseDeviceError("WaveOutStart", MMMessageText(MMMessage::UnableToStartDevice));
        }
        if (!IsPaused())
            device_->restart();
        if (OnStart)
            OnStart(this);
    } catch (const std::exception &error) {
        if (!dynamic_cast<const EMMWaveOutError *>(&error))
            FireError();
        // wosPlay makes the DeviceClose below run a full DeviceStop.
        state_ |= wosPlay;
        DeviceClose();
        state_ = wosClosed;
        throw;
    }
}

void TMMWaveOut::ReleaseBuffers()
{
    for (int i = 0; i < buffersInUse_; ++i) {
        PWaveHdr h = buffers_[size_t(i)];
        if (!h)
            continue;
        // The device returned everything at its reset; the spin only guards a late notice.
        for (int spin = 0; spin < DoneBitSpins && !(h->dwFlags & WHDR_DONE) && queued_ > 0; ++spin)
            QCoreApplication::processEvents();
        h->dwFlags = 0;
    }
    // All slots are freed, also those beyond buffersInUse_, so the next Start allocates anew.
    FreeAllBuffers();
}

void TMMWaveOut::FreeAllBuffers()
{
    for (PWaveHdr &h : buffers_) {
        if (h)
            FreeWaveHeader(h);
        h = nullptr;
    }
}

void TMMWaveOut::DeviceStop()
{
    // A device that is merely open, not started, has nothing to stop.
    if (!IsPlaying() && !IsPaused())
        return;
    try {
        // Set before the reset so the done notices it triggers only lower queued_.
        stage_ = Stage::StopIssued;
        // Every queued buffer comes back with a done notice, which only counts it now.
        device_->reset();
        // Inside a done handler the stop is deferred; the handler's finish issues it later through
        // a posted stop message that runs this method again.
        if (inHandler_ > 0) {
            stage_ = Stage::StopDeferred;
            return;
        }
        state_ &= ~uint32_t(wosPlay | wosPause);
        drainTimer_.stop();
        // The wait result is ignored; queued_ is zeroed below in any case.
        WaitSlices([this] { return queued_ <= 0; }, OpenCloseSlices);
        {
            Walk walk(*this);
            TMMCustomSoundComponent::Stop();
        }
        ReleaseBuffers();
        buffersInUse_ = 0;
        queued_ = 0;
        ringIndex_ = 0;
        stage_ = Stage::Idle;
        if (!Destroying() && OnStop)
            OnStop(this);
        // Completes a close that arrived while this stop was deferred.
        if (closeAfterStop_)
            DeviceClose();
    } catch (const std::exception &error) {
        if (!dynamic_cast<const EMMWaveOutError *>(&error))
            FireError();
        DeviceClose();
        throw;
    }
}

void TMMWaveOut::DeviceClose()
{
    if (!IsOpen() && !device_)
        return;
    // A nested close is ignored, except the one that completes a deferred close.
    if (closing_ && !closeAfterStop_)
        return;
    try {
        closing_ = true;
        if (IsPlaying() || IsPaused())
            DeviceStop();
        // closing_ stays true, so further closes are ignored until the deferred stop closes the
        // device.
        if (stage_ == Stage::StopDeferred) {
            closeAfterStop_ = true;
            return;
        }
        closeAfterStop_ = false;
        bool exhausted = false;
        if (device_ && handle_) {
            // The device is destroyed before the close notice is posted, so its worker can post
            // nothing more for this handle.
            device_.reset();
            window_->post(MM_WOM_CLOSE, handle_, 0);
            exhausted = !WaitSlices([this] { return state_ == wosClosed; }, OpenCloseSlices);
        }
        device_.reset();
        state_ = wosClosed;
        {
            Walk walk(*this);
            TMMCustomSoundComponent::Close();
        }
        handle_ = 0;
        closing_ = false;
        if (!Destroying() && OnClose)
            OnClose(this);
        // The timeout is raised only after the cleanup and OnClose, then caught and swallowed
        // below after OnError.
        if (exhausted)
            RaiseDeviceError("WaveOutClose", MMMessageText(MMMessage::UnableToCloseDevice));
    } catch (const std::exception &error) {
        if (!dynamic_cast<const EMMWaveOutError *>(&error))
            FireError();
        // The device is given up whatever failed, so that it can be opened again.
        device_.reset();
        handle_ = 0;
        state_ = wosClosed;
        stage_ = Stage::Idle;
        closing_ = false;
        closeAfterStop_ = false;
    }
}

void TMMWaveOut::DevicePause()
{
    if (!IsOpen())
        DeviceOpen();
    if (!IsOpen() || IsPaused())
        return;
    // A device that is open but not started is only marked paused, so a later DeviceStart queues
    // its buffers without restarting the device.
    if (IsPlaying())
        device_->pause();
    state_ |= wosPause;
    {
        Walk walk(*this);
        TMMCustomSoundComponent::Pause();
    }
    if (OnPause)
        OnPause(this);
}

void TMMWaveOut::DeviceRestart()
{
    if (!IsPlaying() || !IsPaused())
        return;
    // A reset paused mid-way resumes as ordinary playing.
    if (stage_ == Stage::Resetting)
        stage_ = Stage::Refilling;
    device_->restart();
    state_ &= ~uint32_t(wosPause);
    {
        Walk walk(*this);
        TMMCustomSoundComponent::Restart();
    }
    if (OnRestart)
        OnRestart(this);
}

void TMMWaveOut::DeviceReset()
{
    if ((!IsPlaying() && !IsPaused()) || stage_ == Stage::Resetting || !device_)
        return;
    try {
        // A stop under way stays under way through the reset.
        const Stage after = stage_ == Stage::StopIssued || stage_ == Stage::StopDeferred ? stage_ : Stage::Refilling;
        stage_ = Stage::Resetting;
        device_->pause();
        // Notices of buffers that finished before the pause are dropped unhandled.
        queued_ -= window_->discardPending(MM_WOM_DONE, handle_);
        device_->reset();
        // Waits up to about 1 s for the device to return its buffers; a stop arriving meanwhile
        // ends the wait early.
        WaitSlices([this] { return stage_ != Stage::Resetting || queued_ <= 0; }, ResetSlices);
        // A stop that came meanwhile stands too.
        if (stage_ == Stage::Resetting || stage_ == Stage::Refilling)
            stage_ = after;
        device_->restart();
        // The device is left paused while the ring refills, and restarted below unless the output
        // is paused.
        device_->pause();
        ringIndex_ = 0;
        queued_ = 0;
        framesWritten_ = 0;
        {
            Walk walk(*this);
            TMMCustomSoundComponent::Reset();
        }
        more_ = true;
        // Only buffers already in the ring are refilled, so the ring can shrink, for example from
        // 10 to 4 when only 4 fill.
        const int available = buffersInUse_;
        int written = 0;
        for (int i = 0; i < available && more_; ++i) {
            if (Refill(buffers_[size_t(i)]) <= 0)
                break;
            Write(buffers_[size_t(i)], i);
            ++written;
        }
        buffersInUse_ = written;
        if (!IsPaused())
            device_->restart();
        // A source with nothing left from its current position ends playback.
        if (written == 0)
            DeviceStop();
    } catch (const std::exception &error) {
        if (!dynamic_cast<const EMMWaveOutError *>(&error))
            FireError();
        DeviceClose();
        throw;
    }
}

} // namespace tb
