// Plugin functions: pickups (slots 226 to 241).
// See function_table.h for how a slot is added, entity_funcs.h for the shape
// of a slot that works on one entity.
#include "session/server_access.h"
#include "plugins/world_entity_funcs.h"
#include "world/pickup.h"

namespace {

// Gives null while there is no server object. Each function here asks again instead of keeping the
// pointer, so a pool is never held from one plugin call to the next.
CPickupPool* Pickups()
{
    return g_pServer ? g_pServer->GetPickupPool() : nullptr;
}

CPickup* FindPickup(int32_t pickupId)
{
    return FindIn(Pickups(), pickupId);
}

// Returns the new pickup's id, or a negative number on failure. A missing pool gives -1 with
// RequestFailed and a refusal by the pool gives NoFreeSlot, so the code tells the two apart.
int32_t TAZU_CALL CreatePickup(int32_t model, int32_t world, int32_t quantity, float x, float y, float z,
                               int32_t alpha, uint8_t automatic)
{
    CPickupPool* pool = Pickups();
    if (!pool)
        return FuncValue<int32_t>(-1, RequestFailed);
    // The world is cut to its low 16 bits before the pool sees it: 65537 arrives as 1 and -1 as
    // 65535.
    const int id = pool->Create(model, static_cast<uint16_t>(world), quantity, Vector3(x, y, z),
                                static_cast<uint8_t>(alpha), automatic != 0);
    // Only a negative id counts as failure; 0 is reported as a success.
    return FuncValue<int32_t>(id, id < 0 ? NoFreeSlot : Ok);
}

int32_t TAZU_CALL DeletePickup(int32_t pickupId)
{
    return DeleteIn(Pickups(), pickupId);
}

uint8_t TAZU_CALL IsPickupStreamedForPlayer(int32_t pickupId, int32_t playerId)
{
    // Either pool may be null at this point. Both are handed on as they are, together with the two
    // ids, so the lookups happen in StreamedFor.
    return StreamedFor(Pickups(), g_pServer ? g_pServer->GetPlayerPool() : nullptr, pickupId, playerId);
}

int32_t TAZU_CALL SetPickupWorld(int32_t pickupId, int32_t world)
{
    return EntityAction(FindPickup(pickupId), [&](CPickup& p) { p.SetWorld(static_cast<uint16_t>(world)); });
}

int32_t TAZU_CALL GetPickupWorld(int32_t pickupId)
{
    // The 0 is also the answer for a pickup that isn't found, so a caller needs the result code to
    // tell that from a pickup whose world is 0.
    return EntityValue<int32_t>(FindPickup(pickupId), 0, [](const CPickup& p) { return p.GetWorld(); });
}

int32_t TAZU_CALL SetPickupAlpha(int32_t pickupId, int32_t alpha)
{
    // ClampToByte gets the full 32-bit value. Casting first would keep just the low 8 bits, and
    // 256 would arrive as 0.
    return EntityAction(FindPickup(pickupId), [&](CPickup& p) { p.SetAlpha(static_cast<uint8_t>(ClampToByte(alpha))); });
}

int32_t TAZU_CALL GetPickupAlpha(int32_t pickupId)
{
    return EntityValue<int32_t>(FindPickup(pickupId), 0, [](const CPickup& p) { return p.GetAlpha(); });
}

int32_t TAZU_CALL SetPickupAutomatic(int32_t pickupId, uint8_t automatic)
{
    return EntityAction(FindPickup(pickupId), [&](CPickup& p) { p.SetAutomatic(automatic != 0); });
}

uint8_t TAZU_CALL IsPickupAutomatic(int32_t pickupId)
{
    return EntityValue<uint8_t>(FindPickup(pickupId), 0, [](const CPickup& p) { return p.IsAutomatic() ? 1 : 0; });
}

int32_t TAZU_CALL SetPickupRespawnDelay(int32_t pickupId, int32_t milliseconds)
{
    // The cast makes a negative delay a very long one: -1 is passed on as 4294967295 milliseconds,
    // about 49 days. GetPickupRespawnDelay casts the other way, so that number reads as -1.
    return EntityAction(FindPickup(pickupId),
                        [&](CPickup& p) { p.SetRespawnDelay(static_cast<uint32_t>(milliseconds)); });
}

int32_t TAZU_CALL GetPickupRespawnDelay(int32_t pickupId)
{
    return EntityValue<int32_t>(FindPickup(pickupId), 0,
                                [](const CPickup& p) { return static_cast<int32_t>(p.GetRespawnDelay()); });
}

int32_t TAZU_CALL RefreshPickup(int32_t pickupId)
{
    return EntityAction(FindPickup(pickupId), [](CPickup& p) { p.Refresh(); });
}

int32_t TAZU_CALL SetPickupPosition(int32_t pickupId, float x, float y, float z)
{
    return EntityAction(FindPickup(pickupId), [&](CPickup& p) { p.SetPosition(Vector3(x, y, z)); });
}

int32_t TAZU_CALL GetPickupPosition(int32_t pickupId, float* x, float* y, float* z)
{
    return EntityPosition(FindPickup(pickupId), x, y, z);
}

int32_t TAZU_CALL GetPickupModel(int32_t pickupId)
{
    return EntityValue<int32_t>(FindPickup(pickupId), 0, [](const CPickup& p) { return p.GetModel(); });
}

int32_t TAZU_CALL GetPickupQuantity(int32_t pickupId)
{
    return EntityValue<int32_t>(FindPickup(pickupId), 0, [](const CPickup& p) { return p.GetQuantity(); });
}

}  // namespace

// The one function here with external linkage; plugins reach the others through the pointers
// stored below. Each assignment makes the compiler check the signature against the slot's type. A
// slot left out would keep whatever the table held before.
void FillPickupSlots(PluginFuncs& funcs)
{
    funcs.CreatePickup = CreatePickup;
    funcs.DeletePickup = DeletePickup;
    funcs.IsPickupStreamedForPlayer = IsPickupStreamedForPlayer;
    funcs.SetPickupWorld = SetPickupWorld;
    funcs.GetPickupWorld = GetPickupWorld;
    funcs.SetPickupAlpha = SetPickupAlpha;
    funcs.GetPickupAlpha = GetPickupAlpha;
    funcs.SetPickupAutomatic = SetPickupAutomatic;
    funcs.IsPickupAutomatic = IsPickupAutomatic;
    funcs.SetPickupRespawnDelay = SetPickupRespawnDelay;
    funcs.GetPickupRespawnDelay = GetPickupRespawnDelay;
    funcs.RefreshPickup = RefreshPickup;
    funcs.SetPickupPosition = SetPickupPosition;
    funcs.GetPickupPosition = GetPickupPosition;
    funcs.GetPickupModel = GetPickupModel;
    funcs.GetPickupQuantity = GetPickupQuantity;
}
