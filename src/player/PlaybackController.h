// The player: plays the checked files of the active list one after the other through one of three
// engines (the playback decoder, the wave player or the system media player), with pause, stop,
// next, previous, the cycle option, the clocks and the position slider. It works on the shared
// state (ActivityState, DoWhat, FileQueue), on narrow ports and on the PlaybackEngine interface,
// never on widgets and never on what kind of engine plays.
// Everything here runs on the user-interface thread.
#pragma once

#include "PlaybackEngine.h"
#include "PlayerPorts.h"
#include "appstate/AppState.h"
#include "appstate/ProgramOptions.h"
#include "appstate/StepGuard.h"
#include "audioinfo/InfoView.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"

#include <cstdint>
#include <functional>

namespace tb {

class TAudioInfo;
class TMMWave;

class PlaybackController : private PlaybackListener {
public:
    struct Engines {
        PlaybackEngine &decoder; // mp3Player: the MP3 list with our own player
        PlaybackEngine &wave;    // wavPlayer: the WAV list with our own player
        PlaybackEngine &system;  // sysPlayer: either list with the system's player
    };

    // musicInfo probes MPEG files; playerWave is the wave player's wave object, which describes
    // WAV files. The activity goes through `activity`, which owns every change of ActivityState.
    PlaybackController(AppState &state, ActivityControl &activity, const ProgramOptions &options, Dialogs &dialogs,
                       FileSystem &fileSystem, PlayerWindowPort &window, InfoView &info, TAudioInfo &musicInfo,
                       TMMWave &playerWave, Engines engines);

    // The five buttons.
    void btnPlayClick();
    // Play as the button plays, for callers that tell the user in their own way: a refusal (the
    // text the button shows as a message) goes to `refused` instead.
    using Refusal = std::function<void(const QString &text)>;
    void Play(const Refusal &refused);
    // A row of the active list activated (double-click or Enter): from idle, plays the checked
    // files from that row on, the row itself even when it is not checked. Otherwise nothing.
    void PlayRow(int row);
    void btnPauseClick();
    void btnStopClick();
    void btnNextClick();
    void btnPreviousClick();

    // The position slider: a press on the track or the thumb, and its release (which seeks).
    void prgPlayMouseDown();
    void prgPlayMouseUp();

    // Seeks the file playing to a time, as the slider seeks to a place; nothing while idle or
    // before the file's length is known. A failure of the engine is raised.
    void SeekTo(int64_t milliseconds);

    // What views other than the window follow: the status, the file playing (empty while idle),
    // a number that grows with every file started (the same file again counts anew), and the
    // last length and time the engine reported for it (0 until known).
    enum class Status { Stopped, Playing, Paused };
    Status PlaybackStatus() const;
    QString CurrentFile() const;
    int64_t FileStarts() const { return fileStarts_; }
    int64_t LengthMs() const { return lengthMs_; }
    int64_t PositionMs() const { return positionMs_; }

    // Raised when the status, the file playing or its length changed.
    std::function<void()> OnChange;
    // Raised when the position jumped (a seek), with the new time.
    std::function<void(int64_t milliseconds)> OnSeeked;

    // The player's values.
    int32_t PlayIndex() const { return playIndex_; }
    bool IsPaused() const { return isPaused_; }
    bool UseOwnPlayer() const { return useOwnPlayer_; }
    bool IsSliderDragging() const { return isSliderDragging_; }
    // The engine chosen by the last Play from idle.
    const PlaybackEngine &CurrentEngine() const { return *engine_; }

private:
    bool Playing() const { return state_.ActivityState == asPlaying; }
    // True while playback runs and nothing started another file or stopped it since the step began.
    bool StillCurrent(const StepGuard::Step &step) const { return Playing() && step.StillCurrent(); }
    ConversionListPort &ActiveList() { return window_.List(state_.DoWhat); }

    void StartFromIdle(const Refusal &refused, int chosenRow = -1);
    // A file begins: a new start, its length and time not known yet.
    void NewFile();
    void Changed();
    // After a seek to value of maxValue: the new time, for the slider and for OnSeeked.
    void Sought(int64_t milliseconds);
    // Next and Previous: the file at index replaces the one playing; IsPaused keeps its value.
    void SwitchTo(int32_t index);
    // Select, describe and start path; describeWave is the wave object a WAV file is described with.
    void StartStep(const QString &path, TMMWave &describeWave, PlaybackEngine::StartCause cause);
    // After the engine started a file: stops it again when playback was stopped meanwhile.
    void AfterStart(const StepGuard::Step &step);
    void SelectRow(const QString &path);
    void Describe(const QString &path, TMMWave &wave);

    void EnterPlayingLook();
    void LeavePlayingLook();
    void EndOfPlayback();
    // Stops the engine and its polling, drops late news and leaves the playing look; returns the
    // engine's first failure for the caller to raise once the state is idle.
    std::exception_ptr ShutDownEngine();

    // What the engines report.
    bool Plays(const PlaybackEngine &engine) const override { return Playing() && engine_ == &engine; }
    StepGuard &Steps() override { return steps_; }
    void DurationKnown(int64_t milliseconds) override;
    void TimeReached(int64_t milliseconds) override;
    void PositionReached(int64_t part, int64_t whole) override;
    // Keep or drop the file, then go on or end playback.
    void FileEnded(bool kept, TMMWave *describeWave) override;

    AppState &state_;
    ActivityControl &activity_;
    const ProgramOptions &options_;
    Dialogs &dialogs_;
    FileSystem &fileSystem_;
    PlayerWindowPort &window_;
    InfoView &info_;
    TAudioInfo &musicInfo_;
    TMMWave &playerWave_;
    Engines engines_;

    PlaybackEngine *engine_ = &engines_.decoder;
    int32_t playIndex_ = 0;
    bool isPaused_ = false;
    bool useOwnPlayer_ = true;
    bool isSliderDragging_ = false;

    // Every file start and every end of playback begins a new step, so a step that let events
    // through can tell whether a command took over meanwhile, and polls wait while one is under way.
    StepGuard steps_;
    // Whether the current file was heard at all, and how many kept files in a row were not: a
    // cycle of files none of which plays ends instead of going round for ever.
    bool heard_ = false;
    int silentInARow_ = 0;

    int64_t fileStarts_ = 0;
    int64_t lengthMs_ = 0;
    int64_t positionMs_ = 0;
};

} // namespace tb
