/*
 * Answers the streamer's questions about vehicles and passes its events on to them. Entities
 * arrive as CEntity and are cast back to CVehicle, after which the work is done by the vehicle
 * itself or by LeaveVehicle.
 */
#include "world/vehicle_stream.h"

#include "players/player.h"
#include "world/vehicle.h"
#include "world/vehicle_entry.h"

namespace {

// The cast is unchecked, so only entities of the vehicle kind may be passed in.
CVehicle& AsVehicle(CEntity& entity) { return static_cast<CVehicle&>(entity); }

}  // namespace

CEntity* CVehicleStreamedKind::FindStreamed(int id)
{
    CVehicle* vehicle = m_pool.Get(id);
    // A vehicle waiting for deletion counts as gone, although the pool still returns it.
    return vehicle && !vehicle->IsPendingDelete() ? vehicle : nullptr;
}

void CVehicleStreamedKind::SendStreamIn(CPlayer& viewer, CEntity& entity)
{
    AsVehicle(entity).SendStreamIn(viewer.GetId());
}

void CVehicleStreamedKind::SendStreamOut(CPlayer& viewer, CEntity& entity)
{
    AsVehicle(entity).SendStreamOut(viewer.GetId());
}

bool CVehicleStreamedKind::IsHeldFor(CPlayer& viewer, CEntity& entity)
{
    bool held = false;
    IVehicleHost& host = m_pool.Host();
    AsVehicle(entity).ForEachOccupant([&](CPlayer& occupant) {
        // The viewer's own seat does not count. Once one occupant matches, the short circuit skips
        // the lookup for the rest.
        held = held || (occupant.GetId() != viewer.GetId() && host.IsPlayerStreamedIn(viewer.GetId(), occupant));
    });
    return held;
}

int CVehicleStreamedKind::StreamSyncer(CEntity& entity)
{
    const uint8_t syncer = AsVehicle(entity).m_bySyncer;
    // The streamer's mark for no syncer is -1, not VEHICLE_NO_PLAYER.
    return syncer == VEHICLE_NO_PLAYER ? -1 : syncer;
}

void CVehicleStreamedKind::OnSyncerLostView(CEntity& entity, CPlayer& player)
{
    CVehicle& vehicle = AsVehicle(entity);
    if (vehicle.m_bySyncer == player.GetId())
        vehicle.ReassignSyncer();
}

void CVehicleStreamedKind::OnOccupantWorldChanged(CEntity& entity, CPlayer& player)
{
    if (player.m_usEntryVehicle == entity.GetId())
        LeaveVehicle(m_pool, player, true);
}

void CVehicleStreamedKind::EjectOtherWorldOccupants(CEntity& entity)
{
    CVehicle& vehicle = AsVehicle(entity);
    vehicle.ForEachOccupant([&](CPlayer& occupant) {
        // Occupants whose entry names another vehicle are left alone, as are those already in this
        // vehicle's world.
        if (occupant.m_usEntryVehicle == vehicle.GetId() && occupant.m_usWorld != vehicle.m_usWorld)
            LeaveVehicle(m_pool, occupant, true);
    });
}

bool CVehicleStreamedKind::TakesProximityCheck(CEntity& entity)
{
    const int32_t mode = AsVehicle(entity).m_nSyncMode;
    return mode == VEHICLE_SYNC_NONE || mode == VEHICLE_SYNC_NEAREST;
}

void CVehicleStreamedKind::OnProximity(CEntity& entity, int slot, float distance)
{
    AsVehicle(entity).ApplyProximity(slot, distance);
}
