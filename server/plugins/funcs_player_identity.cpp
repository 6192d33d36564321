// Plugin functions: a player's identity, administration and address bans
// (slots 75 to 86, 88 to 90 and the ping; the player's properties are in
// funcs_player_properties.cpp). See function_table.h for how a slot is added.
//
// Every function that takes a player id answers NotFound for an id outside
// 0 to 99 or an empty slot, first unless its comment in tazu_plugin.h lists
// another check before. A player that is being deleted is still found: its
// getters answer, its setters do nothing (and report Ok).
#include <cstdint>
#include <cstring>

#include "RakPeerInterface.h"
#include "session/server_access.h"
#include "net/network.h"
#include "players/player_pool.h"
#include "plugins/entity_funcs.h"
#include "plugins/function_table.h"
#include "shared/address.h"

namespace {

CPlayer* FindPlayer(int32_t playerId)
{
    return FindIn(g_pServer ? g_pServer->GetPlayerPool() : nullptr, playerId);
}

// ---- Administration, addresses and bans

uint8_t TAZU_CALL IsPlayerAdmin(int32_t playerId)
{
    return EntityValue<uint8_t>(FindPlayer(playerId), 0, [](const CPlayer& p) { return p.m_bAdmin ? 1 : 0; });
}

int32_t TAZU_CALL SetPlayerAdmin(int32_t playerId, uint8_t isAdmin)
{
    // Nothing is sent: the flag only decides what the admin messages may do.
    return EntityAction(FindPlayer(playerId), [isAdmin](CPlayer& p) { p.m_bAdmin = isAdmin != 0; });
}

// Slots 77 to 79: the buffer is cleared before the id is checked, so that a
// caller that ignores the code still reads an empty text.
int32_t CopyPlayerText(int32_t playerId, char* buffer, size_t bufferSize, const char* (*select)(const CPlayer&))
{
    if (!buffer)
        return NullPointer;
    if (bufferSize != 0)
        buffer[0] = '\0';
    const CPlayer* player = FindPlayer(playerId);
    if (!player)
        return NotFound;
    return CopyTextOut(buffer, bufferSize, select(*player));
}

int32_t TAZU_CALL GetPlayerIP(int32_t playerId, char* buffer, size_t bufferSize)
{
    if (!buffer)
        return FuncResult(NullPointer);
    if (bufferSize != 0)
        buffer[0] = '\0';
    const CPlayer* player = FindPlayer(playerId);
    if (!player)
        return FuncResult(NotFound);
    char address[24];
    player->GetIP(address, sizeof address);
    return FuncResult(CopyTextOut(buffer, bufferSize, address));
}

int32_t TAZU_CALL GetPlayerUniqueId(int32_t playerId, char* buffer, size_t bufferSize)
{
    return FuncResult(
        CopyPlayerText(playerId, buffer, bufferSize, [](const CPlayer& p) -> const char* { return p.m_szUID; }));
}

int32_t TAZU_CALL GetPlayerUniqueId2(int32_t playerId, char* buffer, size_t bufferSize)
{
    return FuncResult(
        CopyPlayerText(playerId, buffer, bufferSize, [](const CPlayer& p) -> const char* { return p.m_szUID2; }));
}

int32_t TAZU_CALL KickPlayer(int32_t playerId)
{
    if (!FindPlayer(playerId))
        return FuncResult(NotFound);
    // 179 with 0, deletion with reason 2 (the leave callbacks run inside),
    // connection closed.
    g_pServer->Kick(playerId, false);
    return FuncResult(Ok);
}

int32_t TAZU_CALL BanPlayer(int32_t playerId)
{
    if (!FindPlayer(playerId))
        return FuncResult(NotFound);
    g_pServer->Ban(playerId);
    return FuncResult(Ok);
}

// Slots 82 to 85 take a text that the server would otherwise read through
// blindly: a null one is refused with NullPointer and changes nothing.

int32_t TAZU_CALL AddAddressBan(const char* address)
{
    if (!address)
        return FuncResult(NullPointer);
    // Only what the ban list can hold: a longer text would be ignored by the
    // networking library yet written to the file, and one with spaces would
    // come back as several bans after a restart.
    if (std::strlen(address) > 15)
        return FuncResult(InputTooLong);
    if (!IsBanAddress(address))
        return FuncResult(OutOfRange);
    if (!g_pServer)
        return FuncResult(RequestFailed);
    g_pServer->AddBan(address);
    return FuncResult(Ok);
}

uint8_t TAZU_CALL RemoveAddressBan(const char* address)
{
    if (!address)
        return FuncValue<uint8_t>(0, NullPointer);
    if (!g_pServer)
        return FuncValue<uint8_t>(0, RequestFailed);
    // 1 only when the ban file held the address; the in-memory ban is lifted
    // either way.
    return FuncValue<uint8_t>(g_pServer->RemoveBan(address) ? 1 : 0, Ok);
}

uint8_t TAZU_CALL IsAddressBanned(const char* address)
{
    if (!address)
        return FuncValue<uint8_t>(0, NullPointer);
    CNetwork* network = g_pServer ? g_pServer->GetNetwork() : nullptr;
    return FuncValue<uint8_t>(network && network->IsBanned(address) ? 1 : 0, Ok);
}

int32_t TAZU_CALL FindPlayerByName(const char* name)
{
    if (!name)
        return FuncValue(-1, NullPointer);
    const CPlayerPool* pool = g_pServer ? g_pServer->GetPlayerPool() : nullptr;
    // Case-sensitive, unlike the uniqueness of names.
    return FuncValue<int32_t>(pool ? pool->FindByName(name) : -1, Ok);
}

// ---- Lookup, name and state

uint8_t TAZU_CALL IsPlayerConnected(int32_t playerId)
{
    return FuncValue<uint8_t>(FindPlayer(playerId) ? 1 : 0, Ok);
}

uint32_t TAZU_CALL GetPlayerKey(int32_t playerId)
{
    return EntityValue<uint32_t>(FindPlayer(playerId), 0, [](const CPlayer& p) { return p.GetKey(); });
}

int32_t TAZU_CALL GetPlayerName(int32_t playerId, char* buffer, size_t bufferSize)
{
    if (!buffer)
        return FuncResult(NullPointer);
    const CPlayer* player = FindPlayer(playerId);
    if (!player)
        return FuncResult(NotFound);
    return FuncResult(CopyTextOut(buffer, bufferSize, player->GetName()));
}

constexpr size_t PLAYER_NAME_FIELD_SIZE = sizeof(CPlayer::m_szName) - 1;  // 24: one more than a name may have

int32_t TAZU_CALL SetPlayerName(int32_t playerId, const char* name)
{
    if (!name)
        return FuncResult(NullPointer);
    CPlayer* player = FindPlayer(playerId);
    if (!player)
        return FuncResult(NotFound);
    // A name that does not fit is refused whole rather than cut: a cut name
    // could be another player's.
    if (strnlen(name, PLAYER_NAME_FIELD_SIZE) >= PLAYER_NAME_FIELD_SIZE)
        return FuncResult(InputTooLong);
    if (player->IsPendingDelete())
        return FuncResult(Ok);
    // Validation, 154 to everyone and OnPlayerNameChange (which may delete
    // the player: nothing here touches it afterwards).
    return FuncResult(player->SetName(name) ? Ok : NameRejected);
}

int32_t TAZU_CALL GetPlayerLastPing(int32_t playerId)
{
    // -1 while the networking library knows no ping for the connection.
    return EntityValue<int32_t>(FindPlayer(playerId), 0, [playerId](const CPlayer&) {
        CNetwork* network = g_pServer->GetNetwork();
        return network ? network->GetPlayerPing(playerId) : -1;
    });
}

}  // namespace

void FillPlayerIdentitySlots(PluginFuncs& funcs)
{
    funcs.IsPlayerAdmin = IsPlayerAdmin;
    funcs.SetPlayerAdmin = SetPlayerAdmin;
    funcs.GetPlayerIP = GetPlayerIP;
    funcs.GetPlayerUniqueId = GetPlayerUniqueId;
    funcs.GetPlayerUniqueId2 = GetPlayerUniqueId2;
    funcs.KickPlayer = KickPlayer;
    funcs.BanPlayer = BanPlayer;
    funcs.AddAddressBan = AddAddressBan;
    funcs.RemoveAddressBan = RemoveAddressBan;
    funcs.IsAddressBanned = IsAddressBanned;
    funcs.FindPlayerByName = FindPlayerByName;
    funcs.IsPlayerConnected = IsPlayerConnected;
    funcs.GetPlayerKey = GetPlayerKey;
    funcs.GetPlayerName = GetPlayerName;
    funcs.SetPlayerName = SetPlayerName;
    funcs.GetPlayerLastPing = GetPlayerLastPing;
}
