/*
 * Carries out the MPRIS calls on the application core. Commands go through Command, which refuses
 * when there is no player yet or a modal window is open, turns a thrown std::exception into a
 * failure, and answers success as an empty answer. Properties read the playback controller,
 * options and volume control, and count a missing player as stopped. Metadata caches the current
 * file's tags per file start, so it is not const.
 */
#include "MprisPlayer.h"

#include "core/ApplicationCore.h"
#include "platform/ErrorReport.h"
#include "player/PlaybackController.h"
#include "player/VolumeControl.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace tb {

namespace {
const QString DialogOpenText = QStringLiteral("Please answer the open dialog at first!");
} // namespace

MprisPlayer::MprisPlayer(ApplicationCore &core, std::function<void()> raise) : core_(core), raise_(std::move(raise)) {}

// ---- org.mpris.MediaPlayer2 ----

void MprisPlayer::Raise()
{
    if (raise_)
        raise_();
}

MprisPlayer::Answer MprisPlayer::Quit()
{
    // Quit is refused, not queued, while a modal dialog waits.
    if (DialogOpen())
        return Refusal{RefusedError, DialogOpenText};
    // After the answer: saving the lists may fail and show why in a message box.
    QTimer::singleShot(0, &core_, [&core = core_] { ErrorReport::run([&] { core.Exit(); }); });
    return std::nullopt;
}

// ---- Commands ----

MprisPlayer::Answer MprisPlayer::Play()
{
    // During a conversion Play changes nothing and says so, whatever dialog is open.
    const bool converting = core_.state().ActivityState == asConverting;
    // Play reports why it will not start through this callback rather than by throwing; the text
    // becomes a RefusedError only when Command itself passed.
    QString refusal;
    // Passing converting as evenBehindADialog skips the dialog guard during a conversion, so the
    // answer is the player's own refusal.
    Answer answer = Command(
        [&](PlaybackController &player) { player.Play([&](const QString &text) { refusal = text; }); }, converting);
    if (!answer && !refusal.isEmpty())
        return Refusal{RefusedError, refusal};
    return answer;
}

MprisPlayer::Answer MprisPlayer::Pause()
{
    return Command([](PlaybackController &player) { player.btnPauseClick(); });
}

MprisPlayer::Answer MprisPlayer::PlayPause()
{
    // Only Playing pauses; Paused, Stopped or no player go to Play, which then answers any
    // refusal.
    if (Player() && Player()->PlaybackStatus() == PlaybackController::Status::Playing)
        return Pause();
    return Play();
}

MprisPlayer::Answer MprisPlayer::Stop()
{
    return Command([](PlaybackController &player) { player.btnStopClick(); });
}

MprisPlayer::Answer MprisPlayer::Next()
{
    return Command([](PlaybackController &player) { player.btnNextClick(); });
}

MprisPlayer::Answer MprisPlayer::Previous()
{
    return Command([](PlaybackController &player) { player.btnPreviousClick(); });
}

MprisPlayer::Answer MprisPlayer::Seek(int64_t offset)
{
    return Command([&](PlaybackController &player) {
        // Checked inside the command, so an unseekable file answers success while a missing player
        // or an open dialog still answers a refusal.
        if (!CanSeek())
            return;
        // The offset is in microseconds, cut to milliseconds toward zero: at 30000 ms an offset of
        // -45000000 gives -15000, which is clamped to 0 below.
        const int64_t target = player.PositionMs() + offset / 1000;
        // Beyond the end is the next file, as MPRIS has it.
        if (target > player.LengthMs())
            player.btnNextClick();
        else
            player.SeekTo(std::max<int64_t>(target, 0));
    });
}

MprisPlayer::Answer MprisPlayer::SetPosition(const QDBusObjectPath &trackId, int64_t position)
{
    return Command([&](PlaybackController &player) {
        // A position meant for another file, or outside this one, is passed over.
        if (!CanSeek() || trackId.path() != TrackId() || position < 0 || position > player.LengthMs() * 1000)
            return;
        player.SeekTo(position / 1000);
    });
}

MprisPlayer::Answer MprisPlayer::OpenUri(const QString &)
{
    // Playing an address would mean changing the user's lists (and the playlist saved from
    // them) behind the window's back; the player plays the checked files of the active list.
    return Refusal{NotSupportedError,
                   QStringLiteral("Tonebridge plays the checked files of its lists: add the file to a list to play it.")};
}

MprisPlayer::Answer MprisPlayer::Command(const std::function<void(PlaybackController &)> &command,
                                         bool evenBehindADialog)
{
    PlaybackController *player = Player();
    // No player answers FailedError before the dialog check, so a command sent before the window
    // exists never reports a dialog.
    if (!player)
        return Refusal{FailedError, QStringLiteral("The player has no window yet.")};
    if (!evenBehindADialog && DialogOpen())
        return Refusal{RefusedError, DialogOpenText};
    try {
        // Only std::exception is caught; its text goes back as a FailedError.
        command(*player);
    } catch (const std::exception &error) {
        return Refusal{FailedError, ErrorReport::textOf(error)};
    }
    return std::nullopt;
}

bool MprisPlayer::DialogOpen()
{
    // Without a QGuiApplication, as under a plain QCoreApplication, there is no modal window to
    // ask for, so no dialog counts as open.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && QGuiApplication::modalWindow();
}

// ---- Properties ----

PlaybackController *MprisPlayer::Player() const { return core_.hasPlayer() ? &core_.player() : nullptr; }

bool MprisPlayer::Stopped() const
{
    // CanGoNext, CanGoPrevious, CanPause, CanSeek, TrackId, Metadata and Position all build on
    // this.
    return !Player() || Player()->PlaybackStatus() == PlaybackController::Status::Stopped;
}

QString MprisPlayer::PlaybackStatus() const
{
    if (!Player())
        return QStringLiteral("Stopped");
    switch (Player()->PlaybackStatus()) {
    case PlaybackController::Status::Playing:
        return QStringLiteral("Playing");
    case PlaybackController::Status::Paused:
        return QStringLiteral("Paused");
    case PlaybackController::Status::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

QString MprisPlayer::LoopStatus() const
{
    return core_.options().IsPlayCycle ? QStringLiteral("Playlist") : QStringLiteral("None");
}

void MprisPlayer::SetLoopStatus(const QString &status)
{
    // The options dialog, while open, has the last word on the option.
    if ((status != QLatin1String("None") && status != QLatin1String("Playlist")) || DialogOpen())
        return;
    try {
        core_.SetPlayCycle(status == QLatin1String("Playlist"));
    } catch (const std::exception &) {
        // Not stored: the option stays as it was.
    }
}

QString MprisPlayer::TrackId() const
{
    if (Stopped())
        return QString::fromLatin1(NoTrack);
    // The id follows FileStarts, so starting the same file again yields a new id, and a
    // SetPosition carrying the old one is passed over.
    return QString::fromLatin1(TrackIdBase) + QString::number(Player()->FileStarts());
}

QVariantMap MprisPlayer::Metadata()
{
    QVariantMap metadata;
    metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(TrackId())));
    if (Stopped())
        return metadata;
    const PlaybackController &player = *Player();
    const QString path = player.CurrentFile();
    // Tags are read once per file start and kept in tags_ until FileStarts moves on; the second
    // argument is whether WavToMp3 is the active list.
    if (player.FileStarts() != tagsOfStart_) {
        tags_ = ReadTrackTags(path, core_.state().DoWhat == dwWavToMp3);
        tagsOfStart_ = player.FileStarts();
    }
    // A length of 0 leaves mpris:length out; otherwise milliseconds become microseconds.
    if (player.LengthMs() > 0)
        metadata.insert(QStringLiteral("mpris:length"), qlonglong(player.LengthMs() * 1000));
    metadata.insert(QStringLiteral("xesam:title"), tags_.title);
    // The title goes in even when empty; the artist goes in only when present, as a one-item list.
    if (!tags_.artist.isEmpty())
        metadata.insert(QStringLiteral("xesam:artist"), QStringList{tags_.artist});
    metadata.insert(QStringLiteral("xesam:url"), FileUrl(path));
    return metadata;
}

double MprisPlayer::Volume() const
{
    const std::optional<uint32_t> volume = core_.hasPlayer() ? core_.volume().LoudspeakerVolume() : std::nullopt;
    // The loudspeaker volume runs from 0 to 65535: 32768 gives about 0.5, and no player or no
    // reading gives 0.0.
    return volume ? *volume / 65535.0 : 0.0;
}

void MprisPlayer::SetVolume(double volume)
{
    if (!core_.hasPlayer() || std::isnan(volume))
        return;
    // NaN is ignored and everything else is clamped: 1.7 gives 65535, and 0.5 gives
    // lround(32767.5) = 32768.
    core_.volume().SetLoudspeakerVolume(static_cast<uint32_t>(std::lround(std::clamp(volume, 0.0, 1.0) * 65535)));
}

int64_t MprisPlayer::Position() const { return Stopped() ? 0 : Player()->PositionMs() * 1000; }

bool MprisPlayer::CanGoNext() const { return !Stopped(); }
bool MprisPlayer::CanGoPrevious() const { return !Stopped(); }
// Unlike the other Can properties, CanPlay holds while stopped: it needs only a player and no
// conversion running.
bool MprisPlayer::CanPlay() const { return core_.hasPlayer() && core_.state().ActivityState != asConverting; }
bool MprisPlayer::CanPause() const { return !Stopped(); }
bool MprisPlayer::CanSeek() const { return !Stopped() && Player()->LengthMs() > 0; }

QVariantMap MprisPlayer::AnnouncedProperties()
{
    // Every Player property except Position, with Rate and its bounds fixed at 1.0, as the adaptor
    // reports them.
    return {
        {QStringLiteral("PlaybackStatus"), PlaybackStatus()},
        {QStringLiteral("LoopStatus"), LoopStatus()},
        {QStringLiteral("Rate"), 1.0},
        {QStringLiteral("Metadata"), Metadata()},
        {QStringLiteral("Volume"), Volume()},
        {QStringLiteral("MinimumRate"), 1.0},
        {QStringLiteral("MaximumRate"), 1.0},
        {QStringLiteral("CanGoNext"), CanGoNext()},
        {QStringLiteral("CanGoPrevious"), CanGoPrevious()},
        {QStringLiteral("CanPlay"), CanPlay()},
        {QStringLiteral("CanPause"), CanPause()},
        {QStringLiteral("CanSeek"), CanSeek()},
        {QStringLiteral("CanControl"), true},
    };
}

} // namespace tb
