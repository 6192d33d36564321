/*
 * Narrow view of the vehicle pool for player synchronisation, which names vehicles by id and needs
 * no knowledge of CVehicle. It holds no state of its own beyond the reference to the pool.
 */
#pragma once
// What a player's synchronisation asks of vehicles (players/sync_links.h),
// answered from the vehicle pool and the entry bookkeeping.
#include "players/sync_links.h"

class CVehiclePool;

class CSyncVehicles final : public ISyncVehicles {
public:
    explicit CSyncVehicles(CVehiclePool& pool) : m_pool(pool) {}

    bool GetPose(int vehicleId, Vector3& position, Quaternion& rotation) override;
    // This and GetWorld return -1 when the id has no vehicle.
    int GetModel(int vehicleId) override;
    int GetWorld(int vehicleId) override;
    bool NamesDriver(int vehicleId, int slot) override;
    bool NamesPassenger(int vehicleId, int seat, int slot) override;
    bool ConfirmDriverSeat(CPlayer& player, int vehicleId) override;
    bool ConfirmPassengerSeat(CPlayer& player, int vehicleId, int seat) override;
    void LeaveVehicle(CPlayer& player, bool raiseCallback) override;
    void ApplyUpdate(int vehicleId, CPlayer& driver, const VehicleStateRecord& record) override;
    void MarkUsed(int vehicleId, uint32_t now) override;
    bool BuildRecord(int vehicleId, VehicleStateRecord& record) override;

private:
    // A reference, so the pool must outlive this object.
    CVehiclePool& m_pool;
};
