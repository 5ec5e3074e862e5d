/*
 * Runs playback from the user's commands. Play and PlayRow build state_.FileQueue from the active
 * list, choose one of three engines and start the first file. Next, Previous and the end of a file
 * move playIndex_ through that queue. Each start or switch is a step of steps_, so a step that was
 * superseded while an engine let events through is not finished. ShutDownEngine supersedes any
 * step, stops the engine and restores the window. Engines report back through DurationKnown,
 * TimeReached, PositionReached and FileEnded, which update the clocks, the slider and the silence
 * count that ends a cycle. OnChange follows each visible change.
 */
#include "PlaybackController.h"

#include "Rounding.h"
#include "audioinfo/AudioInfo.h"
#include "audioinfo/Describe.h"
#include "wavepipe/MMWave.h"

#include <algorithm>
#include <limits>

namespace tb {

PlaybackController::PlaybackController(AppState &state, ActivityControl &activity, const ProgramOptions &options,
                                       Dialogs &dialogs, FileSystem &fileSystem, PlayerWindowPort &window,
                                       InfoView &info, TAudioInfo &musicInfo, TMMWave &playerWave, Engines engines)
    : state_(state), activity_(activity), options_(options), dialogs_(dialogs), fileSystem_(fileSystem),
      window_(window), info_(info), musicInfo_(musicInfo), playerWave_(playerWave), engines_(engines)
{
    // All three engines report to this controller, whichever one is chosen when playback starts.
    for (PlaybackEngine *engine : {&engines_.decoder, &engines_.wave, &engines_.system})
        engine->Attach(*this);
}

// ---- Commands ----

void PlaybackController::btnPlayClick()
{
    Play([this](const QString &text) { dialogs_.message(text); });
}

void PlaybackController::Play(const Refusal &refused)
{
    switch (state_.ActivityState) {
    case asConverting:
        refused(QStringLiteral("Please stop converting at first!"));
        return;
    case asPlaying:
        // Play while playing unpaused does nothing; from pause it resumes the same engine.
        if (!isPaused_)
            return;
        engine_->Resume();
        isPaused_ = false;
        SetStatus(info_, PrefixPlaying);
        Changed();
        return;
    case asIdle:
        StartFromIdle(refused);
        return;
    }
}

void PlaybackController::PlayRow(int row)
{
    // A row out of range, or a click while not idle, is ignored without a message.
    if (state_.ActivityState != asIdle || row < 0 || row >= ActiveList().RowCount())
        return;
    StartFromIdle([this](const QString &text) { dialogs_.message(text); }, row);
}

void PlaybackController::StartFromIdle(const Refusal &refused, int chosenRow)
{
    ConversionListPort &list = ActiveList();
    if (list.RowCount() == 0)
        return;
    // Playing starts at the row the user picked: the one activated, or the one selected when it
    // is checked; otherwise at the first checked file.
    const int firstRow = chosenRow >= 0 ? chosenRow : list.SelectedRow();
    int firstIndex = 0;
    state_.FileQueue.clear();
    useOwnPlayer_ = options_.IsOurMp3Player;
    // The system engine is used unless our own player is chosen; then the wave engine plays for
    // dwWavToMp3 and the decoder for the other modes.
    engine_ = !useOwnPlayer_ ? &engines_.system : state_.DoWhat == dwWavToMp3 ? &engines_.wave : &engines_.decoder;
    for (int row = 0; row < list.RowCount(); ++row) {
        // Every checkbox is disabled for playback; they come back on a refusal below or in
        // LeavePlayingLook.
        list.SetRowCheckBoxEnabled(row, false);
        const QString path = list.RowPath(row);
        // A chosen row joins the queue even when unchecked, and missing files are skipped. Rows 0
        // to 3 with 1 and 3 checked and row 3 selected give the queue [row 1, row 3] with
        // firstIndex 1; when firstRow is not queued, firstIndex stays 0.
        if ((list.RowChecked(row) || row == chosenRow) && fileSystem_.fileExists(path)) {
            if (row == firstRow)
                firstIndex = int(state_.FileQueue.size());
            state_.FileQueue << path;
        }
    }
    if (state_.FileQueue.isEmpty()) {
        refused(state_.DoWhat == dwWavToMp3 ? QStringLiteral("At least check one item !")
                                            : QStringLiteral("At least check one item!"));
        for (int row = 0; row < list.RowCount(); ++row)
            list.SetRowCheckBoxEnabled(row, true);
        return;
    }
    playIndex_ = firstIndex;
    isPaused_ = false;
    silentInARow_ = 0;
    // Playing is entered before the engine starts: an engine that lets events through while it
    // opens then meets a window that already refuses the list commands, and a Stop clicked
    // meanwhile stops this playback.
    EnterPlayingLook();
    activity_.SetActivityState(asPlaying);
    StartStep(state_.FileQueue[playIndex_], playerWave_, PlaybackEngine::StartCause::Play);
    // A Stop clicked while the engine opened leaves playback idle; following and the status are
    // then skipped.
    if (!Playing())
        return;
    engine_->StartFollowing();
    SetStatus(info_, PrefixPlaying);
    Changed();
}

void PlaybackController::btnPauseClick()
{
    if (!Playing())
        return;
    engine_->Pause();
    isPaused_ = true;
    SetStatus(info_, PrefixPaused);
    Changed();
}

void PlaybackController::btnStopClick()
{
    if (!Playing())
        return;
    activity_.SetActivityState(asIdle);
    isPaused_ = false;
    const std::exception_ptr engineFailure = ShutDownEngine();
    Changed();
    // The window is idle again before the failure is shown.
    if (engineFailure)
        std::rethrow_exception(engineFailure);
}

void PlaybackController::btnNextClick()
{
    if (!Playing() || state_.FileQueue.isEmpty())
        return;
    // Next and Previous wrap whatever the cycle option says.
    SwitchTo(playIndex_ + 1 >= state_.FileQueue.size() ? 0 : playIndex_ + 1);
}

void PlaybackController::btnPreviousClick()
{
    if (!Playing() || state_.FileQueue.isEmpty())
        return;
    // Index 0 goes to the last file.
    SwitchTo(playIndex_ - 1 < 0 ? static_cast<int32_t>(state_.FileQueue.size()) - 1 : playIndex_ - 1);
}

void PlaybackController::SwitchTo(int32_t index)
{
    playIndex_ = index;
    // A new step becomes current; when BeforeSwitch lets events through and playback stops or
    // another step begins, StillCurrent fails and the switch goes no further.
    const StepGuard::Step step = steps_.Begin();
    engine_->BeforeSwitch();
    if (!StillCurrent(step))
        return;
    const QString path = state_.FileQueue[playIndex_];
    // heard_ is cleared for each new file; FileEnded uses it to count silent files.
    heard_ = false;
    NewFile();
    SelectRow(path);
    Describe(path, playerWave_);
    engine_->Switch(path, step);
    AfterStart(step);
    Changed();
}

// ---- Steps ----

void PlaybackController::StartStep(const QString &path, TMMWave &describeWave, PlaybackEngine::StartCause cause)
{
    const StepGuard::Step step = steps_.Begin();
    heard_ = false;
    NewFile();
    SelectRow(path);
    Describe(path, describeWave);
    engine_->Start(path, step, cause);
    AfterStart(step);
    Changed();
}

void PlaybackController::NewFile()
{
    // Length and position go back to 0, so SeekTo refuses until the new file's duration is known.
    ++fileStarts_;
    lengthMs_ = 0;
    positionMs_ = 0;
}

void PlaybackController::AfterStart(const StepGuard::Step &step)
{
    // Stopped while the engine let events through: whatever it began must not be heard.
    if (!Playing()) {
        std::exception_ptr ignored;
        // Its failure is dropped: the stop that caused this has already been reported.
        engine_->Stop(ignored);
        return;
    }
    // The status is set only when no later step has taken over.
    if (step.StillCurrent())
        SetStatus(info_, PrefixPlaying);
}

void PlaybackController::SelectRow(const QString &path)
{
    ConversionListPort &list = ActiveList();
    list.ClearSelection();
    for (int row = 0; row < list.RowCount(); ++row) {
        // Paths are matched without regard to case and the first match is selected; with no match,
        // the selection stays cleared.
        if (list.RowPath(row).compare(path, Qt::CaseInsensitive) == 0) {
            list.SetCurrentRow(row);
            return;
        }
    }
}

void PlaybackController::Describe(const QString &path, TMMWave &wave)
{
    if (state_.DoWhat == dwWavToMp3)
        DescribeWaveFile(info_, path, wave);
    else
        DescribeMpegFile(info_, musicInfo_, path);
}

void PlaybackController::EnterPlayingLook()
{
    ActiveList().SetAutoPopup(false);
    window_.PositionSlider().SetEnabled(true);
    window_.GreyTabs();
}

void PlaybackController::LeavePlayingLook()
{
    ConversionListPort &list = ActiveList();
    for (int row = 0; row < list.RowCount(); ++row)
        list.SetRowCheckBoxEnabled(row, true);
    list.SetAutoPopup(true);
    SliderPort &slider = window_.PositionSlider();
    slider.SetValue(0);
    slider.SetEnabled(false);
    window_.RestoreTabs();
}

// ---- The end of a file ----

void PlaybackController::FileEnded(bool kept, TMMWave *describeWave)
{
    if (kept) {
        // A kept file counts as silent when no time or position above 0 came in for it. A dropped
        // file is removed, so playIndex_ then points at the next one.
        silentInARow_ = heard_ ? 0 : silentInARow_ + 1;
        ++playIndex_;
    } else {
        state_.FileQueue.removeAt(playIndex_);
    }
    if (playIndex_ >= state_.FileQueue.size()) {
        // A cycle goes round only while some file in it still plays.
        const bool goRound = options_.IsPlayCycle && !state_.FileQueue.isEmpty() &&
                             silentInARow_ < state_.FileQueue.size();
        if (!goRound) {
            EndOfPlayback();
            return;
        }
        playIndex_ = 0;
    }
    // The caller may pass its own wave to describe the next file; otherwise playerWave_ is used.
    StartStep(state_.FileQueue[playIndex_], describeWave ? *describeWave : playerWave_,
              PlaybackEngine::StartCause::FileEnded);
}

std::exception_ptr PlaybackController::ShutDownEngine()
{
    // The step is superseded first, so a start still in progress does not finish after the
    // shutdown.
    steps_.Supersede();
    lengthMs_ = 0;
    positionMs_ = 0;
    engine_->StopFollowing();
    std::exception_ptr engineFailure;
    // The first failure is kept while the look and the idle text are restored, so the caller can
    // rethrow once the window is idle.
    engine_->Stop(engineFailure);
    LeavePlayingLook();
    ShowIdle(info_);
    return engineFailure;
}

void PlaybackController::EndOfPlayback()
{
    const std::exception_ptr engineFailure = ShutDownEngine();
    activity_.SetActivityState(asIdle);
    isPaused_ = false;
    Changed();
    // The failure is rethrown only after the state is idle and OnChange has run.
    if (engineFailure)
        std::rethrow_exception(engineFailure);
}

// ---- Clocks and slider ----

void PlaybackController::DurationKnown(int64_t milliseconds)
{
    if (!Playing())
        return;
    info_.setDurationTime(MillisecondsClockText(milliseconds));
    // OnChange fires only when the length changes, not on each repeated report of the same length.
    if (milliseconds != lengthMs_) {
        lengthMs_ = milliseconds;
        Changed();
    }
}

void PlaybackController::TimeReached(int64_t milliseconds)
{
    // The clock text updates even when not playing; heard_ and positionMs_ change only during
    // playback.
    if (Playing()) {
        if (milliseconds > 0)
            heard_ = true;
        positionMs_ = milliseconds;
    }
    info_.setCurrentTime(MillisecondsClockText(milliseconds));
}

void PlaybackController::PositionReached(int64_t part, int64_t whole)
{
    if (!Playing())
        return;
    if (part > 0)
        heard_ = true;
    if (!isSliderDragging_)
        window_.PositionSlider().SetValue(static_cast<int>(RoundRatio(part * 100, whole)));
}

void PlaybackController::prgPlayMouseDown() { isSliderDragging_ = true; }

void PlaybackController::prgPlayMouseUp()
{
    if (!Playing())
        return;
    // The slider is the user's again even when the seek fails.
    struct Release {
        bool &dragging;
        // The destructor clears the dragging flag even when Seek throws.
        ~Release() { dragging = false; }
    } release{isSliderDragging_};
    SliderPort &slider = window_.PositionSlider();
    engine_->Seek(slider.Value(), slider.MaxValue());
    if (lengthMs_ > 0)
        Sought(RoundRatio(lengthMs_ * slider.Value(), slider.MaxValue()));
}

void PlaybackController::SeekTo(int64_t milliseconds)
{
    if (!Playing() || lengthMs_ <= 0)
        return;
    // Engines seek to a part of a whole; a time of the length is one.
    const int64_t length = std::min<int64_t>(lengthMs_, std::numeric_limits<int>::max());
    const int64_t target = std::clamp<int64_t>(milliseconds, 0, length);
    engine_->Seek(static_cast<int>(target), static_cast<int>(length));
    SliderPort &slider = window_.PositionSlider();
    if (!isSliderDragging_)
        slider.SetValue(static_cast<int>(RoundRatio(target * slider.MaxValue(), length)));
    Sought(target);
}

void PlaybackController::Sought(int64_t milliseconds)
{
    positionMs_ = milliseconds;
    if (OnSeeked)
        OnSeeked(milliseconds);
}

// ---- What views follow ----

PlaybackController::Status PlaybackController::PlaybackStatus() const
{
    if (!Playing())
        return Status::Stopped;
    return isPaused_ ? Status::Paused : Status::Playing;
}

QString PlaybackController::CurrentFile() const
{
    // The result is empty when not playing or when playIndex_ lies outside the queue.
    if (!Playing() || playIndex_ < 0 || playIndex_ >= state_.FileQueue.size())
        return {};
    return state_.FileQueue[playIndex_];
}

void PlaybackController::Changed()
{
    // OnChange is optional; with none set, changes go unreported.
    if (OnChange)
        OnChange();
}

} // namespace tb
