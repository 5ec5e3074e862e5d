/*
 * Builds the codec components and wires them into the batch driver, the two conversions and their
 * job pools, then carries out start-up, exit and the settings writes that happen outside the
 * options dialog. The constructor's initializer list relies on components_ being declared before
 * the equalizer wrappers, ports and conversions that point into it. Extra conversion jobs come
 * from factories; each extra decoder is recorded so that every later ApplyEqualizer reaches it
 * too. lists() and player() throw std::logic_error until the window has attached its lists and
 * player, and StartUp and Exit both go through lists().
 */
#include "ApplicationCore.h"

#include "audioinfo/AudioInfo.h"
#include "codecs/GogoTea.h"
#include "codecs/XaudioPlayer.h"
#include "convert/CodecJobs.h"
#include "settings/BigIniFile.h"
#include "wavepipe/MMWave.h"
#include "wavepipe/MainWavPlayer.h"
#include "PlayerAssembly.h"
#include "player/Audio.h"

#include <QCoreApplication>
#include <stdexcept>

namespace tb {

CoreComponents::CoreComponents() = default;
CoreComponents::CoreComponents(CoreComponents &&) noexcept = default;
CoreComponents &CoreComponents::operator=(CoreComponents &&) noexcept = default;
CoreComponents::~CoreComponents() = default;

CoreComponents CoreComponents::Load(const QString &libraryFolder)
{
    CoreComponents c;
    c.Decoder = std::make_unique<TXaudioPlayer>(libraryFolder + "decoder.so");
    // A second instance of the same library, so playback and conversion each have a decoder of
    // their own.
    c.mp3Player = std::make_unique<TXaudioPlayer>(libraryFolder + "decoder.so");
    c.Encoder = std::make_unique<TGogoTea>(nullptr, libraryFolder + "encoder.so");
    c.Encoder->SetEncodeType(_STEREO);
    // Conversions run at the normal priority, so a busy desktop does not starve them.
    c.Encoder->SetPriority(tpNormal);
    // Each job encodes in a work area of its own when the library offers them.
    c.EncoderJobLimit = c.Encoder->OwnsWorkArea() ? 64 : 1;
    // The lambdas capture libraryFolder by value, so the factories still work after Load returns.
    // They repeat the stereo mode and priority set on the main encoder above, so a change there
    // must be made here as well.
    c.MakeDecoder = [libraryFolder] { return std::make_unique<TXaudioPlayer>(libraryFolder + "decoder.so"); };
    c.MakeEncoder = [libraryFolder] {
        auto encoder = std::make_unique<TGogoTea>(nullptr, libraryFolder + "encoder.so");
        encoder->SetEncodeType(_STEREO);
        encoder->SetPriority(tpNormal);
        return encoder;
    };
    c.wavInfo = std::make_unique<TMMWave>();
    c.wavPlayer = makeMainWavPlayer();
    c.MusicInfo = std::make_unique<TAudioInfo>();
    c.Mixer = std::make_unique<TAudio>();
    return c;
}

ApplicationCore::ApplicationCore(AppContext &context) : ApplicationCore(context, CoreComponents::Load(context.libraryFolder))
{
}

// Members are built in declaration order, so components_ is already moved in when the wrappers and
// ports below take references into it.
ApplicationCore::ApplicationCore(AppContext &context, CoreComponents components)
    : context_(context), options_(ProgramOptions::Defaults(context.programFolder)), components_(std::move(components)),
      mp3PlayerEqualizerOf_(*components_.mp3Player), decoderEqualizerOf_(*components_.Decoder),
      mp3PlayerEqualizer_(&mp3PlayerEqualizerOf_), decoderEqualizer_(&decoderEqualizerOf_),
      decoderPort_(*components_.Decoder), encoderPort_(*components_.Encoder),
      batch_(state_, *this, options_, context.dialogs, context.shell, context.fileSystem, *this, info_),
      mp3ToWav_(options_, decoderPort_, info_, *components_.MusicInfo),
      wavToMp3_(options_, encoderPort_, info_, *components_.wavInfo, context.fileSystem), mp3ToWavJobs_(mp3ToWav_),
      wavToMp3Jobs_(wavToMp3_)
{
    // Caps each pool. The encoder pool takes min(64, EncoderJobLimit): with a library of one work
    // area that is 1, so WAV to MP3 runs one file at a time.
    constexpr int MostJobs = 64;
    // Without a factory the pool only has the main job for that direction.
    if (components_.MakeDecoder)
        mp3ToWavJobs_.SetFactory([this] { return AnotherMp3ToWavJob(); }, MostJobs);
    if (components_.MakeEncoder)
        wavToMp3Jobs_.SetFactory([this] { return AnotherWavToMp3Job(); }, std::min(MostJobs, components_.EncoderJobLimit));
    batch_.Attach(mp3ToWavJobs_, wavToMp3Jobs_);
    // Only the main decoder and encoder are connected here.
    ConnectDecoderEvents(codecEvents_, *components_.Decoder, mp3ToWav_);
    ConnectEncoderEvents(codecEvents_, *components_.Encoder, wavToMp3_);
}

std::shared_ptr<Conversion> ApplicationCore::AnotherMp3ToWavJob()
{
    std::unique_ptr<TXaudioPlayer> decoder = components_.MakeDecoder();
    // A factory that yields no decoder gives no job.
    if (!decoder)
        return nullptr;
    TXaudioPlayer *player = decoder.get();
    // Every conversion decoder shapes its files with the same equalizer.
    if (equalizerApplied_) {
        EqualizerOf<TXaudioPlayer> target(*player);
        tb::ApplyEqualizer(normalizing_, levels_, nullptr, &target);
    }
    // Only the raw pointer is kept here; the decoder itself moves into the job.
    extraDecoders_.push_back(player);
    return tb::MakeMp3ToWavJob(std::move(decoder), options_, info_, *components_.MusicInfo);
}

std::shared_ptr<Conversion> ApplicationCore::AnotherWavToMp3Job()
{
    return tb::MakeWavToMp3Job(components_.MakeEncoder(), options_, info_, *components_.wavInfo, context_.fileSystem);
}

ApplicationCore::~ApplicationCore() = default;

void ApplicationCore::attachPlayer(PlayerWindowPort *window, SliderPort *volumeSlider)
{
    // The bindings go before the old player, so no relayed event reaches a destroyed player.
    playerEvents_.clear();
    player_.reset();
    ActivityControl &activity = *this;
    // With either part missing no player is built and player() throws, yet playerChanged is still
    // emitted so the other views follow.
    if (window && volumeSlider) {
        player_ = std::make_unique<PlayerAssembly>(
            state_, activity, options_, context_, info_,
            PlayerAssembly::Parts{*components_.mp3Player, *components_.wavPlayer, *components_.MusicInfo,
                                  *components_.wavInfo, *components_.Mixer},
            *window, *volumeSlider);
        playerEvents_.bind(player_->player().OnChange, [this] { emit playerChanged(); });
        playerEvents_.bind(player_->player().OnSeeked, [this](int64_t milliseconds) { emit playerSeeked(milliseconds); });
        playerEvents_.bind(player_->volume().OnChange, [this] { emit volumeChanged(); });
    }
    emit playerChanged();
}

static PlayerAssembly &attached(const std::unique_ptr<PlayerAssembly> &player)
{
    if (!player)
        throw std::logic_error("no player window is attached to the application core");
    return *player;
}

PlaybackController &ApplicationCore::player() const { return attached(player_).player(); }
VolumeController &ApplicationCore::volume() const { return attached(player_).volume(); }
QtSystemPlayer &ApplicationCore::sysPlayer() const { return attached(player_).sysPlayer(); }

ListsPort &ApplicationCore::lists() const
{
    if (!lists_)
        throw std::logic_error("the lists are not attached to the application core");
    return *lists_;
}

void ApplicationCore::SetActivityState(ActivityStates state)
{
    state_.ActivityState = state;
    emit activityStateChanged(state);
}

void ApplicationCore::ProcessPendingEvents() { QCoreApplication::processEvents(); }

void ApplicationCore::StartUp()
{
    // Clearing at start-up counts as a change, so exit always saves the lists.
    lists().ClearLists();
    state_.ListsChanged = true;
    {
        TAppIniFile ini(context_.programFolder);
        options_.Read(ini, context_.programFolder);
        // A folder that cannot be created shows when a conversion writes there.
        context_.fileSystem.createFolders(options_.Mp3Dir);
        context_.fileSystem.createFolders(options_.WavDir);
        // What a crash left half-written in the folders we write to.
        for (const QString &folder : {options_.Mp3Dir, options_.WavDir, context_.programFolder})
            removeOrphanedTemporaries(folder);
        ApplyEqualizer(options_.IsNormalizing, options_.VolLevel);
        ApplyMenuSkin(options_.Skin);
        ApplyButtonSounds(options_.IsActiveSnd, options_.IsClickSnd);
    }
    emit optionsChanged();
    // A missing last playlist is skipped, leaving the lists empty.
    if (context_.fileSystem.fileExists(options_.LastPlayList))
        lists().LoadPlayList(options_.LastPlayList);
}

void ApplicationCore::Exit()
{
    // A second failed save is swallowed, so the window position is still stored and termination is
    // requested.
    try {
        SaveListsAtExit();
    } catch (const std::exception &) {
        // The first failure is shown and the program stays open, so the lists can still be saved
        // elsewhere; after that Exit ends the program: the user knows, and is not asked again.
        if (!exitSaveFailed_) {
            exitSaveFailed_ = true;
            throw;
        }
    }
    StoreWindowPosition();
    emit terminateRequested();
}

void ApplicationCore::SaveListsAtExit()
{
    if (state_.ListsChanged) {
        // When the last playlist is gone, the lists are saved to default.lst in the program
        // folder. That path is written to the settings first, so the next start loads it. A
        // failure in either write propagates to Exit.
        if (!context_.fileSystem.fileExists(options_.LastPlayList)) {
            options_.LastPlayList = context_.programFolder + "default.lst";
            TAppIniFile ini(context_.programFolder);
            ini.WriteString(ProgramOptions::Section, "LastPlayList", options_.LastPlayList);
            ini.UpdateFile();
        }
        lists().SavePlayList(options_.LastPlayList, true);
    }
}

void ApplicationCore::SetWindowPosition(int32_t left, int32_t top)
{
    options_.WindowLeft = left;
    options_.WindowTop = top;
    // Only a reported move makes StoreWindowPosition write anything.
    windowMoved_ = true;
}

void ApplicationCore::StoreWindowPosition()
{
    if (!windowMoved_)
        return; // where it opened: nothing new to keep
    // Cleared before the write, so a failed write is not tried again by a later call (for example,
    // Exit after a system close).
    windowMoved_ = false;
    // A convenience for the next start: a settings file that cannot be written keeps no one
    // from ending the program, and the window then opens where it did this time.
    try {
        TAppIniFile ini(context_.programFolder);
        options_.WriteWindowPosition(ini);
        ini.UpdateFile();
    } catch (const std::exception &) {
    }
}

void ApplicationCore::SetAddFolder(const QString &folder)
{
    // An unchanged folder costs no settings write.
    if (options_.AddDir == folder)
        return;
    options_.AddDir = folder;
    try {
        TAppIniFile ini(context_.programFolder);
        ini.WriteString(ProgramOptions::Section, "AddDir", folder);
        ini.UpdateFile();
    } catch (const std::exception &) {
    }
}

void ApplicationCore::SetPlayCycle(bool on)
{
    if (options_.IsPlayCycle == on)
        return;
    {
        // The write comes first: if it throws, options_ keeps the old value and optionsChanged is
        // not emitted.
        TAppIniFile ini(context_.programFolder);
        ini.WriteBool(ProgramOptions::Section, "IsPlayCycle", on);
        ini.UpdateFile();
    }
    options_.IsPlayCycle = on;
    emit optionsChanged();
}

void ApplicationCore::setEqualizerTargets(EqualizerTarget *mp3Player, EqualizerTarget *decoder)
{
    // Nothing is re-sent here; the new targets receive the next ApplyEqualizer.
    mp3PlayerEqualizer_ = mp3Player;
    decoderEqualizer_ = decoder;
}

void ApplicationCore::ApplyEqualizer(bool normalizing, const VolLevels &levels)
{
    // Stored so that decoders made later by AnotherMp3ToWavJob get the same settings.
    normalizing_ = normalizing;
    levels_ = levels;
    equalizerApplied_ = true;
    tb::ApplyEqualizer(normalizing, levels, mp3PlayerEqualizer_, decoderEqualizer_);
    for (TXaudioPlayer *decoder : extraDecoders_) {
        EqualizerOf<TXaudioPlayer> target(*decoder);
        // The first target is nullptr, so the playback decoder is not set again for each extra
        // decoder.
        tb::ApplyEqualizer(normalizing, levels, nullptr, &target);
    }
}

} // namespace tb
