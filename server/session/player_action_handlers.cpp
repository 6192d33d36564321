// The discrete actions a client reports: typing, the scoreboard request,
// three short relays, shots, projectiles, a dropped weapon and the client's
// own 64-bit value.
#include "core/server.h"
#include "entities/entity_hold.h"
#include "net/message_sink.h"
#include "net/network.h"
#include "players/player_pool.h"
#include "players/player_streaming.h"
#include "session/player_sync_handlers.h"
#include "shared/message_ids.h"

namespace {

CPlayerPool* Pool()
{
    return g_pServer ? g_pServer->GetPlayerPool() : nullptr;
}

CPlayer* LivePlayer(int slot)
{
    CPlayerPool* pool = Pool();
    CPlayer* player = pool ? pool->Get(slot) : nullptr;
    return player && !player->IsPendingDelete() ? player : nullptr;
}

// The sender of an action: the connection has joined (else it has been
// kicked) and its slot holds a live player.
CPlayer* Actor(int playerId)
{
    if (!g_pServer || g_pServer->CheckJoined(playerId))
        return nullptr;
    return LivePlayer(playerId);
}

// To every player that has `subject` streamed in; `alsoSubject` adds the
// subject itself, last.
void SendToViewers(CPlayer& subject, const BitWriter& out, int reliability, bool alsoSubject)
{
    CPlayerPool* pool = Pool();
    IMessageSink& sink = pool->Services().sink;
    if (IPlayerStreaming* streaming = pool->GetStreaming()) {
        streaming->ForEachViewer(EntityKind::Player, subject.GetId(), [&](CPlayer& viewer) {
            sink.SendToPlayer(viewer.GetId(), out, HIGH_PRIO, reliability);
        });
    }
    if (alsoSubject)
        sink.SendToPlayer(subject.GetId(), out, HIGH_PRIO, reliability);
}

// 164, 168 and 169: the sender's key, an optional value, then the bytes as
// they came.
void RelayBytes(int playerId, const uint8_t* payload, int length, int relayId, bool withValue, int byteCount,
                int reliability)
{
    CPlayer* player = Actor(playerId);
    if (!player)
        return;
    BitReader in = PayloadReader(payload, length);
    BitWriter out;
    out.WriteU8(static_cast<uint8_t>(relayId));
    out.WriteU32(player->GetKey());
    if (withValue)
        out.WriteU32(in.ReadU32());
    for (int i = 0; i < byteCount; ++i)
        out.WriteU8(in.ReadU8());
    SendToViewers(*player, out, reliability, false);
}

}  // namespace

void SendScoreboard(CPlayer& requester)
{
    CPlayerPool* pool = Pool();
    CNetwork* network = g_pServer->GetNetwork();
    BitWriter out;
    out.WriteU8(MSG_PLAYER_LIST);
    out.WriteU8(static_cast<uint8_t>(pool->GetCount()));
    out.WriteU8(requester.m_bAdmin ? 1 : 0);
    for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
        CPlayer* player = pool->Get(slot);
        if (!player)
            continue;
        out.WriteU8(static_cast<uint8_t>(slot));
        out.WriteI32(player->m_nScore);
        out.WriteU32(static_cast<uint32_t>(network ? network->GetPlayerPing(slot) : -1));
        // Addresses are for administrators only.
        if (requester.m_bAdmin)
            out.WriteU32(pool->Services().host.GetPlayerAddress(slot));
    }
    pool->Services().sink.SendToPlayer(requester.GetId(), out, HIGH_PRIO, REL_RELIABLE);
}

void HandleTypingBegin(int playerId, int, const uint8_t*, int)
{
    if (CPlayer* player = Actor(playerId)) {
        CEntityHold hold(player);
        player->SetTyping(true);
    }
}

void HandleTypingEnd(int playerId, int, const uint8_t*, int)
{
    if (CPlayer* player = Actor(playerId)) {
        CEntityHold hold(player);
        player->SetTyping(false);
    }
}

void HandlePlayerListRequest(int playerId, int, const uint8_t*, int)
{
    if (CPlayer* player = Actor(playerId))
        SendScoreboard(*player);
}

void HandleActionA(int playerId, int, const uint8_t* payload, int length)
{
    RelayBytes(playerId, payload, length, MSG_PLAYER_ACTION_A_RELAY, false, 2, REL_RELIABLE_ORDERED);
}

void HandleActionB(int playerId, int, const uint8_t* payload, int length)
{
    RelayBytes(playerId, payload, length, MSG_PLAYER_ACTION_B_RELAY, true, 2, REL_RELIABLE_ORDERED);
}

void HandleActionC(int playerId, int, const uint8_t* payload, int length)
{
    RelayBytes(playerId, payload, length, MSG_PLAYER_ACTION_C_RELAY, false, 3, REL_RELIABLE);
}

void HandleShotReport(int playerId, int, const uint8_t* payload, int length)
{
    CPlayer* player = Actor(playerId);
    if (!player)
        return;
    BitReader in = PayloadReader(payload, length);
    const uint8_t weapon = in.ReadU8();
    const Vector3 first = in.ReadVector3();
    const Vector3 second = in.ReadVector3();
    if (!player->AcceptShot(weapon, g_pServer->GetTime()))
        return;
    BitWriter out;
    out.WriteU8(MSG_SHOT_RELAY);
    out.WriteU32(player->GetKey());
    out.WriteU8(weapon);
    out.WriteVector3(SanitisePosition(first));
    out.WriteVector3(second);
    SendToViewers(*player, out, REL_RELIABLE_ORDERED, true);
}

void HandleProjectileLaunch(int playerId, int, const uint8_t* payload, int length)
{
    CPlayer* player = Actor(playerId);
    if (!player)
        return;
    BitReader in = PayloadReader(payload, length);
    const uint8_t weapon = in.ReadU8();
    const Vector3 position = SanitisePosition(in.ReadVector3());
    const Vector3 second = in.ReadVector3();
    const Quaternion rotation = in.ReadQuaternion();
    ISyncVehicles* vehicles = Pool()->GetSyncLinks().pVehicles;
    const int model = vehicles && player->m_usVehicle ? vehicles->GetModel(player->m_usVehicle) : -1;
    const int serial = player->LaunchProjectile(weapon, position, model, g_pServer->GetTime());
    if (serial < 0)
        return;
    BitWriter out;
    out.WriteU8(MSG_PROJECTILE_RELAY);
    out.WriteU32(player->GetKey());
    out.WriteU8(weapon);
    out.WriteU16(static_cast<uint16_t>(serial));
    out.WriteVector3(position);
    out.WriteVector3(second);
    out.WriteQuaternion(rotation);
    SendToViewers(*player, out, REL_RELIABLE_ORDERED, true);
}

void HandleProjectileExplode(int playerId, int, const uint8_t* payload, int length)
{
    CPlayer* player = Actor(playerId);
    if (!player)
        return;
    BitReader in = PayloadReader(payload, length);
    const uint16_t serial = in.ReadU16();
    const Vector3 position = in.ReadVector3();
    const uint16_t vehicle = in.ReadU16();
    int type = 0;
    if (!player->TakeProjectile(serial, g_pServer->GetTime(), type))
        return;
    (void)position;
    (void)vehicle;
    // The explosion itself comes with the world effects.
}

void HandleWeaponRemoved(int playerId, int, const uint8_t* payload, int length)
{
    CPlayer* player = Actor(playerId);
    if (!player)
        return;
    BitReader in = PayloadReader(payload, length);
    const uint8_t weapon = in.ReadU8();
    (void)weapon;
    // RemoveWeapon(weapon, false) comes with the weapon operations.
}

void HandleClientValue(int playerId, int, const uint8_t* payload, int length)
{
    // The one message taken before the join: no join check here.
    CPlayer* player = LivePlayer(playerId);
    if (!player)
        return;
    BitReader in = PayloadReader(payload, length);
    uint64_t value = 0;
    in.ReadReversedBlock(&value, sizeof value);
    player->m_ullClientValue = value;
}
