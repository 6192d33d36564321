/*
 * Holds the world's settings and clock and keeps clients in step with them. Setters for values
 * that clients need store the value and then broadcast the message that carries it, while
 * SendWorldState sends the whole set to one player. Tick advances the clock and repeats the time
 * messages at intervals. Server name, game mode, password and player limit live in the shared
 * ServerConfig instead, and the host is told when they change.
 */
#include "world/world_settings.h"

#include <cstring>

#include "platform/server_config.h"
#include "net/network.h"
#include "shared/message_ids.h"

namespace {

// Copies at most `capacity - 1` characters; false when the text was cut.
bool CopyText(char* out, size_t capacity, const char* text)
{
    const size_t length = std::strlen(text);
    // One byte is kept for the terminator. With a capacity of 8, seven characters fit, while eight
    // are cut to seven and give false. The capacity must be at least 1.
    const size_t copied = length < capacity ? length : capacity - 1;
    std::memcpy(out, text, copied);
    out[copied] = '\0';
    return copied == length;
}

}  // namespace

CWorldSettings::CWorldSettings(ServerConfig& config, IMessageSink& sink, IWorldHost& host)
    : m_config(config), m_sink(sink), m_host(host)
{
    // No time is known yet, so the clock fields start from 0; Reset sends nothing, so it can run
    // during construction.
    Reset(0);
}

void CWorldSettings::ResetPlayerClasses()
{
    // The cast to void* tells the compiler that clearing a class type byte by byte is meant.
    std::memset(static_cast<void*>(m_aPlayerClasses), 0, sizeof m_aPlayerClasses);
    m_nPlayerClassCount = 0;
    m_vecClassPlayerPosition = Vector3();
    m_vecClassCameraPosition = Vector3();
    m_vecClassCameraLookAt = Vector3();
    m_bClassSelection = true;
}

// Puts the settings back to their defaults without telling anyone: clients already connected learn
// of it from later broadcasts or SendWorldState.
void CWorldSettings::Reset(uint32_t now)
{
    // Must come first, because it zeroes the three class selection vectors that are set below.
    ResetPlayerClasses();
    // The order is maximum x, minimum x, maximum y, minimum y, as in SetWorldBounds.
    m_afWorldBounds[0] = 1550.0f;
    m_afWorldBounds[1] = -2350.0f;
    m_afWorldBounds[2] = 1950.0f;
    m_afWorldBounds[3] = -1950.0f;
    m_vecClassPlayerPosition = Vector3(475.755f, -1717.149f, 63.102f);
    m_vecClassCameraPosition = Vector3(477.508f, -1720.071f, 65.049f);
    m_vecClassCameraLookAt = Vector3(475.755f, -1717.149f, 63.102f);
    m_fVehicleRespawnHeight = 200.0f;
    m_bDeathAnnouncements = true;
    m_bJoinLeaveAnnouncements = true;
    m_uOptionWord = DEFAULT_OPTION_WORD;
    m_bPlayerOptionSeed = false;
    m_byWeather = 0;
    m_byHour = 12;
    m_byMinute = 0;
    // A rate of 0 stops the clock; Tick then skips it.
    m_usTimeRate = 0;
    m_uClockBase = now;
    // Being 0 and not now, this lets the first clock step after a reset be broadcast as soon as
    // now itself exceeds the interval.
    m_uLastTimeMessage = 0;
    m_uServerTime = now;
    m_uLastServerTimeMessage = now;
    m_fGravity = 0.008f;
    m_fGameSpeed = 1.0f;
    m_fWaterLevel = 6.0f;
    m_fMaximumHeight = 10000.0f;
    m_byWorldByte = 0;
    m_effects = EffectSettings();
}

void CWorldSettings::SetWorldBounds(float maxX, float minX, float maxY, float minY)
{
    m_afWorldBounds[0] = maxX;
    m_afWorldBounds[1] = minX;
    m_afWorldBounds[2] = maxY;
    m_afWorldBounds[3] = minY;
}

int CWorldSettings::AddPlayerClass(const PlayerClass& record)
{
    // A full table gives -1; otherwise the result is the new record's index, which GetPlayerClass
    // accepts.
    if (m_nPlayerClassCount >= MAX_PLAYER_CLASSES)
        return -1;
    m_aPlayerClasses[m_nPlayerClassCount] = record;
    return m_nPlayerClassCount++;
}

int CWorldSettings::AddPlayerClass(uint8_t team, uint8_t skin, uint32_t colour, const Vector3& spawn, float heading,
                                   const uint8_t weapons[3], const int32_t ammo[3])
{
    // The braces zero the record, so a field not set below does not hold garbage.
    PlayerClass record{};
    record.byTeam = team;
    record.bySkin = skin;
    record.uColour = colour;
    record.vecSpawn = spawn;
    record.fHeading = heading;
    for (int i = 0; i < 3; ++i) {
        record.abyWeapon[i] = weapons[i];
        // Clamped to 16 bits: -5 becomes 0 and 70000 becomes 65535. A bare cast would turn 70000
        // into 4464.
        record.ausAmmo[i] = static_cast<uint16_t>(ammo[i] < 0 ? 0 : (ammo[i] > 65535 ? 65535 : ammo[i]));
    }
    return AddPlayerClass(record);
}

const PlayerClass* CWorldSettings::GetPlayerClass(int index) const
{
    if (index < 0 || index >= m_nPlayerClassCount)
        return nullptr;
    return &m_aPlayerClasses[index];
}

// Maps an option number to its bit in the option word: 3 gives 0x0008, 13 gives 0x1000 and 20
// gives 0x10000. Numbers without a bit give 0, among them 15 to 18, which are separate flags.
uint32_t CWorldSettings::OptionBit(int option)
{
    // Option 11 sits on 0x4000, not on the next free bit: options 12 to 14
    // were given 0x0800 to 0x2000 and clients read the word as it is.
    if (option >= 0 && option <= 10)
        return 1u << option;
    if (option == 11)
        return 0x4000u;
    if (option >= 12 && option <= 14)
        return 0x0800u << (option - 12);
    if (option >= 19 && option <= 21)
        return 0x8000u << (option - 19);
    return 0;
}

bool CWorldSettings::SetServerOption(int option, bool on)
{
    // These four are kept outside the option word, so changing them sends nothing. They must be
    // handled before OptionBit, which would report them as unknown.
    switch (option) {
    case 15: m_bJoinLeaveAnnouncements = on; return true;
    case 16: m_bDeathAnnouncements = on; return true;
    case 17: m_bPlayerOptionSeed = on; return true;
    case 18: m_bClassSelection = on; return true;
    default: break;
    }
    const uint32_t bit = OptionBit(option);
    if (bit == 0)
        return false;
    const uint32_t word = on ? (m_uOptionWord | bit) : (m_uOptionWord & ~bit);
    // Setting an option to the value it already has still succeeds but causes no broadcast.
    if (word != m_uOptionWord) {
        m_uOptionWord = word;
        BroadcastWorldSettings();
    }
    return true;
}

bool CWorldSettings::GetServerOption(int option) const
{
    switch (option) {
    case 15: return m_bJoinLeaveAnnouncements;
    case 16: return m_bDeathAnnouncements;
    case 17: return m_bPlayerOptionSeed;
    case 18: return m_bClassSelection;
    // An unknown option has bit 0 and so reads as false.
    default: return (m_uOptionWord & OptionBit(option)) != 0;
    }
}

void CWorldSettings::SetWeather(uint8_t weather, uint32_t now)
{
    m_byWeather = weather;
    // The weather travels in the world time message, not with the world settings.
    BroadcastWorldTime(now);
}

void CWorldSettings::SetHour(uint8_t hour, uint32_t now)
{
    m_byHour = hour;
    BroadcastWorldTime(now);
}

void CWorldSettings::SetMinute(uint8_t minute, uint32_t now)
{
    m_byMinute = minute;
    BroadcastWorldTime(now);
}

void CWorldSettings::SetTimeRate(uint16_t millisecondsPerMinute, uint32_t now)
{
    m_usTimeRate = millisecondsPerMinute;
    // Restarts the count, so that time passed under the old rate is not converted at the new one.
    // With a base of 0, setting a rate of 1000 at time 60000 would otherwise jump the clock by 60
    // minutes on the next Tick.
    m_uClockBase = now;
    BroadcastWorldTime(now);
}

void CWorldSettings::SetGravity(float value)
{
    m_fGravity = value;
    BroadcastWorldSettings();
}

void CWorldSettings::SetGameSpeed(float value)
{
    m_fGameSpeed = value;
    BroadcastWorldSettings();
}

void CWorldSettings::SetWaterLevel(float value)
{
    m_fWaterLevel = value;
    BroadcastWorldSettings();
}

void CWorldSettings::SetMaximumHeight(float value)
{
    m_fMaximumHeight = value;
    BroadcastWorldSettings();
}

void CWorldSettings::SetWorldByte(uint32_t value)
{
    // Only the low byte is kept: 0x1FF is stored as 0xFF.
    m_byWorldByte = static_cast<uint8_t>(value & 0xFF);
    BroadcastWorldSettings();
}

void CWorldSettings::SetEffectSettings(const EffectSettings& settings)
{
    m_effects = settings;
    BitWriter out;
    WriteEffectSettings(out);
    m_sink.SendToAll(out, HIGH_PRIO, REL_RELIABLE);
}

void CWorldSettings::WriteWorldSettings(BitWriter& out) const
{
    // Six fields stored as one record (option word first) and sent as that
    // record byte-reversed, which puts the world byte first and every number
    // most significant byte first.
    out.WriteU8(MSG_WORLD_SETTINGS);
    out.WriteU8(m_byWorldByte);
    out.WriteFloat(m_fMaximumHeight);
    out.WriteFloat(m_fWaterLevel);
    out.WriteFloat(m_fGameSpeed);
    out.WriteFloat(m_fGravity);
    out.WriteU32(m_uOptionWord);
}

void CWorldSettings::WriteWorldTime(BitWriter& out) const
{
    out.WriteU8(MSG_WORLD_TIME);
    out.WriteU16(m_usTimeRate);
    out.WriteU8(m_byMinute);
    out.WriteU8(m_byHour);
    out.WriteU8(m_byWeather);
}

void CWorldSettings::WriteEffectSettings(BitWriter& out) const
{
    out.WriteU8(MSG_EFFECT_SETTINGS);
    // The values go out from the seventh down to the first, so a reader must take them in that
    // order.
    out.WriteI32(m_effects.nValue7);
    out.WriteI32(m_effects.nValue6);
    out.WriteU32(m_effects.uValue5);
    out.WriteFloat(m_effects.fValue4);
    out.WriteFloat(m_effects.fValue3);
    out.WriteI32(m_effects.nValue2);
    out.WriteI32(m_effects.nValue1);
}

void CWorldSettings::WriteServerTime(BitWriter& out) const
{
    out.WriteU8(MSG_SERVER_TIME);
    out.WriteU32(m_uServerTime);
}

void CWorldSettings::BroadcastWorldSettings()
{
    BitWriter out;
    WriteWorldSettings(out);
    m_sink.SendToAll(out, HIGH_PRIO, REL_RELIABLE);
}

void CWorldSettings::BroadcastWorldTime(uint32_t now)
{
    BitWriter out;
    WriteWorldTime(out);
    m_sink.SendToAll(out, HIGH_PRIO, REL_RELIABLE);
    // Setters come through here as well, so Tick counts its interval from the last broadcast of
    // either origin.
    m_uLastTimeMessage = now;
}

void CWorldSettings::BroadcastServerTime(uint32_t now)
{
    BitWriter out;
    WriteServerTime(out);
    m_sink.SendToAll(out, HIGH_PRIO, REL_RELIABLE);
    m_uLastServerTimeMessage = now;
}

// Brings one player up to date with the four state messages. The times of the last broadcasts are
// left alone, since the other players received nothing.
void CWorldSettings::SendWorldState(int playerId)
{
    BitWriter out;
    WriteWorldSettings(out);
    m_sink.SendToPlayer(playerId, out, HIGH_PRIO, REL_RELIABLE);
    // The writer is reused, and without the reset the next message would be appended to this one.
    out.Reset();
    WriteWorldTime(out);
    m_sink.SendToPlayer(playerId, out, HIGH_PRIO, REL_RELIABLE);
    out.Reset();
    WriteEffectSettings(out);
    m_sink.SendToPlayer(playerId, out, HIGH_PRIO, REL_RELIABLE);
    out.Reset();
    WriteServerTime(out);
    m_sink.SendToPlayer(playerId, out, HIGH_PRIO, REL_RELIABLE);
}

void CWorldSettings::Tick(uint32_t now)
{
    if (m_usTimeRate != 0) {
        // Unsigned subtraction keeps the elapsed time right even when the millisecond counter
        // wraps past zero.
        const uint32_t minutes = (now - m_uClockBase) / m_usTimeRate;
        if (minutes != 0) {
            // Moves on by whole minutes only, so the remainder is not lost. With a rate of 1000, a
            // base of 5000 and now at 7300, two minutes pass, the base becomes 7000 and 300 ms
            // count towards the next.
            m_uClockBase += minutes * m_usTimeRate;
            // Clients keep the clock in bytes: the elapsed minutes are added
            // modulo 256, exactly as they do it.
            const uint8_t sum = static_cast<uint8_t>(m_byMinute + static_cast<uint8_t>(minutes));
            // At 23:50 with 15 minutes elapsed the sum is 65, which gives hour 0 and minute 5.
            m_byHour = static_cast<uint8_t>(static_cast<uint8_t>(m_byHour + sum / 60) % 24);
            m_byMinute = static_cast<uint8_t>(sum % 60);
            // Clients run the clock themselves, so it is resent only once the interval has passed
            // and not on each minute.
            if (now - m_uLastTimeMessage > TIME_MESSAGE_INTERVAL_MS)
                BroadcastWorldTime(now);
        }
    }
    // Stored before the broadcast, because WriteServerTime sends m_uServerTime and not the time
    // passed in.
    m_uServerTime = now;
    if (now - m_uLastServerTimeMessage > SERVER_TIME_INTERVAL_MS)
        BroadcastServerTime(now);
}

bool CWorldSettings::SetServerName(const char* name)
{
    // A null name counts as empty. The result tells only whether the given name fitted, not what
    // the suffix step does to it.
    const bool fitted = CopyText(m_config.szServerName, sizeof m_config.szServerName, name ? name : "");
    // Runs before the message is written, so clients receive the name as it is finally stored.
    AppendNameSuffix(m_config);
    BitWriter out;
    out.WriteU8(MSG_SERVER_NAME);
    out.WriteString8(m_config.szServerName);
    m_sink.SendToAll(out, HIGH_PRIO, REL_RELIABLE);
    m_host.OnPublicSettingsChanged();
    return fitted;
}

const char* CWorldSettings::GetServerName() const
{
    return m_config.szServerName;
}

bool CWorldSettings::SetGameMode(const char* mode)
{
    // The game mode is not broadcast; only the host hears of the change.
    const bool fitted = CopyText(m_config.szGameMode, sizeof m_config.szGameMode, mode ? mode : "");
    m_host.OnPublicSettingsChanged();
    return fitted;
}

bool CWorldSettings::SetServerPassword(const char* password)
{
    const bool fitted = CopyText(m_config.szPassword, sizeof m_config.szPassword, password ? password : "");
    // Passes the stored copy, so a password that was cut is the same in the network layer and in
    // the configuration.
    m_host.SetPassword(m_config.szPassword);
    m_host.OnPublicSettingsChanged();
    return fitted;
}

void CWorldSettings::SetMaxPlayers(int maxPlayers)
{
    if (maxPlayers < 1)
        maxPlayers = 1;
    // Applied after the lower bound, so the cap has the last word. With a cap of 100, a request
    // for 0 gives 1 and one for 500 gives 100.
    if (maxPlayers > m_config.nMaxPlayersCap)
        maxPlayers = m_config.nMaxPlayersCap;
    m_config.nMaxPlayers = maxPlayers;
    // Passes on the clamped value, so the connection limit agrees with the configuration.
    m_host.SetMaxIncoming(maxPlayers);
    m_host.OnPublicSettingsChanged();
}
