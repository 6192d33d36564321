/*
 * Sends explosions and sounds to the players who should notice them, keeping no state of its own.
 * The public functions pick receivers through the player grid and then write a separate message
 * for each. An explosion on a vehicle changes form from receiver to receiver, depending on what
 * the streamer says that player has streamed in.
 */
#include "streaming/world_effects.h"

#include <cmath>

#include "net/message_sink.h"
#include "net/network.h"
#include "players/player_pool.h"
#include "shared/message_ids.h"
#include "streaming/streamer.h"

namespace {

void SendExplosion(CStreamer& streamer, CPlayer& receiver, const Explosion& explosion, const Vector3& position,
                   uint16_t vehicle)
{
    BitWriter out;
    out.WriteU8(MSG_EXPLOSION);
    out.WriteU8(explosion.byType);
    out.WriteFloat(position.x);
    out.WriteFloat(position.y);
    out.WriteFloat(position.z);
    out.WriteU32(explosion.uCreatorKey);
    out.WriteU8(explosion.byFlag);
    // Tells the receiver how to read the position: 0 marks a world position, another value an
    // offset in that vehicle's axes. Vehicle ids start at 1, so 0 is free for this.
    out.WriteU16(vehicle);
    streamer.Sink().SendToPlayer(receiver.GetId(), out, HIGH_PRIO, REL_RELIABLE);
}

// Calls visit(CPlayer&) for every player in the cells around the spot who
// sees the world.
template <class TVisit>
void ForPlayersAround(CStreamer& streamer, uint16_t world, const Vector3& at, float halfSize, TVisit&& visit)
{
    streamer.GetGrid(EntityKind::Player).Query(at.x, at.y, halfSize, [&](CEntity& entity) {
        CPlayer& player = static_cast<CPlayer&>(entity);
        if (!player.IsPendingDelete() && player.IsWorldVisible(world))
            visit(player);
    });
}

}  // namespace

void CreateExplosion(CStreamer& streamer, uint16_t world, const Explosion& explosion)
{
    ForPlayersAround(streamer, world, explosion.vecPosition, EXPLOSION_HALF_SIZE, [&](CPlayer& player) {
        SendExplosion(streamer, player, explosion, explosion.vecPosition, 0);
    });
}

void CreateVehicleExplosion(CStreamer& streamer, uint16_t vehicleWorld, int vehicleId, const Vector3& offset,
                            const Explosion& explosion)
{
    // The search uses the world position even for receivers who get the offset, since an offset in
    // vehicle axes names no place in the grid.
    ForPlayersAround(streamer, vehicleWorld, explosion.vecPosition, EXPLOSION_HALF_SIZE, [&](CPlayer& player) {
        if (streamer.IsStreamedIn(player.GetId(), EntityKind::Vehicle, vehicleId))
            SendExplosion(streamer, player, explosion, offset, static_cast<uint16_t>(vehicleId));
        else
            SendExplosion(streamer, player, explosion, explosion.vecPosition, 0);
    });
}

void PlaySound(CStreamer& streamer, uint16_t world, uint16_t sound, const Vector3& position)
{
    auto send = [&](CPlayer& player) {
        BitWriter out;
        out.WriteU8(MSG_SOUND);
        out.WriteU16(sound);
        out.WriteFloat(position.x);
        out.WriteFloat(position.y);
        out.WriteFloat(position.z);
        streamer.Sink().SendToPlayer(player.GetId(), out, HIGH_PRIO, REL_RELIABLE);
    };
    // One NaN or infinite coordinate is enough to bypass the grid. The message still carries the
    // coordinates as given.
    if (std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z)) {
        ForPlayersAround(streamer, world, position, SOUND_HALF_SIZE, send);
        return;
    }
    for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
        CPlayer* player = streamer.Players().Get(slot);
        if (player && !player->IsPendingDelete() && player->IsWorldVisible(world))
            send(*player);
    }
}
