/*
 * Turns vehicle messages from clients into calls on the vehicles of the pool and on the entry
 * code. Handlers with a payload read all their fields in wire order first and only then decide
 * whether to act, so a rejected message is still consumed in full. Those about an existing vehicle
 * start with SenderVehicle, which gives null for an unknown sender or id.
 */
#include "world/vehicle_requests.h"

#include "entities/entity_hold.h"
#include "players/player.h"
#include "world/vehicle.h"
#include "world/vehicle_entry.h"

namespace {

// The vehicle named by the payload's first field, if the sender is a player.
CVehicle* SenderVehicle(CVehiclePool& pool, int sender, BitReader& in)
{
    // Read ahead of the player check, because the callers go on to read the fields behind the id
    // whatever the result.
    const int vehicleId = in.ReadU16();
    if (!pool.Host().FindPlayer(sender))
        return nullptr;
    return pool.Get(vehicleId);
}

}  // namespace

void HandleUnoccupiedReport(CVehiclePool& pool, int sender, BitReader& in, bool serverStarted)
{
    CVehicle* vehicle = SenderVehicle(pool, sender, in);
    const uint16_t respawnCount = in.ReadU16();
    VehicleStateRecord record;
    ReadRecord(in, record);
    // A report with count 4 for a vehicle now at 5 describes an earlier life of the vehicle and is
    // dropped.
    if (!vehicle || !serverStarted || respawnCount != vehicle->m_usRespawnCount)
        return;
    CEntityHold hold(vehicle);
    vehicle->ApplyUpdate(sender, record);
}

void HandleWreckReport(CVehiclePool& pool, int sender, BitReader& in)
{
    CVehicle* vehicle = SenderVehicle(pool, sender, in);
    in.ReadU32();
    in.ReadU8();
    if (!vehicle)
        return;
    CEntityHold hold(vehicle);
    vehicle->Explode(sender, false);
}

void HandleStatusBitReport(CVehiclePool& pool, int sender, BitReader& in, uint8_t bit)
{
    CVehicle* vehicle = SenderVehicle(pool, sender, in);
    const bool on = in.ReadU8() != 0;
    // Tested here because SetClientStatusBit is not given the sender; ApplyUpdate is, and makes
    // the same test itself.
    if (vehicle && vehicle->m_bySyncer == sender)
        vehicle->SetClientStatusBit(bit, on);
}

void HandleRadioRequest(CVehiclePool& pool, int sender, BitReader& in)
{
    CVehicle* vehicle = SenderVehicle(pool, sender, in);
    const uint8_t station = in.ReadU8();
    if (vehicle)
        vehicle->SetRadio(station, sender);
}

void HandleEntryRequest(CVehiclePool& pool, int sender, BitReader& in)
{
    const int vehicleId = in.ReadU16();
    const uint8_t doorCode = in.ReadU8();
    const uint8_t doorDetail = in.ReadU8();
    const uint8_t seatKind = in.ReadU8();
    if (CPlayer* player = pool.Host().FindPlayer(sender))
        RequestEnterVehicle(pool, *player, vehicleId, doorCode, doorDetail, seatKind, false);
}

void HandleEntryDone(CVehiclePool& pool, int sender)
{
    if (CPlayer* player = pool.Host().FindPlayer(sender))
        player->m_bEntryGrace = false;
}
