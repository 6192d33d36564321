/*
 * Unpacks the client's class, spawn and death messages and hands them to the player object, which
 * does the work.
 */
#include "session/spawn_handlers.h"

#include "players/player.h"
#include "session/handler_context.h"

namespace {

constexpr uint8_t CLASS_NEXT = 1;
constexpr uint8_t CLASS_PREVIOUS = 255;

}  // namespace

void HandleClassCycle(HandlerContext& context)
{
    const uint8_t direction = context.in.ReadU8();
    // A byte other than 1 or 255 becomes step 0.
    context.player->RequestClass(direction == CLASS_NEXT ? 1 : (direction == CLASS_PREVIOUS ? -1 : 0), context.now);
}

void HandleSpawnRequest(HandlerContext& context)
{
    context.player->RequestSpawn();
}

void HandleSpawn(HandlerContext& context)
{
    context.player->Spawn(context.now);
}

void HandleDeath(HandlerContext& context)
{
    // The wire order is reason, killer; Die takes the killer first.
    const uint8_t reason = context.in.ReadU8();
    const uint8_t killer = context.in.ReadU8();
    const uint8_t bodyPart = context.in.ReadU8();
    context.player->Die(killer, reason, bodyPart);
}
