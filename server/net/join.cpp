#include "net/join.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "MessageIdentifiers.h"
#include "core/banlist.h"
#include "core/output.h"
#include "core/server.h"
#include "net/connection_guard.h"
#include "net/network.h"
#include "players/player_pool.h"
#include "plugins/plugin_manager.h"
#include "shared/address.h"
#include "shared/join.h"
#include "shared/message_ids.h"
#include "shared/wire.h"

// ---- Connection-slot table -------------------------------------------------
//
// Every connection index the networking library hands out has its slot,
// whatever the maximum number of players is at the moment: lowering the
// maximum at run time must not make joined players look unknown (and get
// them kicked at their next message).

void CConnectionTable::Clear()
{
    for (int i = 0; i < CONNECTION_SLOT_COUNT; ++i)
        Reset(i);
}

uint8_t CConnectionTable::GetState(int slot) const
{
    return IsValidSlot(slot) ? m_abyState[slot] : static_cast<uint8_t>(CONNECTION_NONE);
}

void CConnectionTable::SetState(int slot, uint8_t state)
{
    if (IsValidSlot(slot) && state <= CONNECTION_JOINED)
        m_abyState[slot] = state;
}

uint32_t CConnectionTable::GetDeadline(int slot) const
{
    return IsValidSlot(slot) ? m_auDeadline[slot] : 0;
}

void CConnectionTable::SetDeadline(int slot, uint32_t deadline)
{
    if (IsValidSlot(slot))
        m_auDeadline[slot] = deadline;
}

// ---- CServer: connection state, kick and ban ------------------------------

uint8_t CServer::GetConnectionState(int slot) const
{
    return m_connections.GetState(slot);
}

void CServer::SetConnectionState(int slot, uint8_t state)
{
    m_connections.SetState(slot, state);
}

void CServer::Kick(int slot, bool silent)
{
    if (m_pPlayerPool) {
        CPlayer* player = m_pPlayerPool->Get(slot);
        if (player && !player->IsPendingDelete()) {
            if (!silent)
                player->NotifyRemoval(false);
            m_pPlayerPool->Delete(slot, DISCONNECT_KICKED);
        }
    }
    if (m_pNetwork && slot >= 0)
        m_pNetwork->CloseConnection(slot, silent);
    m_connections.Reset(slot);
}

void CServer::Ban(int slot)
{
    if (m_pPlayerPool) {
        CPlayer* player = m_pPlayerPool->Get(slot);
        if (player && !player->IsPendingDelete()) {
            char address[20];
            player->GetIP(address, sizeof address);
            AddBan(address);
            player->NotifyRemoval(true);
            m_pPlayerPool->Delete(slot, DISCONNECT_KICKED);
        }
    }
    if (m_pNetwork && slot >= 0)
        m_pNetwork->CloseConnection(slot, false);
    m_connections.Reset(slot);
}

namespace {

// False when the slot is in the state its message needs. Otherwise the
// connection goes, silently, after a line giving `wrongState` when it is in
// the other state and `unknown` when the slot holds no connection at all.
bool KickUnlessInState(CServer& server, int slot, uint8_t needed, const char* wrongState, const char* unknown)
{
    const uint8_t state = server.GetConnectionState(slot);
    if (state == needed)
        return false;
    Output("Kicking player ID %d, %s", slot, state == CONNECTION_NONE ? unknown : wrongState);
    server.Kick(slot, true);
    return true;
}

}  // namespace

bool CServer::CheckJoined(int slot)
{
    return KickUnlessInState(*this, slot, CONNECTION_JOINED, "tried to send a non-join packet when not yet joined.",
                             "no record of such connection ID exists.");
}

bool CServer::CheckJoining(int slot)
{
    return KickUnlessInState(*this, slot, CONNECTION_CONNECTED, "tried to send join packet when already joined.",
                             "no record of such connection ID exists (when processing join packet).");
}

void CServer::SweepUnidentifiedConnections()
{
    for (int slot = 0; slot < CONNECTION_SLOT_COUNT; ++slot) {
        if (m_connections.GetState(slot) != CONNECTION_CONNECTED)
            continue;
        // Past the deadline, compared on the difference so that it holds
        // across the wrap of the millisecond count.
        if (static_cast<int32_t>(m_uTime - m_connections.GetDeadline(slot)) <= 0)
            continue;
        Output("Disconnecting client at ID %d - hasn't told us who he is.", slot);
        Kick(slot, true);
    }
}

// ---- Handlers ----------------------------------------------------------------

namespace {

// A text field as the player's buffers hold it: everything before the first
// NUL, at most capacity - 1 characters.
void CopyField(char* out, size_t capacity, const std::string& text)
{
    size_t length = strnlen(text.c_str(), text.size());
    if (length > capacity - 1)
        length = capacity - 1;
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

void RefuseJoin(int slot, uint8_t code, const char* format, ...) __attribute__((format(printf, 3, 4)));
void RefuseJoin(int slot, uint8_t code, const char* format, ...)
{
    if (CNetwork* network = g_pServer->GetNetwork()) {
        BitWriter out;
        out.WriteU8(MSG_JOIN_REFUSED);
        out.WriteU8(code);
        network->SendToPlayer(slot, out, HIGH_PRIO, REL_RELIABLE, 0);
    }
    va_list args;
    va_start(args, format);
    OutputV(format, args);
    va_end(args);
    g_pServer->Kick(slot, false);
}

// A length byte, capped, followed by that many bytes (empty when the
// message is too short for them).
std::string ReadCappedText(BitReader& in, uint8_t cap)
{
    uint8_t length = in.ReadU8();
    if (length > cap)
        length = cap;
    return in.ReadText(length);
}

}  // namespace

void HandleConnectionClosed(int playerId, int receivedId, const uint8_t*, int)
{
    if (!g_pServer || !CConnectionTable::IsValidSlot(playerId))
        return;
    if (CPlayerPool* pool = g_pServer->GetPlayerPool()) {
        if (pool->Get(playerId))
            pool->Delete(playerId, receivedId == ID_DISCONNECTION_NOTIFICATION ? DISCONNECT_QUIT : DISCONNECT_TIMEOUT);
    }
    g_pServer->GetConnections().Reset(playerId);
}

void HandleConnectionOpened(int playerId, int, const uint8_t*, int)
{
    if (!g_pServer || !CConnectionTable::IsValidSlot(playerId))
        return;
    CConnectionTable& connections = g_pServer->GetConnections();
    connections.SetState(playerId, CONNECTION_CONNECTED);
    connections.SetDeadline(playerId, g_pServer->GetTime() + IDENTIFICATION_DEADLINE_MS);
    // Its handshake is done: it no longer counts against its address's budget.
    if (CConnectionGuard* guard = g_pServer->GetConnectionGuard(); guard && g_pServer->GetNetwork())
        guard->OnConnectionOpened(*g_pServer->GetNetwork(), playerId);
}

void HandleJoinRequest(int playerId, int, const uint8_t* payload, int length)
{
    if (!g_pServer || g_pServer->CheckJoining(playerId))
        return;
    const int slot = playerId;
    BitReader in = PayloadReader(payload, length);
    const uint32_t magic = in.ReadU32();
    const uint32_t version = in.ReadU32();

    if (slot >= MAX_PLAYERS) {
        RefuseJoin(slot, JOIN_REFUSED_SLOT, "Kicking connecting player at ID %d, ID is out of range.", slot);
        return;
    }
    if (version / 10 > SERVER_VERSION / 10) {
        RefuseJoin(slot, JOIN_REFUSED_NEW_VERSION,
                   "Kicking connecting player at ID %d, version is %d (current %d), using newer version.", slot,
                   static_cast<int>(version), static_cast<int>(SERVER_VERSION));
        return;
    }
    if (version / 10 < SERVER_VERSION / 10) {
        RefuseJoin(slot, JOIN_REFUSED_OLD_VERSION,
                   "Kicking connecting player at ID %d, version is %d (current %d), using older version.", slot,
                   static_cast<int>(version), static_cast<int>(SERVER_VERSION));
        return;
    }
    if (magic != JOIN_MAGIC_CODE) {
        RefuseJoin(slot, JOIN_REFUSED_MAGIC, "Kicking connecting player at ID %d, wrong magic code.", slot);
        return;
    }

    const uint8_t nameLength = in.ReadU8();
    if (nameLength > JOIN_NAME_MAX) {
        RefuseJoin(slot, JOIN_REFUSED_BAD_NAME, "Kicking connecting player at ID %d, nickname too long.", slot);
        return;
    }
    // One byte more than a name may hold, so that a plugin that fills the
    // whole 24-byte buffer still leaves it terminated.
    char name[JOIN_NAME_MAX + 1];
    CopyField(name, sizeof name, in.ReadText(nameLength));
    CPlayerPool* pool = g_pServer->GetPlayerPool();
    if (!pool || !CPlayerPool::ValidateName(name)) {
        RefuseJoin(slot, JOIN_REFUSED_BAD_NAME, "Kicking connecting player at ID %d, invalid nickname.", slot);
        return;
    }
    if (!pool->IsNameFree(name)) {
        RefuseJoin(slot, JOIN_REFUSED_NAME_TAKEN, "Kicking connecting player at ID %d, name already in use.", slot);
        return;
    }

    char password[JOIN_PASSWORD_MAX + 1];
    CopyField(password, sizeof password, ReadCappedText(in, JOIN_PASSWORD_MAX));
    char uid[JOIN_UID_MAX + 1] = "";
    char uid2[JOIN_UID_MAX + 1] = "";
    if (in.ReadBit()) {
        CopyField(uid, sizeof uid, ReadCappedText(in, JOIN_UID_MAX));
        if (in.ReadBit())
            CopyField(uid2, sizeof uid2, ReadCappedText(in, JOIN_UID_MAX));
    }
    if (uid[0] == '\0') {
        RefuseJoin(slot, JOIN_REFUSED_NO_UID, "Kicking connecting player at ID %d, no unique id (v1).", slot);
        return;
    }
    if (uid2[0] == '\0') {
        RefuseJoin(slot, JOIN_REFUSED_NO_UID, "Kicking connecting player at ID %d, no unique id (v2).", slot);
        return;
    }

    char address[24];
    FormatIPv4(g_pServer->GetNetwork() ? g_pServer->GetNetwork()->GetPlayerAddress(slot) : 0, address, sizeof address);

    const bool admitted = PluginManager().OnConnectionRequest(name, JOIN_NAME_MAX, password, address);
    name[JOIN_NAME_MAX] = '\0';
    if (!admitted) {
        RefuseJoin(slot, JOIN_REFUSED_BY_PLUGIN, "Kicking connecting player at ID %d, user '%s' login failed.", slot,
                   name);
        return;
    }
    // A plugin may have dropped the connection while it was asked; a player
    // made for it now would never hear of its leaving.
    if (g_pServer->GetConnectionState(slot) != CONNECTION_CONNECTED)
        return;

    if (!pool->Add(slot, name, uid, uid2, g_pServer->GetTime())) {
        RefuseJoin(slot, JOIN_REFUSED_SLOT, "Kicking connecting player at ID %d, unknown error.", slot);
        return;
    }
    g_pServer->SetConnectionState(slot, CONNECTION_JOINED);
}

void HandleQuit(int playerId, int, const uint8_t* payload, int length)
{
    if (!g_pServer || g_pServer->CheckJoined(playerId))
        return;
    BitReader in = PayloadReader(payload, length);
    const uint8_t reason = in.ReadU8();
    if (CPlayerPool* pool = g_pServer->GetPlayerPool()) {
        if (CPlayer* player = pool->Get(playerId)) {
            Output("Disconnecting player '%s' at ID %d, sent quit packet with reason %d.", player->m_szName, playerId,
                   reason);
            pool->Delete(playerId, reason);
        }
    }
    g_pServer->Kick(playerId, false);
}
