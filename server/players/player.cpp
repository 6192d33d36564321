#include "players/player.h"

#include <cstdio>
#include <cstring>

#include "content/weapon_data.h"
#include "players/announce.h"
#include "entities/entity_hold.h"
#include "entities/sector_grid.h"
#include "net/message_sink.h"
#include "net/network.h"
#include "platform/clock.h"
#include "players/player_pool.h"
#include "players/player_streaming.h"
#include "players/player_world_tables.h"
#include "plugins/plugin_manager.h"
#include "shared/address.h"
#include "shared/message_ids.h"
#include "world/world_settings.h"

namespace {

void CopyName(char* out, size_t capacity, const char* text)
{
    const size_t length = text ? strnlen(text, capacity - 1) : 0;
    if (length)
        std::memcpy(out, text, length);
    out[length] = '\0';
}

}  // namespace

CPlayer::CPlayer(CPlayerPool& pool, int slot, uint32_t key, const char* name, const char* uid, const char* uid2,
                 uint32_t now)
    : CEntity(EntityKind::Player, slot, key), m_pool(pool)
{
    CopyName(m_szName, sizeof m_szName, name);
    CopyName(m_szUID, sizeof m_szUID, uid);
    CopyName(m_szUID2, sizeof m_szUID2, uid2);
    m_uLastUpdateTime = now;
    m_uJoinTime = now;
}

// The order of everything a joining client is sent. Each step belongs to
// its subsystem; a step whose table is empty sends nothing.
void CPlayer::SendJoinMessages()
{
    // Server information: the key, world bounds, names and the store's files.
    SendServerInfo();
    // The option word, its chat-flag bit seeded from server option 17 (which
    // itself sends 194 when it changes the bit), then the word in any case.
    const PlayerServices& services = m_pool.Services();
    SetOption(PLAYER_OPTION_CHAT_FLAG, services.world.GetPlayerOptionSeed());
    SendOptions();
    // World settings, time of day, effect settings, server time.
    services.world.SendWorldState(m_nId);
    // The world key list (nothing while it is empty).
    if (IPlayerStreaming* streaming = m_pool.GetStreaming())
        streaming->SendWorldKeys(*this);
    // Every player already here, in slot order.
    SendOtherPlayers();
    // Weapon-data rules, vehicle handling rules, the coordinate blips of the
    // player's worlds, key binds and radio streams (each only when its table
    // holds something).
    services.weaponData.SendWeaponData(m_nId);
    if (IJoinHandling* handling = m_pool.GetJoinHandling())
        handling->SendHandlingRules(m_nId);
    if (IPlayerWorldTables* tables = m_pool.GetWorldTables())
        tables->SendJoinTables(*this);
    // Then the others learn about the newcomer, and the operator and chat
    // hear of it.
    BitWriter out;
    WriteJoinedMessage(out);
    services.sink.SendToAllExcept(m_nId, out, HIGH_PRIO, REL_RELIABLE_ORDERED);
    AnnounceConnect(*this, services.world);
}

void CPlayer::SendServerInfo()
{
    BitWriter out;
    out.WriteU8(MSG_SERVER_INFO);
    out.WriteU32(m_uKey);
    const CWorldSettings& world = m_pool.Services().world;
    for (int i = 0; i < 4; ++i)
        out.WriteFloat(world.GetWorldBound(i));
    out.WriteString8(world.GetServerName());
    out.WriteString8(m_szName);
    // The store's downloadable files; while the client fetches any of them
    // it may not spawn (the download protocol clears the flag).
    m_bDownloading = m_pool.Services().host.WriteStoreFileList(out) >= 1;
    m_pool.Services().sink.SendToPlayer(m_nId, out, HIGH_PRIO, REL_RELIABLE_ORDERED);
}

void CPlayer::SendOtherPlayers()
{
    for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
        CPlayer* other = m_pool.Get(slot);
        if (!other || other == this)
            continue;
        BitWriter out;
        other->WriteJoinedMessage(out);
        m_pool.Services().sink.SendToPlayer(m_nId, out, HIGH_PRIO, REL_RELIABLE_ORDERED);
    }
}

void CPlayer::WriteJoinedMessage(BitWriter& out) const
{
    out.WriteU8(MSG_PLAYER_JOINED);
    out.WriteU32(m_uKey);
    out.WriteU32(m_uColour);
    out.WriteU16(m_usOptions);
    out.WriteString8(m_szName);
}

CPlayer::~CPlayer()
{
    const uint8_t reason = m_byQuitReason;
    StopSpectators(false);
    AnnounceDisconnect(*this, reason, m_pool.Services().world);
    // Out of any vehicle (with vehicle entry), then out of streaming and the
    // world grid.
    if (IPlayerStreaming* streaming = m_pool.GetStreaming())
        streaming->RemovePlayer(*this);
    LeaveGrid(*this);
    BitWriter out;
    out.WriteU8(MSG_PLAYER_LEFT);
    out.WriteU32(m_uKey);
    out.WriteU8(reason);
    m_pool.Services().sink.SendToAllExcept(m_nId, out, HIGH_PRIO, REL_RELIABLE_ORDERED);
    m_pool.Unlink(m_activeNode);
    PluginManager().OnPlayerDisconnect(this, m_nId, reason);
    // After the callback: a checkpoint a plugin makes for the player there
    // goes with the rest.
    if (IPlayerWorldTables* tables = m_pool.GetWorldTables())
        tables->OnPlayerLeft(m_nId);
    m_pool.OnPlayerDestroyed(m_nId);
}

bool CPlayer::SetName(const char* newName)
{
    if (IsPendingDelete() || !newName)
        return false;
    char name[sizeof m_szName];
    CopyName(name, sizeof name, newName);
    if (!CPlayerPool::ValidateName(name) || !m_pool.IsNameFree(name))
        return false;
    char oldName[sizeof m_szName];
    std::memcpy(oldName, m_szName, sizeof oldName);
    std::memcpy(m_szName, name, sizeof m_szName);

    BitWriter out;
    out.WriteU8(MSG_PLAYER_NAME);
    out.WriteU32(m_uKey);
    out.WriteString8(m_szName);
    m_pool.Services().sink.SendToAll(out, HIGH_PRIO, REL_RELIABLE);
    m_pool.Services().host.OnPlayerListChanged();
    // The dispatcher keeps the player alive through every plugin; afterwards
    // it may be gone, so nothing here touches it again.
    PluginManager().OnPlayerNameChange(this, m_nId, oldName, name);
    return true;
}

bool CPlayer::IsWorldVisible(uint16_t world) const
{
    return world == 0 || world == m_usWorld || world == m_usSecondaryWorld || world == GetPrivateWorld();
}

bool CPlayer::GetIP(char* buffer, size_t size) const
{
    if (!buffer || size == 0)
        return false;
    char scratch[24];
    FormatIPv4(m_pool.Services().host.GetPlayerAddress(m_nId), scratch, sizeof scratch);
    const size_t length = std::strlen(scratch);
    const size_t copied = length < size ? length : size - 1;
    std::memcpy(buffer, scratch, copied);
    buffer[copied] = '\0';
    return copied == length;
}

void CPlayer::RequestKick()
{
    if (!IsPendingDelete())
        m_byPendingRemoval = 1;
}

bool CPlayer::SetState(int32_t newState)
{
    if (IsPendingDelete())
        return true;
    const int32_t oldState = m_nState;
    CEntityHold hold(this);
    PluginManager().OnPlayerStateChange(this, m_nId, oldState, newState);
    if (hold.Release())
        return false;
    if (!IsPendingDelete())
        m_nState = newState;
    return true;
}

void CPlayer::SetOption(uint16_t bits, bool on)
{
    const uint16_t options = static_cast<uint16_t>(on ? (m_usOptions | bits) : (m_usOptions & ~bits));
    if (options == m_usOptions)
        return;
    m_usOptions = options;
    SendOptions();
    // The high bits change how the player looks to others: its viewers hear
    // of them (the others when they stream it in).
    if ((bits & PLAYER_OPTIONS_RELAYED) != 0) {
        BitWriter relay;
        relay.WriteU8(MSG_PLAYER_OPTIONS_RELAY);
        relay.WriteU8(static_cast<uint8_t>(m_nId));
        relay.WriteU16(static_cast<uint16_t>(m_usOptions & PLAYER_OPTIONS_RELAYED));
        SendToViewers(relay, REL_RELIABLE_ORDERED);
    }
}

void CPlayer::SendOptions()
{
    BitWriter out;
    out.WriteU8(MSG_PLAYER_OPTIONS);
    out.WriteU16(m_usOptions);
    out.WriteU8(m_byLevel);
    m_pool.Services().sink.SendToPlayer(m_nId, out, HIGH_PRIO, REL_RELIABLE_ORDERED);
}

void CPlayer::NotifyRemoval(bool banned)
{
    BitWriter out;
    out.WriteU8(MSG_KICKED);
    out.WriteU8(banned ? 1 : 0);
    m_pool.Services().sink.SendToPlayer(m_nId, out, IMMEDIATE_PRIO, REL_RELIABLE_ORDERED);
}

void CPlayer::Process(uint32_t now)
{
    if (IsPendingDelete())
        return;
    CEntityHold hold(this);
    // Entry time-out (with vehicle entry).
    if (m_bEntryGrace && static_cast<int32_t>(now - m_uEntryGraceUntil) > 0)
        m_bEntryGrace = false;
    // An entry that no seat report completed in time is abandoned (no exit
    // callback: the player never sat in the vehicle).
    if (m_byEntryState == 1 && static_cast<int32_t>(now - m_uEntryTimeout) > 0) {
        LeaveAnyVehicle();
        if (IsPendingDelete())
            return;
    }
    if (m_bSpawned && m_byPendingRelay != RELAY_NONE)
        RelayPendingSync();
    // The far-player list, spawned or not.
    if (HasIntervalPassed(m_uLastFarListTime, now, FAR_LIST_INTERVAL_MS)) {
        if (IPlayerStreaming* streaming = m_pool.GetStreaming())
            streaming->SendFarPlayers(*this);
        m_uLastFarListTime = now;
    }
    if (!m_bAway && HasIntervalPassed(m_uLastUpdateTime, now, PLAYER_AWAY_AFTER_MS)) {
        m_bAway = true;
        PluginManager().OnPlayerAwayChange(this, m_nId, true);
    }
}

bool CPlayer::MarkUpdated(uint32_t now)
{
    m_uLastUpdateTime = now;
    if (!m_bAway || IsPendingDelete())
        return true;
    m_bAway = false;
    CEntityHold hold(this);
    PluginManager().OnPlayerAwayChange(this, m_nId, false);
    return !hold.Release();
}
