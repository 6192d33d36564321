// The discrete actions a client reports: typing, the scoreboard request,
// three short relays, shots, projectiles, a dropped weapon and the client's
// own 64-bit value.
#include "session/server_access.h"
#include "entities/entity_hold.h"
#include "net/message_sink.h"
#include "net/network.h"
#include "players/player_pool.h"
#include "players/player_streaming.h"
#include "session/player_sync_handlers.h"
#include "shared/message_ids.h"
#include "streaming/streamer.h"
#include "streaming/world_effects.h"

namespace {

// To every player that has `subject` streamed in; `alsoSubject` adds the
// subject itself, last.
void SendToViewers(IServer& server, CPlayer& subject, const BitWriter& out, int reliability, bool alsoSubject)
{
    IMessageSink& sink = server.GetSink();
    // Without streaming there are no viewers to find, but the subject can still get its copy
    // below.
    if (IPlayerStreaming* streaming = server.GetPlayerPool()->GetStreaming()) {
        streaming->ForEachViewer(EntityKind::Player, subject.GetId(), [&](CPlayer& viewer) {
            sink.SendToPlayer(viewer.GetId(), out, HIGH_PRIO, reliability);
        });
    }
    if (alsoSubject)
        sink.SendToPlayer(subject.GetId(), out, HIGH_PRIO, reliability);
}

// 164, 168 and 169: the sender's key, an optional value, then the bytes as
// they came.
void RelayBytes(HandlerContext& context, int relayId, bool withValue, int byteCount, int reliability)
{
    // The relay names the sender by its key, not by its slot. Its size is fixed by the arguments,
    // not by the payload: action A gives 1 + 4 + 2 = 7 bytes, B 1 + 4 + 4 + 2 = 11 and C 1 + 4 + 3
    // = 8, with missing input bytes sent as 0.
    BitWriter out;
    out.WriteU8(static_cast<uint8_t>(relayId));
    out.WriteU32(context.player->GetKey());
    if (withValue)
        out.WriteU32(context.in.ReadU32());
    for (int i = 0; i < byteCount; ++i)
        out.WriteU8(context.in.ReadU8());
    SendToViewers(context.server, *context.player, out, reliability, false);
}

}  // namespace

void SendScoreboard(IServer& server, CPlayer& requester)
{
    const CPlayerPool& pool = *server.GetPlayerPool();
    CNetwork* network = server.GetNetwork();
    BitWriter out;
    out.WriteU8(MSG_PLAYER_LIST);
    // The rows below carry no end mark, so this count has to equal the number of slots for which
    // Get returns a player.
    out.WriteU8(static_cast<uint8_t>(pool.GetCount()));
    // Also tells the reader the row size: 1 + 4 + 4 = 9 bytes, or 13 when an address follows.
    out.WriteU8(requester.m_bAdmin ? 1 : 0);
    for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
        const CPlayer* player = pool.Get(slot);
        if (!player)
            continue;
        out.WriteU8(static_cast<uint8_t>(slot));
        out.WriteI32(player->m_nScore);
        // Without an endpoint the ping is -1, which goes out as 0xFFFFFFFF.
        out.WriteU32(static_cast<uint32_t>(network ? network->GetPlayerPing(slot) : -1));
        // Addresses are for administrators only.
        if (requester.m_bAdmin)
            out.WriteU32(pool.Services().host.GetPlayerAddress(slot));
    }
    server.GetSink().SendToPlayer(requester.GetId(), out, HIGH_PRIO, REL_RELIABLE);
}

void HandleTypingBegin(HandlerContext& context)
{
    // Holds the player until the function returns, so the hold covers the whole SetTyping call.
    CEntityHold hold(context.player);
    context.player->SetTyping(true);
}

void HandleTypingEnd(HandlerContext& context)
{
    CEntityHold hold(context.player);
    context.player->SetTyping(false);
}

void HandlePlayerListRequest(HandlerContext& context)
{
    SendScoreboard(context.server, *context.player);
}

void HandleActionA(HandlerContext& context)
{
    RelayBytes(context, MSG_PLAYER_ACTION_A_RELAY, false, 2, REL_RELIABLE_ORDERED);
}

void HandleActionB(HandlerContext& context)
{
    RelayBytes(context, MSG_PLAYER_ACTION_B_RELAY, true, 2, REL_RELIABLE_ORDERED);
}

void HandleActionC(HandlerContext& context)
{
    RelayBytes(context, MSG_PLAYER_ACTION_C_RELAY, false, 3, REL_RELIABLE);
}

void HandleShotReport(HandlerContext& context)
{
    CPlayer& player = *context.player;
    const uint8_t weapon = context.in.ReadU8();
    const Vector3 first = context.in.ReadVector3();
    const Vector3 second = context.in.ReadVector3();
    // AcceptShot decides whether the shot counts; a refused one is relayed to nobody, the shooter
    // included.
    if (!player.AcceptShot(weapon, context.now))
        return;
    BitWriter out;
    out.WriteU8(MSG_SHOT_RELAY);
    out.WriteU32(player.GetKey());
    out.WriteU8(weapon);
    out.WriteVector3(SanitisePosition(first));
    out.WriteVector3(second);
    SendToViewers(context.server, player, out, REL_RELIABLE_ORDERED, true);
}

void HandleProjectileLaunch(HandlerContext& context)
{
    CPlayer& player = *context.player;
    const uint8_t weapon = context.in.ReadU8();
    // Cleaned before use, so that the launch record and the relay get the same position.
    const Vector3 position = SanitisePosition(context.in.ReadVector3());
    const Vector3 second = context.in.ReadVector3();
    const Quaternion rotation = context.in.ReadQuaternion();
    ISyncVehicles* vehicles = context.server.GetPlayerPool()->GetSyncLinks().pVehicles;
    // A vehicle id of 0 means the player is in none; the model is then -1, as it is without a
    // vehicle source.
    const int model = vehicles && player.m_usVehicle ? vehicles->GetModel(player.m_usVehicle) : -1;
    // A negative serial means the launch was refused.
    const int serial = player.LaunchProjectile(weapon, position, model, context.now);
    if (serial < 0)
        return;
    BitWriter out;
    out.WriteU8(MSG_PROJECTILE_RELAY);
    out.WriteU32(player.GetKey());
    out.WriteU8(weapon);
    out.WriteU16(static_cast<uint16_t>(serial));
    out.WriteVector3(position);
    out.WriteVector3(second);
    out.WriteQuaternion(rotation);
    // The launcher gets the relay too: its own message held no serial, and it must name one when
    // it reports the explosion.
    SendToViewers(context.server, player, out, REL_RELIABLE_ORDERED, true);
}

void HandleProjectileExplode(HandlerContext& context)
{
    CPlayer& player = *context.player;
    const uint16_t serial = context.in.ReadU16();
    const Vector3 position = SanitisePosition(context.in.ReadVector3());
    const int vehicleId = context.in.ReadU16();
    int type = 0;
    // The type comes from the projectile found under this serial, not from the message, so a
    // serial that yields none creates no explosion.
    if (!player.TakeProjectile(serial, context.now, type))
        return;
    CStreamer* streamer = context.server.GetStreamer();
    if (!streamer)
        return;
    Explosion explosion;
    explosion.byType = static_cast<uint8_t>(type);
    explosion.uCreatorKey = player.GetKey();
    // Id 0 means no vehicle was hit: the position is then already a world position, and the
    // explosion belongs to the player's world.
    if (vehicleId == 0) {
        explosion.vecPosition = position;
        CreateExplosion(*streamer, player.m_usWorld, explosion);
        return;
    }
    // On a vehicle the position is relative to it; a vehicle the player
    // does not see (or that is gone) takes nothing.
    ISyncVehicles* vehicles = context.server.GetPlayerPool()->GetSyncLinks().pVehicles;
    Vector3 origin;
    Quaternion rotation;
    // The order matters: the source is tested before it is used, and GetPose comes last, filling
    // origin and rotation for the sum below.
    if (!vehicles || !streamer->IsStreamedIn(player.GetId(), EntityKind::Vehicle, vehicleId) ||
        !vehicles->GetPose(vehicleId, origin, rotation))
        return;
    // With the vehicle at (100, 50, 10), unrotated, and a relative position of (0, 2, 1), the
    // explosion is at (100, 52, 11). The sum is a new value, so it is sanitised again.
    explosion.vecPosition = SanitisePosition(origin + Rotate(rotation, position));
    // Uses the vehicle's world, not the player's, and passes the relative position along with the
    // absolute one in the explosion.
    CreateVehicleExplosion(*streamer, static_cast<uint16_t>(vehicles->GetWorld(vehicleId)), vehicleId, position,
                           explosion);
}

void HandleWeaponRemoved(HandlerContext& context)
{
    // The client dropped it: nothing to tell it back.
    context.player->RemoveWeapon(context.in.ReadU8(), false, context.now);
}

void HandleClientValue(HandlerContext& context)
{
    // The table asks for nothing on this message, so context.player is null even for a joined
    // sender and the lookup is done here.
    CPlayer* player = context.server.GetPlayerPool() ? context.server.GetPlayerPool()->GetLive(context.slot) : nullptr;
    if (!player)
        return;
    uint64_t value = 0;
    context.in.ReadReversedBlock(&value, sizeof value);
    player->m_ullClientValue = value;
}
