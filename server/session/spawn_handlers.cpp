#include "session/spawn_handlers.h"

#include "core/server.h"
#include "net/network.h"
#include "players/player_pool.h"

namespace {

// The joined player behind a message, or null (a connection that has not
// joined is kicked silently; a player on its way out takes part in nothing).
CPlayer* Sender(int playerId)
{
    if (!g_pServer || g_pServer->CheckJoined(playerId))
        return nullptr;
    CPlayerPool* pool = g_pServer->GetPlayerPool();
    CPlayer* player = pool ? pool->Get(playerId) : nullptr;
    return player && !player->IsPendingDelete() ? player : nullptr;
}

constexpr uint8_t CLASS_NEXT = 1;
constexpr uint8_t CLASS_PREVIOUS = 255;

}  // namespace

void HandleClassCycle(int playerId, int, const uint8_t* payload, int length)
{
    CPlayer* player = Sender(playerId);
    if (!player)
        return;
    BitReader in = PayloadReader(payload, length);
    const uint8_t direction = in.ReadU8();
    player->RequestClass(direction == CLASS_NEXT ? 1 : (direction == CLASS_PREVIOUS ? -1 : 0), g_pServer->GetTime());
}

void HandleSpawnRequest(int playerId, int, const uint8_t*, int)
{
    if (CPlayer* player = Sender(playerId))
        player->RequestSpawn();
}

void HandleSpawn(int playerId, int, const uint8_t*, int)
{
    if (CPlayer* player = Sender(playerId))
        player->Spawn(g_pServer->GetTime());
}

void HandleDeath(int playerId, int, const uint8_t* payload, int length)
{
    CPlayer* player = Sender(playerId);
    if (!player)
        return;
    BitReader in = PayloadReader(payload, length);
    const uint8_t reason = in.ReadU8();
    const uint8_t killer = in.ReadU8();
    const uint8_t bodyPart = in.ReadU8();
    player->Die(killer, reason, bodyPart);
}
