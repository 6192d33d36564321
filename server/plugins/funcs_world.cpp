// Plugin functions: key binds, coordinate blips, radio streams (slots 61 to
// 70) and entity existence (167); the world key list is with streaming. Pickups,
// objects and checkpoints have files of their own.
// See function_table.h for how a slot is added.
#include <cstdint>

#include "session/server_access.h"
#include "plugins/function_table.h"
#include "plugins/funcs_world.h"
#include "world/checkpoint.h"
#include "world/object.h"
#include "world/pickup.h"
#include "world/vehicle.h"
#include "world/world_tables.h"

namespace {

// Kind numbers are those of OnEntityCreatedOrDeleted.
enum : int32_t {
    EXISTS_VEHICLE = 1,
    EXISTS_OBJECT = 2,
    EXISTS_PICKUP = 3,
    EXISTS_RADIO_STREAM = 4,
    EXISTS_COORD_BLIP = 7,
    EXISTS_CHECKPOINT = 8,
};

template <class TPool>
bool InPool(const TPool* pool, int32_t id)
{
    return pool && pool->Get(id);
}

uint8_t TAZU_CALL EntityExists(int32_t entityKind, int32_t entityId)
{
    IServer* server = g_pServer;
    bool exists = false;
    switch (entityKind) {
    case EXISTS_VEHICLE:
        exists = server && InPool(server->GetVehiclePool(), entityId);
        break;
    case EXISTS_OBJECT:
        exists = server && InPool(server->GetObjectPool(), entityId);
        break;
    case EXISTS_PICKUP:
        exists = server && InPool(server->GetPickupPool(), entityId);
        break;
    case EXISTS_RADIO_STREAM:  // by station number, 11 to 30
        exists = server && server->GetWorldTables().Radio().Exists(entityId);
        break;
    case EXISTS_COORD_BLIP:
        exists = server && server->GetWorldTables().Blips().Get(entityId);
        break;
    case EXISTS_CHECKPOINT:
        exists = server && InPool(server->GetCheckpointPool(), entityId);
        break;
    default:
        return FuncValue<uint8_t>(0, OutOfRange);
    }
    return FuncValue<uint8_t>(exists ? 1 : 0, Ok);
}

}  // namespace

void FillWorldSlots(PluginFuncs& funcs)
{
    FillWorldTableSlots(funcs);
    funcs.EntityExists = EntityExists;
}
