#pragma once
// What a player's synchronisation needs from the rooms above it: vehicles
// (to stand on, to drive and to ride), objects (to stand on) and the server
// settings that bend the key and anticheat rules. core/ wires the
// implementations into the player pool (CPlayerPool::SetSyncLinks); a null
// link means that kind of entity does not exist yet.
#include <cstdint>

#include "shared/sync_records.h"
#include "shared/vector.h"

class CPlayer;

class ISyncVehicles {
public:
    virtual ~ISyncVehicles() = default;
    // False (outputs untouched) when no such vehicle exists.
    virtual bool GetPose(int vehicleId, Vector3& position, Quaternion& rotation) = 0;
    virtual int GetModel(int vehicleId) = 0;  // -1 when no such vehicle
    virtual int GetWorld(int vehicleId) = 0;  // -1 when no such vehicle
    virtual bool NamesDriver(int vehicleId, int slot) = 0;
    virtual bool NamesPassenger(int vehicleId, int seat, int slot) = 0;  // seat 0 to 7
    // The seat bookkeeping of vehicle entry: true when the player is (now)
    // seated there; on false the player has been put on foot.
    virtual bool ConfirmDriverSeat(CPlayer& player, int vehicleId) = 0;
    virtual bool ConfirmPassengerSeat(CPlayer& player, int vehicleId, int seat) = 0;
    // Releases any entry or seat; raises OnPlayerExitVehicle when asked and
    // the player was seated.
    virtual void LeaveVehicle(CPlayer& player, bool raiseCallback) = 0;
    // The driver's report of its vehicle, and the vehicle's last use.
    virtual void ApplyUpdate(int vehicleId, CPlayer& driver, const VehicleStateRecord& record) = 0;
    virtual void MarkUsed(int vehicleId, uint32_t now) = 0;
    // The vehicle's current state as relayed; false when it does not exist.
    virtual bool BuildRecord(int vehicleId, VehicleStateRecord& record) = 0;
};

class ISurfaceObjects {
public:
    virtual ~ISurfaceObjects() = default;
    // False (outputs untouched) when no such object exists.
    virtual bool GetPose(int objectId, Vector3& position, Quaternion& rotation) = 0;
};

// The links core/ wires into the player pool.
struct SyncLinks {
    ISyncVehicles* pVehicles = nullptr;
    ISurfaceObjects* pObjects = nullptr;
};

// Everything one report is processed with.
struct SyncEnv {
    uint32_t now = 0;
    bool bAnticheatDisabled = false;
    bool bServerDriverKeyFlag = false;  // server option 6: drivers lose key bit 0x0200
    SyncLinks links;
};
