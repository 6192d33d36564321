/*
 * Lets player synchronisation work with vehicles by id. Queries look the vehicle up in the pool on
 * each call and copy values out, so no vehicle pointer reaches the caller. Seat changes go to the
 * free functions of the entry code, and state reports go to the vehicle itself.
 */
#include "world/vehicle_sync_links.h"

#include "entities/entity_hold.h"
#include "players/player.h"
#include "world/vehicle.h"
#include "world/vehicle_entry.h"

bool CSyncVehicles::GetPose(int vehicleId, Vector3& position, Quaternion& rotation)
{
    const CVehicle* vehicle = m_pool.Get(vehicleId);
    // The two outputs are left untouched when false is returned.
    if (!vehicle)
        return false;
    position = vehicle->m_vecPosition;
    rotation = vehicle->m_quatRotation;
    return true;
}

int CSyncVehicles::GetModel(int vehicleId)
{
    const CVehicle* vehicle = m_pool.Get(vehicleId);
    return vehicle ? vehicle->m_usModel : -1;
}

int CSyncVehicles::GetWorld(int vehicleId)
{
    const CVehicle* vehicle = m_pool.Get(vehicleId);
    return vehicle ? vehicle->m_usWorld : -1;
}

bool CSyncVehicles::NamesDriver(int vehicleId, int slot)
{
    const CVehicle* vehicle = m_pool.Get(vehicleId);
    // Only the name in the seat is compared; m_byDriverState is not looked at.
    return vehicle && vehicle->m_byDriver == slot;
}

bool CSyncVehicles::NamesPassenger(int vehicleId, int seat, int slot)
{
    const CVehicle* vehicle = m_pool.Get(vehicleId);
    // The seat range is tested before the array is indexed, so the order of these conditions
    // matters.
    return vehicle && seat >= 0 && seat < VEHICLE_PASSENGER_SEATS && vehicle->m_abyPassenger[seat] == slot;
}

bool CSyncVehicles::ConfirmDriverSeat(CPlayer& player, int vehicleId)
{
    // Without the leading :: the name would find this member, which takes no pool, and the call
    // would not compile.
    return ::ConfirmDriverSeat(m_pool, player, vehicleId);
}

bool CSyncVehicles::ConfirmPassengerSeat(CPlayer& player, int vehicleId, int seat)
{
    return ::ConfirmPassengerSeat(m_pool, player, vehicleId, seat);
}

void CSyncVehicles::LeaveVehicle(CPlayer& player, bool raiseCallback)
{
    ::LeaveVehicle(m_pool, player, raiseCallback);
}

void CSyncVehicles::ApplyUpdate(int vehicleId, CPlayer& driver, const VehicleStateRecord& record)
{
    CVehicle* vehicle = m_pool.Get(vehicleId);
    if (!vehicle)
        return;
    CEntityHold hold(vehicle);
    // The result is dropped: a driver who is not the vehicle's syncer changes nothing.
    vehicle->ApplyUpdate(driver.GetId(), record);
}

void CSyncVehicles::MarkUsed(int vehicleId, uint32_t /*now*/)
{
    // The vehicle reads the same tick time through its host.
    if (CVehicle* vehicle = m_pool.Get(vehicleId))
        vehicle->MarkUsed();
}

bool CSyncVehicles::BuildRecord(int vehicleId, VehicleStateRecord& record)
{
    const CVehicle* vehicle = m_pool.Get(vehicleId);
    if (!vehicle)
        return false;
    record = vehicle->BuildRecord();
    return true;
}
