#include "session/world_reports.h"

#include "session/server_access.h"
#include "entities/entity_hold.h"
#include "players/player.h"
#include "plugins/plugin_manager.h"
#include "world/checkpoint.h"
#include "world/object.h"
#include "world/pickup.h"
#include "world/world_tables.h"

// 183: bind id (uint8), state (uint8: 1 pressed, anything else released).
void HandleKeyBind(HandlerContext& context)
{
    const int bindId = context.in.ReadU8();
    const int state = context.in.ReadU8();
    context.server.GetWorldTables().KeyBinds().OnReport(*context.player, bindId, state);
}

// 177: the pickup's key (uint32). A key that is not the pickup's current
// one (taken and refreshed since, or the slot reused) names nothing.
void HandlePickupClaim(HandlerContext& context)
{
    const uint32_t key = context.in.ReadU32();
    CPickupPool* pickups = context.server.GetPickupPool();
    CPickup* pickup = pickups ? pickups->FindByKey(key) : nullptr;
    if (!pickup)
        return;
    CEntityHold holdPickup(pickup);
    CEntityHold holdPlayer(context.player);
    pickup->Claim(*context.player);
}

namespace {

// The object, if it exists and the reporting player has it streamed in.
CObject* ReportedObject(HandlerContext& context, int objectId)
{
    CObjectPool* objects = context.server.GetObjectPool();
    CObject* object = objects ? objects->Get(objectId) : nullptr;
    return object && objects->IsStreamedFor(objectId, context.player->GetId()) ? object : nullptr;
}

}  // namespace

// 181: object id (uint16), weapon (uint8).
void HandleObjectShot(HandlerContext& context)
{
    const int objectId = context.in.ReadU16();
    const int weapon = context.in.ReadU8();
    if (CObject* object = ReportedObject(context, objectId))
        PluginManager().OnObjectShot(object, objectId, context.player, context.player->GetId(), weapon);
}

// 182: object id (uint16).
void HandleObjectTouched(HandlerContext& context)
{
    const int objectId = context.in.ReadU16();
    if (CObject* object = ReportedObject(context, objectId))
        PluginManager().OnObjectTouched(object, objectId, context.player, context.player->GetId());
}

// 186: checkpoint id (uint16), one bit: 1 entered, 0 left. Taken as it
// comes: clients detect crossings, the server checks neither distance nor
// visibility.
void HandleCheckpointCrossing(HandlerContext& context)
{
    const int checkpointId = context.in.ReadU16();
    const bool entered = context.in.ReadBit();
    CCheckpointPool* checkpoints = context.server.GetCheckpointPool();
    CCheckpoint* checkpoint = checkpoints ? checkpoints->Get(checkpointId) : nullptr;
    if (!checkpoint)
        return;
    if (entered)
        PluginManager().OnCheckpointEntered(checkpoint, checkpointId, context.player, context.player->GetId());
    else
        PluginManager().OnCheckpointExited(checkpoint, checkpointId, context.player, context.player->GetId());
}
