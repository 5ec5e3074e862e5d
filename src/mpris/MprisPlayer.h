// The player as the MPRIS interfaces describe it: the values of their properties read from the
// application core, and their commands carried out by the core's player under the rules of the
// window's buttons. A command that is refused, or fails, answers its caller with a D-Bus error
// instead of a message box: a box would hold the bus call until the user closed it, and the
// caller (a panel, a media key, playerctl) is the one to hear why.
// User-interface thread only.
#pragma once

#include "TrackTags.h"

#include <QDBusObjectPath>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <optional>

namespace tb {

class ApplicationCore;
class PlaybackController;

class MprisPlayer {
public:
    // Error names of the answers.
    static constexpr const char *RefusedError = "org.tonebridge.Tonebridge.Error.Refused";
    static constexpr const char *FailedError = "org.tonebridge.Tonebridge.Error.Failed";
    static constexpr const char *NotSupportedError = "org.freedesktop.DBus.Error.NotSupported";
    // The track id while nothing plays, as MPRIS names it.
    static constexpr const char *NoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
    // Track ids are this followed by the number of the file's start.
    static constexpr const char *TrackIdBase = "/org/tonebridge/Tonebridge/Track/";

    // A command's answer when it did not go ahead: a D-Bus error name and its text.
    struct Refusal {
        QString name;
        QString text;
    };
    using Answer = std::optional<Refusal>;

    // raise brings the main window forward.
    MprisPlayer(ApplicationCore &core, std::function<void()> raise);

    // org.mpris.MediaPlayer2
    void Raise();
    // Ends the program as the exit button does, once the call has been answered.
    Answer Quit();

    // org.mpris.MediaPlayer2.Player. Offsets and positions are in microseconds.
    Answer Play();
    Answer Pause();
    Answer PlayPause();
    Answer Stop();
    Answer Next();
    Answer Previous();
    Answer Seek(int64_t offset);
    Answer SetPosition(const QDBusObjectPath &trackId, int64_t position);
    Answer OpenUri(const QString &uri);

    QString PlaybackStatus() const;
    QString LoopStatus() const;
    // Qt answers property writes itself, without a way to refuse one: a value that cannot be
    // taken leaves the property as it was, which is what the caller then reads back.
    // "None" and "Playlist" set the cycle option; the player has no loop of one track.
    void SetLoopStatus(const QString &status);
    QVariantMap Metadata();
    // The loudspeaker volume, 0 to 1, through the mixer as the volume slider sets it.
    double Volume() const;
    void SetVolume(double volume);
    int64_t Position() const;
    bool CanGoNext() const;
    bool CanGoPrevious() const;
    bool CanPlay() const;
    bool CanPause() const;
    bool CanSeek() const;

    // Every property of the Player interface that announces its changes (all but Position),
    // by name.
    QVariantMap AnnouncedProperties();

private:
    bool Stopped() const;
    // The player, when a window has attached one.
    PlaybackController *Player() const;
    // Runs a command on the player: refused while a dialog waits for an answer (the window's
    // buttons cannot be reached then either), a failure answered with its text.
    Answer Command(const std::function<void(PlaybackController &)> &command, bool evenBehindADialog = false);
    static bool DialogOpen();
    QString TrackId() const;

    ApplicationCore &core_;
    std::function<void()> raise_;
    // The tags of the file started last, read once per start.
    int64_t tagsOfStart_ = -1;
    TrackTags tags_;
};

} // namespace tb
