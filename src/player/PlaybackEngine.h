// One way of playing a file, as the playback controller sees it. Three engines stand behind this
// interface: the playback decoder (DecoderPlayback), the wave player (WavePlayback) and the
// system media player (SystemPlayback). Each owns its quirks: how it starts, pauses, seeks and
// stops, which failures it lets through, how it learns where the file is and when it ended.
// Everything here runs on the user-interface thread.
#pragma once

#include "appstate/StepGuard.h"

#include <QString>
#include <cstdint>
#include <exception>

namespace tb {

class PlaybackEngine;
class TMMWave;

// What an engine tells the controller, and what it may ask of it.
class PlaybackListener {
public:
    virtual ~PlaybackListener() = default;
    // True while playback runs on this engine.
    virtual bool Plays(const PlaybackEngine &engine) const = 0;
    // The controller's steps: an engine call that lets events through takes part in one.
    virtual StepGuard &Steps() = 0;
    // News of the file being played: its length, the time heard, the place in it.
    virtual void DurationKnown(int64_t milliseconds) = 0;
    virtual void TimeReached(int64_t milliseconds) = 0;
    virtual void PositionReached(int64_t part, int64_t whole) = 0;
    // The file ended; kept says whether it stays in the queue. A WAV file that follows is
    // described with describeWave, or with the wave player's wave object when it is null.
    virtual void FileEnded(bool kept, TMMWave *describeWave = nullptr) = 0;
};

class PlaybackEngine {
public:
    // Why a file starts: a Play from idle, Next or Previous, or the end of the file before it.
    enum class StartCause { Play, Switch, FileEnded };

    virtual ~PlaybackEngine() = default;

    // The controller it reports to, set once before the first file.
    virtual void Attach(PlaybackListener &listener) = 0;
    // Starts playing path. An engine that lets events through checks `step` afterwards and
    // leaves off when it went stale.
    virtual void Start(const QString &path, const StepGuard::Step &step, StartCause cause) = 0;
    // Next or Previous, before the next file is described.
    virtual void BeforeSwitch() {}
    // Next or Previous: the file playing makes way for path.
    virtual void Switch(const QString &path, const StepGuard::Step &step) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // Stops for good and lets go of the file. A failure the user must hear of is kept in
    // firstFailure (when it holds none yet); the others are passed over.
    virtual void Stop(std::exception_ptr &firstFailure) = 0;
    // Seeks to value of maxValue; a failure is raised.
    virtual void Seek(int value, int maxValue) = 0;
    // While playback runs, engines that are polled keep their timer going.
    virtual void StartFollowing() {}
    virtual void StopFollowing() {}
};

} // namespace tb
