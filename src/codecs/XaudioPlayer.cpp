#include "XaudioPlayer.h"

#include "platform/FileSystem.h"
#include "platform/PathBytes.h"

#include <QCoreApplication>
#include <dlfcn.h>

namespace tb {

namespace {
// Texts may hold file names, which are bytes rather than necessarily UTF-8.
QString text(const char *value) { return value ? pathFromBytes(value) : QString(); }

// Runs before the player object exists, from the delegating constructor, so a missing application
// aborts construction before any member is touched.
std::unique_ptr<MessageWindow> createHiddenWindow()
{
    // The window delivers through the application's event loop; without one nothing would arrive.
    if (!QCoreApplication::instance())
        throw EXaudioException("Cannot Create Hidden Window");
    return std::make_unique<QtMessageWindow>();
}
} // namespace

// Plain concatenation, so the result depends on what executableFolder returns at its end.
QString TXaudioPlayer::DefaultXaudioPath() { return executableFolder() + "decoder.so"; }

// Delegates so that the check on the created window and the handler setup live in one constructor
// only.
TXaudioPlayer::TXaudioPlayer(QString xaudioPath) : TXaudioPlayer(std::move(xaudioPath), createHiddenWindow()) {}

// Loads nothing: the library is opened later by Init, so constructing succeeds even when the
// library file is absent.
TXaudioPlayer::TXaudioPlayer(QString xaudioPath, std::unique_ptr<MessageWindow> window)
    : window_(std::move(window)), xaudioPath_(std::move(xaudioPath))
{
    // A caller passing an empty window gets the same exception as a failed creation.
    if (!window_)
        throw EXaudioException("Cannot Create Hidden Window");
    // Cached in a field because Init hands the library this field's address, not the window
    // itself.
    windowHandle_ = window_->handle();
    // The handler captures this, which stays valid because the class cannot be copied; every
    // message the window delivers ends up in WindowProc.
    window_->setHandler([this](uint32_t msg, uintptr_t wparam, intptr_t lparam) { WindowProc(msg, wparam, lparam); });
}

// The order matters: the player is deleted while the library's entry points are still loaded, the
// library is closed next, and the window goes last.
TXaudioPlayer::~TXaudioPlayer()
{
    // Skipped when Init never succeeded, so a player that was never created is never deleted.
    if (player_) {
        XA_Player *old = player_;
        // player_ reads as absent before the library's delete starts, so any code reached during
        // that call finds no player.
        player_ = nullptr;
        player_delete_(old);
    }
    // Clears every entry point, so WindowProc stops converting messages even if the window still
    // delivers some.
    UnloadXaudio();
    window_.reset();
}

// Reads the live value from the library once a player exists; before that it reports what
// SetPriority stored, initially 3.
uint32_t TXaudioPlayer::Priority() const
{
    return player_ ? static_cast<uint32_t>(player_get_priority_(player_)) : storedPriority_;
}

// With a player the value goes straight to the library and storedPriority_ is left as it was;
// without one it is kept for Init to apply.
void TXaudioPlayer::SetPriority(uint32_t value)
{
    if (player_)
        player_set_priority_(player_, static_cast<int>(value));
    else
        storedPriority_ = value;
}

// Repeated calls are cheap once a player exists. On failure it throws EXaudioException rather than
// returning false.
bool TXaudioPlayer::Init()
{
    if (player_)
        return true;
    // The library is opened only once per object; a later call after a failed version check reuses
    // the open library and repeats the check.
    if (!library_)
        LoadXaudio();
    if (!library_)
        return false;
    // Worked example of the decoding below: a version word of 0x00030200 gives major 3 and minor
    // 2; the low byte is ignored.
    uint32_t version = xaudio_get_version_(2);
    uint32_t major = (version >> 16) & 0xFF;
    uint32_t minor = (version >> 8) & 0xFF;
    // A mismatch throws before player_new_, so no player is ever created against an incompatible
    // library.
    if (major != XA_API_VERSION_MAJOR || minor != XA_API_VERSION_MINOR)
        throw EXaudioException(QString("Xaudio DLL API Mismatch\rExpected ") + QString::number(XA_API_VERSION_MAJOR) +
                               "." + QString::number(XA_API_VERSION_MINOR) + ", Got " +
                               QString::number(major) + "." + QString::number(minor));
    // The library gets the address of windowHandle_, so that field must stay where it is for the
    // player's lifetime.
    if (player_new_(&player_, &windowHandle_) != 0) {
        // player_new_ may have written into player_ before failing, so the field is reset to keep
        // "no player" meaning null.
        player_ = nullptr;
        throw EXaudioException("Cannot Start Xaudio Player");
    }
    // Only a stored value other than the initial 3 is forwarded; otherwise the player keeps what
    // player_new_ gave it.
    if (storedPriority_ != 3)
        player_set_priority_(player_, static_cast<int>(storedPriority_));
    return true;
}

// Throws on every failure and leaves library_ null with all entry points cleared, so Init can tell
// a loaded library from none.
void TXaudioPlayer::LoadXaudio()
{
    // The path is passed as UTF-8 bytes, unlike the S-form commands, which use pathToBytes.
    QByteArray path = xaudioPath_.toUtf8();
    // RTLD_NOW makes unresolved symbols fail here rather than later during playback; RTLD_LOCAL
    // keeps the library's symbols out of the global namespace.
    library_ = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library_)
        throw EXaudioException("Cannot Load Xaudio DLL (" + xaudioPath_ + ")");

    // A generic lambda: it casts the found address to the exact function-pointer type of the field
    // it is given, so each look-up needs only the field and its exported name.
    auto lookUp = [this](auto &entry, const char *name) {
        void *address = dlsym(library_, name);
        if (!address) {
            // Closing here and nulling library_ lets the catch below call UnloadXaudio without
            // closing the handle twice.
            dlclose(library_);
            library_ = nullptr;
            throw EXaudioException(QString("Cannot Find Symbol ") + name + " in Xaudio DLL");
        }
        // remove_reference_t strips the reference from decltype(entry) and yields the field's own
        // pointer type for the cast.
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(address);
    };
    try {
        lookUp(player_new_, "player_new");
        lookUp(player_delete_, "player_delete");
        lookUp(player_set_priority_, "player_set_priority");
        lookUp(player_get_priority_, "player_get_priority");
        lookUp(xaudio_error_string_, "xaudio_error_string");
        lookUp(xaudio_get_version_, "xaudio_get_version");
        lookUp(control_message_send_N_, "control_message_send_N");
        lookUp(control_message_send_P_, "control_message_send_P");
        lookUp(control_message_send_S_, "control_message_send_S");
        lookUp(control_message_send_SS_, "control_message_send_SS");
        lookUp(control_message_send_SI_, "control_message_send_SI");
        lookUp(control_message_send_IPI_, "control_message_send_IPI");
        lookUp(control_message_send_I_, "control_message_send_I");
        lookUp(control_message_send_II_, "control_message_send_II");
        lookUp(control_message_send_III_, "control_message_send_III");
        lookUp(control_message_send_IIII_, "control_message_send_IIII");
        lookUp(control_win32_params_to_message_, "control_win32_params_to_message");
    } catch (...) {
        // Entry points found before the missing one point into the unloaded library.
        UnloadXaudio();
        // Rethrows the same EXaudioException, so the caller sees which symbol was missing.
        throw;
    }
}

// Safe to call with nothing loaded: the dlclose is skipped and the fields are nulled again.
void TXaudioPlayer::UnloadXaudio()
{
    if (library_)
        dlclose(library_);
    // A null library_ is what makes Init and LoadXaudio load again on the next call.
    library_ = nullptr;
    player_new_ = nullptr;
    player_delete_ = nullptr;
    player_set_priority_ = nullptr;
    player_get_priority_ = nullptr;
    xaudio_error_string_ = nullptr;
    xaudio_get_version_ = nullptr;
    control_message_send_N_ = nullptr;
    control_message_send_P_ = nullptr;
    control_message_send_S_ = nullptr;
    control_message_send_SS_ = nullptr;
    // Each entry point is nulled along with the library, so nothing keeps an address into code
    // that dlclose may have unmapped.
    control_message_send_SI_ = nullptr;
    control_message_send_IPI_ = nullptr;
    control_message_send_I_ = nullptr;
    control_message_send_II_ = nullptr;
    control_message_send_III_ = nullptr;
    control_message_send_IIII_ = nullptr;
    // WindowProc tests this entry point before converting, so nulling it stops notification
    // handling.
    control_win32_params_to_message_ = nullptr;
}

// Does not call Init: with the library loaded but no player yet it still returns 0.
uint32_t TXaudioPlayer::GetVersion(uint8_t Which) { return player_ ? xaudio_get_version_(Which) : 0; }

// Unlike GetVersion, this loads the library and creates the player if needed, so it can throw.
QString TXaudioPlayer::ErrorString(int Code)
{
    if (!Init())
        return QString();
    // A null string from the library becomes an empty QString through text.
    return text(xaudio_error_string_(Code));
}

// Form N.
int TXaudioPlayer::Synchronize() { return SendCommand(control_message_send_N_, XA_MSG_COMMAND_SYNC); }
// Each command of this form sends only a code. The return value is the library's status from the
// send, not the queried or changed value.
int TXaudioPlayer::Play() { return SendCommand(control_message_send_N_, XA_MSG_COMMAND_PLAY); }
int TXaudioPlayer::Pause() { return SendCommand(control_message_send_N_, XA_MSG_COMMAND_PAUSE); }
int TXaudioPlayer::Stop() { return SendCommand(control_message_send_N_, XA_MSG_COMMAND_STOP); }
int TXaudioPlayer::InputClose() { return SendCommand(control_message_send_N_, XA_MSG_COMMAND_INPUT_CLOSE); }
int TXaudioPlayer::InputFilterList() { return SendCommand(control_message_send_N_, XA_MSG_COMMAND_INPUT_FILTERS_LIST); }
int TXaudioPlayer::InputModulesList() { return SendCommand(control_message_send_N_, XA_MSG_COMMAND_INPUT_MODULES_LIST); }
int TXaudioPlayer::OutputClose() { return SendCommand(control_message_send_N_, XA_MSG_COMMAND_OUTPUT_CLOSE); }
int TXaudioPlayer::OutputMute() { return SendCommand(control_message_send_N_, XA_MSG_COMMAND_OUTPUT_MUTE); }
int TXaudioPlayer::OutputUnmute() { return SendCommand(control_message_send_N_, XA_MSG_COMMAND_OUTPUT_UNMUTE); }
int TXaudioPlayer::OutputReset() { return SendCommand(control_message_send_N_, XA_MSG_COMMAND_OUTPUT_RESET); }
int TXaudioPlayer::OutputDrain() { return SendCommand(control_message_send_N_, XA_MSG_COMMAND_OUTPUT_DRAIN); }
int TXaudioPlayer::OutputFilterList() { return SendCommand(control_message_send_N_, XA_MSG_COMMAND_OUTPUT_FILTERS_LIST); }
int TXaudioPlayer::OutputModulesList() { return SendCommand(control_message_send_N_, XA_MSG_COMMAND_OUTPUT_MODULES_LIST); }
int TXaudioPlayer::CodecModulesList() { return SendCommand(control_message_send_N_, XA_MSG_COMMAND_CODEC_MODULES_LIST); }
int TXaudioPlayer::GetPlayerMode() { return SendCommand(control_message_send_N_, XA_MSG_GET_PLAYER_MODE); }
int TXaudioPlayer::GetInputName() { return SendCommand(control_message_send_N_, XA_MSG_GET_INPUT_NAME); }
int TXaudioPlayer::GetInputModule() { return SendCommand(control_message_send_N_, XA_MSG_GET_INPUT_MODULE); }
int TXaudioPlayer::GetInputPositionRange() { return SendCommand(control_message_send_N_, XA_MSG_GET_INPUT_POSITION_RANGE); }
int TXaudioPlayer::GetInputTimecodeGranularity() { return SendCommand(control_message_send_N_, XA_MSG_GET_INPUT_TIMECODE_GRANULARITY); }
int TXaudioPlayer::GetOutputName() { return SendCommand(control_message_send_N_, XA_MSG_GET_OUTPUT_NAME); }
int TXaudioPlayer::GetOutputModule() { return SendCommand(control_message_send_N_, XA_MSG_GET_OUTPUT_MODULE); }
int TXaudioPlayer::GetOutputVolume() { return SendCommand(control_message_send_N_, XA_MSG_GET_OUTPUT_VOLUME); }
int TXaudioPlayer::GetOutputChannels() { return SendCommand(control_message_send_N_, XA_MSG_GET_OUTPUT_CHANNELS); }
int TXaudioPlayer::GetOutputPorts() { return SendCommand(control_message_send_N_, XA_MSG_GET_OUTPUT_PORTS); }
int TXaudioPlayer::GetCodecQuality() { return SendCommand(control_message_send_N_, XA_MSG_GET_CODEC_QUALITY); }
int TXaudioPlayer::GetCodecEqualizer() { return SendCommand(control_message_send_N_, XA_MSG_GET_CODEC_EQUALIZER); }
int TXaudioPlayer::GetNotificationMask() { return SendCommand(control_message_send_N_, XA_MSG_GET_NOTIFICATION_MASK); }
int TXaudioPlayer::GetDebugLevel() { return SendCommand(control_message_send_N_, XA_MSG_GET_DEBUG_LEVEL); }

// Form I.
int TXaudioPlayer::Ping(int Tag) { return SendCommand(control_message_send_I_, XA_MSG_COMMAND_PING, Tag); }
// The int argument is passed to the library unchanged as the single I-form parameter.
int TXaudioPlayer::InputModuleQuery(int Module) { return SendCommand(control_message_send_I_, XA_MSG_COMMAND_INPUT_MODULE_QUERY, Module); }
int TXaudioPlayer::OutputModuleQuery(int Module) { return SendCommand(control_message_send_I_, XA_MSG_COMMAND_OUTPUT_MODULE_QUERY, Module); }
int TXaudioPlayer::CodecModuleQuery(int Module) { return SendCommand(control_message_send_I_, XA_MSG_COMMAND_CODEC_MODULE_QUERY, Module); }
int TXaudioPlayer::SetPlayerMode(int Mode) { return SendCommand(control_message_send_I_, XA_MSG_SET_PLAYER_MODE, Mode); }
int TXaudioPlayer::SetInputModule(int Module) { return SendCommand(control_message_send_I_, XA_MSG_SET_INPUT_MODULE, Module); }
int TXaudioPlayer::SetInputPositionRange(int Range) { return SendCommand(control_message_send_I_, XA_MSG_SET_INPUT_POSITION_RANGE, Range); }
int TXaudioPlayer::SetInputTimecodeGranularity(int Granularity)
{
    return SendCommand(control_message_send_I_, XA_MSG_SET_INPUT_TIMECODE_GRANULARITY, Granularity);
}
int TXaudioPlayer::SetOutputModule(int Module) { return SendCommand(control_message_send_I_, XA_MSG_SET_OUTPUT_MODULE, Module); }
int TXaudioPlayer::SetOutputChannels(int Channels) { return SendCommand(control_message_send_I_, XA_MSG_SET_OUTPUT_CHANNELS, Channels); }
int TXaudioPlayer::SetOutputPorts(int Ports) { return SendCommand(control_message_send_I_, XA_MSG_SET_OUTPUT_PORTS, Ports); }
// Widened from a byte, so the library receives a value from 0 to 255.
int TXaudioPlayer::SetCodecQuality(uint8_t Quality)
{
    return SendCommand(control_message_send_I_, XA_MSG_SET_CODEC_QUALITY, static_cast<int>(Quality));
}
int TXaudioPlayer::SetNotificationMask(int Mask) { return SendCommand(control_message_send_I_, XA_MSG_SET_NOTIFICATION_MASK, Mask); }
int TXaudioPlayer::SetDebugLevel(int Level) { return SendCommand(control_message_send_I_, XA_MSG_SET_DEBUG_LEVEL, Level); }

// Forms II and III.
int TXaudioPlayer::InputSeek(int Offset, int Range) { return SendCommand(control_message_send_II_, XA_MSG_COMMAND_INPUT_SEEK, Offset, Range); }
int TXaudioPlayer::SetOutputVolume(int MasterLevel, int PcmLevel, int Balance)
{
    // The III form sends the three levels in the order master, PCM, balance, matching the order of
    // OnNotifyOutputVolume's parameters.
    return SendCommand(control_message_send_III_, XA_MSG_SET_OUTPUT_VOLUME, MasterLevel, PcmLevel, Balance);
}

// Form S.
#define TB_SEND_S(method, code)                                                                                   \
    int TXaudioPlayer::method(const QString &Name)                                                                \
    {                                                                                                             \
        QByteArray bytes = pathToBytes(Name);                                                                     \
        return SendCommand(control_message_send_S_, code, bytes.constData());                                     \
    }
// Names go through pathToBytes, so a file name reaches the library as the bytes the file system
// uses, the same conversion text reverses for names coming back. Each QByteArray lives until
// SendCommand returns, which keeps constData valid for the call.
TB_SEND_S(InputOpen, XA_MSG_COMMAND_INPUT_OPEN)
TB_SEND_S(InputModuleRegister, XA_MSG_COMMAND_INPUT_MODULE_REGISTER)
TB_SEND_S(OutputOpen, XA_MSG_COMMAND_OUTPUT_OPEN)
TB_SEND_S(OutputModuleRegister, XA_MSG_COMMAND_OUTPUT_MODULE_REGISTER)
TB_SEND_S(CodecModuleRegister, XA_MSG_COMMAND_CODEC_MODULE_REGISTER)
TB_SEND_S(GetPlayerEnvironmentInteger, XA_MSG_GET_PLAYER_ENVIRONMENT_INTEGER)
TB_SEND_S(GetPlayerEnvironmentString, XA_MSG_GET_PLAYER_ENVIRONMENT_STRING)
TB_SEND_S(UnsetPlayerEnvironment, XA_MSG_UNSET_PLAYER_ENVIRONMENT)
TB_SEND_S(SetInputName, XA_MSG_SET_INPUT_NAME)
TB_SEND_S(SetOutputName, XA_MSG_SET_OUTPUT_NAME)
#undef TB_SEND_S

// Form SS.
int TXaudioPlayer::SetPlayerEnvironmentString(const QString &Name, const QString &Value)
{
    // Both strings are UTF-8, unlike the S form. Both arrays outlive the send, so the pointers
    // stay valid during it.
    QByteArray name = Name.toUtf8();
    QByteArray value = Value.toUtf8();
    // Name comes first and value second, in the SS form's order.
    return SendCommand(control_message_send_SS_, XA_MSG_SET_PLAYER_ENVIRONMENT_STRING, name.constData(), value.constData());
}

// Form SI.
#define TB_SEND_SI(method, code, second)                                                                          \
    int TXaudioPlayer::method(const QString &Name, int second)                                                    \
    {                                                                                                             \
        QByteArray bytes = Name.toUtf8();                                                                         \
        return SendCommand(control_message_send_SI_, code, bytes.constData(), second);                            \
    }
// The macro's third argument only names the int parameter; the string is encoded as UTF-8.
TB_SEND_SI(InputAddFilter, XA_MSG_COMMAND_INPUT_ADD_FILTER, Where)
TB_SEND_SI(InputRemoveFilter, XA_MSG_COMMAND_INPUT_REMOVE_FILTER, ID)
TB_SEND_SI(OutputAddFilter, XA_MSG_COMMAND_OUTPUT_ADD_FILTER, Where)
TB_SEND_SI(OutputRemoveFilter, XA_MSG_COMMAND_OUTPUT_REMOVE_FILTER, ID)
TB_SEND_SI(SetPlayerEnvironmentInteger, XA_MSG_SET_PLAYER_ENVIRONMENT_INTEGER, Value)
#undef TB_SEND_SI

// Form IPI: the message type is a 16-bit value, zero-extended.
int TXaudioPlayer::InputSendMessage(uint16_t Type, const void *Data, int Size)
{
    // The data pointer and size are passed through as given; nothing here copies or checks them.
    return SendCommand(control_message_send_IPI_, XA_MSG_COMMAND_INPUT_SEND_MESSAGE, static_cast<int>(Type), Data, Size);
}
int TXaudioPlayer::OutputSendMessage(uint16_t Type, const void *Data, int Size)
{
    return SendCommand(control_message_send_IPI_, XA_MSG_COMMAND_OUTPUT_SEND_MESSAGE, static_cast<int>(Type), Data, Size);
}
int TXaudioPlayer::CodecSendMessage(uint16_t Type, const void *Data, int Size)
{
    return SendCommand(control_message_send_IPI_, XA_MSG_COMMAND_CODEC_SEND_MESSAGE, static_cast<int>(Type), Data, Size);
}

// Form P.
int TXaudioPlayer::SetCodecEqualizer(const XA_EqualizerInfo *Equalizer)
{
    // The pointer is passed as given, null included; the cast only fits the P form's untyped
    // parameter.
    return SendCommand(control_message_send_P_, XA_MSG_SET_CODEC_EQUALIZER, static_cast<const void *>(Equalizer));
}

// Lets code outside the event loop, such as tests, force delivery. Each pending message then goes
// through the handler set in the constructor and so through WindowProc.
void TXaudioPlayer::DeliverPendingNotifications()
{
    if (window_)
        window_->deliverPendingNow();
}

// Runs on the thread that delivers the window's messages. Before the library is loaded there is no
// converter, so messages are dropped.
void TXaudioPlayer::WindowProc(uint32_t msg, uintptr_t wparam, intptr_t lparam)
{
    // Window-system messages (below 0x9000) have no default handling to pass through here: this
    // window receives only what the library posts. Every message is offered to the library.
    if (!control_win32_params_to_message_)
        return;
    // Zeroed so that fields the library leaves unset read as zero and null pointers, which
    // RaiseEvent's checks rely on.
    XA_Message message{};
    // player_ may be null here, during destruction or before Init succeeds; a nonzero result means
    // the message is not one the library can convert and no event runs.
    if (control_win32_params_to_message_(player_, &message, msg, wparam, lparam) != 0)
        return;
    // The raw message goes to OnNotifyMessage before any typed event, and on every converted
    // message, including codes RaiseEvent ignores.
    if (OnNotifyMessage)
        OnNotifyMessage(this, message);
    RaiseEvent(message);
}

// Takes the message by non-const reference because OnNotifyCodecEqualizer receives a mutable
// reference into it.
void TXaudioPlayer::RaiseEvent(XA_Message &m)
{
    // The three helpers share one shape across input, output and codec, so each case picks only
    // the event field; text turns null names into empty strings.
    auto moduleInfo = [&](const TXaudioModuleInfoEvent &event) {
        if (event)
            event(this, m.module_info.id, m.module_info.nb_devices, text(m.module_info.name),
                  text(m.module_info.description));
    };
    auto deviceInfo = [&](const TXaudioDeviceInfoEvent &event) {
        if (event)
            event(this, m.device_info.module_id, m.device_info.index, m.device_info.flags, text(m.device_info.name),
                  text(m.device_info.description));
    };
    auto filterInfo = [&](const TXaudioFilterInfoEvent &event) {
        if (event)
            event(this, m.filter_info.id, text(m.filter_info.name));
    };
    // A generic variadic lambda: each argument converts to the event's declared parameter type at
    // the call, for example the pong tag to uint32_t.
    auto raise = [this](const auto &event, auto... args) {
        if (event)
            event(this, args...);
    };

    // Exactly one typed event runs per message, and only if that event is set.
    switch (m.code) {
    case XA_MSG_NOTIFY_READY: raise(OnNotifyReady); break;
    case XA_MSG_NOTIFY_ACK: raise(OnNotifyAck, m.ack.command); break;
    case XA_MSG_NOTIFY_NACK: raise(OnNotifyNack, m.nack.command, m.nack.error); break;
    case XA_MSG_NOTIFY_PONG: raise(OnNotifyPong, m.pong.tag); break;
    case XA_MSG_NOTIFY_EXITED: raise(OnNotifyExited); break;
    // The state is cast to the signed type the event declares; the same cast is used for input and
    // output state.
    case XA_MSG_NOTIFY_PLAYER_STATE: raise(OnNotifyPlayerState, static_cast<int32_t>(m.state.state)); break;
    case XA_MSG_NOTIFY_PLAYER_MODE: raise(OnNotifyPlayerMode, m.mode.mode); break;
    case XA_MSG_NOTIFY_PLAYER_ENVIRONMENT_INTEGER:
        raise(OnNotifyPlayerEnvironmentInteger, text(m.env_integer.name), m.env_integer.value);
        break;
    case XA_MSG_NOTIFY_PLAYER_ENVIRONMENT_STRING:
        raise(OnNotifyPlayerEnvironmentString, text(m.env_string.name), text(m.env_string.value));
        break;
    case XA_MSG_NOTIFY_INPUT_STATE: raise(OnNotifyInputState, static_cast<int32_t>(m.state.state)); break;
    case XA_MSG_NOTIFY_INPUT_NAME: raise(OnNotifyInputName, text(m.name.name)); break;
    case XA_MSG_NOTIFY_INPUT_CAPS: raise(OnNotifyInputCaps, m.caps.caps); break;
    // Offset and range come from one position record and arrive together in a single event.
    case XA_MSG_NOTIFY_INPUT_POSITION: raise(OnNotifyInputPosition, m.position.offset, m.position.range); break;
    case XA_MSG_NOTIFY_INPUT_POSITION_RANGE: raise(OnNotifyInputPositionRange, m.position_range.range); break;
    case XA_MSG_NOTIFY_INPUT_TIMECODE:
        raise(OnNotifyInputTimecode, m.timecode.h, m.timecode.m, m.timecode.s, m.timecode.f);
        break;
    case XA_MSG_NOTIFY_INPUT_TIMECODE_GRANULARITY:
        raise(OnNotifyInputTimecodeGranularity, m.granularity.granularity);
        break;
    case XA_MSG_NOTIFY_INPUT_MODULE: raise(OnNotifyInputModule, m.module_id.id); break;
    case XA_MSG_NOTIFY_INPUT_MODULE_INFO: moduleInfo(OnNotifyInputModuleInfo); break;
    case XA_MSG_NOTIFY_INPUT_DEVICE_INFO: deviceInfo(OnNotifyInputDeviceInfo); break;
    case XA_MSG_NOTIFY_INPUT_FILTER_INFO: filterInfo(OnNotifyInputFilterInfo); break;
    case XA_MSG_NOTIFY_OUTPUT_STATE: raise(OnNotifyOutputState, static_cast<int32_t>(m.state.state)); break;
    case XA_MSG_NOTIFY_OUTPUT_NAME: raise(OnNotifyOutputName, text(m.name.name)); break;
    case XA_MSG_NOTIFY_OUTPUT_CAPS: raise(OnNotifyOutputCaps, m.caps.caps); break;
    case XA_MSG_NOTIFY_OUTPUT_VOLUME:
        raise(OnNotifyOutputVolume, m.volume.master_level, m.volume.pcm_level, m.volume.balance);
        break;
    // Balance, PCM level and master level each read the same volume record as the full volume
    // notification.
    case XA_MSG_NOTIFY_OUTPUT_BALANCE: raise(OnNotifyOutputBalance, m.volume.balance); break;
    case XA_MSG_NOTIFY_OUTPUT_PCM_LEVEL: raise(OnNotifyOutputPcmLevel, m.volume.pcm_level); break;
    case XA_MSG_NOTIFY_OUTPUT_MASTER_LEVEL: raise(OnNotifyOutputMasterLevel, m.volume.master_level); break;
    case XA_MSG_NOTIFY_OUTPUT_CHANNELS: raise(OnNotifyOutputChannels, m.channels.channels); break;
    // Ports are cast to the unsigned type of the cardinal event.
    case XA_MSG_NOTIFY_OUTPUT_PORTS: raise(OnNotifyOutputPorts, static_cast<uint32_t>(m.ports.ports)); break;
    case XA_MSG_NOTIFY_OUTPUT_MODULE: raise(OnNotifyOutputModule, m.module_id.id); break;
    case XA_MSG_NOTIFY_OUTPUT_MODULE_INFO: moduleInfo(OnNotifyOutputModuleInfo); break;
    case XA_MSG_NOTIFY_OUTPUT_DEVICE_INFO: deviceInfo(OnNotifyOutputDeviceInfo); break;
    case XA_MSG_NOTIFY_OUTPUT_FILTER_INFO: filterInfo(OnNotifyOutputFilterInfo); break;
    case XA_MSG_NOTIFY_STREAM_MIME_TYPE: raise(OnNotifyStreamMimeType, text(m.name.name)); break;
    case XA_MSG_NOTIFY_STREAM_DURATION: raise(OnNotifyStreamDuration, m.duration.duration); break;
    case XA_MSG_NOTIFY_STREAM_PARAMETERS:
        raise(OnNotifyStreamParameters, m.stream_parameters.frequency, m.stream_parameters.bitrate,
              m.stream_parameters.nb_channels);
        break;
    case XA_MSG_NOTIFY_STREAM_PROPERTIES:
        // The properties pointer goes to the handler as the message holds it, together with the
        // count from the same record.
        raise(OnNotifyStreamProperties, m.stream_properties.nb_properties, m.stream_properties.properties);
        break;
    case XA_MSG_NOTIFY_CODEC_QUALITY: raise(OnNotifyCodecQuality, m.quality.quality); break;
    case XA_MSG_NOTIFY_CODEC_EQUALIZER:
        // A message without an equalizer gives the handler a zeroed local struct, so the handler
        // never gets a reference made from a null pointer.
        if (OnNotifyCodecEqualizer) {
            XA_EqualizerInfo flat{};
            OnNotifyCodecEqualizer(this, m.equalizer.equalizer ? *m.equalizer.equalizer : flat);
        }
        break;
    case XA_MSG_NOTIFY_CODEC_MODULE: raise(OnNotifyCodecModule, m.module_id.id); break;
    case XA_MSG_NOTIFY_CODEC_MODULE_INFO: moduleInfo(OnNotifyCodecModuleInfo); break;
    case XA_MSG_NOTIFY_CODEC_DEVICE_INFO: deviceInfo(OnNotifyCodecDeviceInfo); break;
    case XA_MSG_NOTIFY_NOTIFICATION_MASK: raise(OnNotifyNotificationMask, m.notification_mask.mask); break;
    case XA_MSG_NOTIFY_DEBUG_LEVEL: raise(OnNotifyDebugLevel, m.debug_level.level); break;
    case XA_MSG_NOTIFY_PROGRESS:
        raise(OnNotifyProgress, m.progress.source, m.progress.progress_code, m.progress.value, text(m.progress.message));
        break;
    case XA_MSG_NOTIFY_DEBUG: raise(OnNotifyDebug, m.debug.source, m.debug.level, text(m.debug.message)); break;
    case XA_MSG_NOTIFY_ERROR: raise(OnNotifyError, m.error.source, m.error.error, text(m.error.message)); break;
    default: break; // 96 to 99 and unknown codes: OnNotifyMessage only
    }
}

} // namespace tb
