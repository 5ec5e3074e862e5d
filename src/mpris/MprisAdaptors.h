// The two MPRIS interfaces as Qt exports them on the bus: org.mpris.MediaPlayer2 (the program)
// and org.mpris.MediaPlayer2.Player (the player). Thin forwards to MprisPlayer, which answer
// each call through the service that published them.
// Qt delivers the calls on the user-interface thread.
#pragma once

#include "MprisPlayer.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

namespace tb {

// How a call is answered: first what the command changed is announced, so a caller that reads
// the properties after the answer finds them announced already; then a refusal goes back as the
// call's D-Bus error.
class MprisCalls {
public:
    virtual ~MprisCalls() = default;
    virtual void Answer(const MprisPlayer::Answer &answer) = 0;
};

class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

public:
    // parent: the object registered on the bus.
    MprisRootAdaptor(QObject *parent, MprisCalls &calls, MprisPlayer &player);

    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const { return QStringLiteral("Tonebridge"); }
    QString DesktopEntry() const { return QStringLiteral("org.tonebridge.Tonebridge"); }
    // OpenUri plays nothing, so no address can be handed over.
    QStringList SupportedUriSchemes() const { return {}; }
    QStringList SupportedMimeTypes() const { return {}; }

public slots:
    void Raise()
    {
        player_.Raise();
        Reply();
    }
    void Quit() { Reply(player_.Quit()); }

private:
    void Reply(const MprisPlayer::Answer &answer = std::nullopt) { calls_.Answer(answer); }
    MprisCalls &calls_;
    MprisPlayer &player_;
};

class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE setLoopStatus)
    Q_PROPERTY(double Rate READ Rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPause)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)

public:
    MprisPlayerAdaptor(QObject *parent, MprisCalls &calls, MprisPlayer &player);

    QString PlaybackStatus() const { return player_.PlaybackStatus(); }
    QString LoopStatus() const { return player_.LoopStatus(); }
    void setLoopStatus(const QString &status)
    {
        player_.SetLoopStatus(status);
        Reply();
    }
    // The player plays at its own pace only; a rate of 0 is taken for Pause, as MPRIS asks.
    double Rate() const { return 1.0; }
    void setRate(double rate) { Reply(rate == 0.0 ? player_.Pause() : std::nullopt); }
    QVariantMap Metadata() const { return player_.Metadata(); }
    double Volume() const { return player_.Volume(); }
    void setVolume(double volume)
    {
        player_.SetVolume(volume);
        Reply();
    }
    qlonglong Position() const { return player_.Position(); }
    bool CanGoNext() const { return player_.CanGoNext(); }
    bool CanGoPrevious() const { return player_.CanGoPrevious(); }
    bool CanPlay() const { return player_.CanPlay(); }
    bool CanPause() const { return player_.CanPause(); }
    bool CanSeek() const { return player_.CanSeek(); }
    bool CanControl() const { return true; }

public slots:
    void Play() { Reply(player_.Play()); }
    void Pause() { Reply(player_.Pause()); }
    void PlayPause() { Reply(player_.PlayPause()); }
    void Stop() { Reply(player_.Stop()); }
    void Next() { Reply(player_.Next()); }
    void Previous() { Reply(player_.Previous()); }
    void Seek(qlonglong Offset) { Reply(player_.Seek(Offset)); }
    void SetPosition(const QDBusObjectPath &TrackId, qlonglong Position) { Reply(player_.SetPosition(TrackId, Position)); }
    void OpenUri(const QString &Uri) { Reply(player_.OpenUri(Uri)); }

signals:
    // The position jumped (microseconds).
    void Seeked(qlonglong Position);

private:
    void Reply(const MprisPlayer::Answer &answer = std::nullopt) { calls_.Answer(answer); }
    MprisCalls &calls_;
    MprisPlayer &player_;
};

} // namespace tb
