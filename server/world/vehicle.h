#pragma once
// CVehicle and CVehiclePool: vehicles 1 to 1000 (id 0 means no vehicle).
//
// A vehicle is created by a plugin, streamed to the players near it, and
// simulated by one client at a time, its syncer: the driver, else a seated
// passenger, else the nearest player that sees it. The server keeps the
// authoritative copy of its state, relays what the syncer reports, and puts
// the vehicle back at its spawn point when it is wrecked, lost, abandoned or
// left idle.
//
// Every operation that changes state does nothing while the vehicle is
// pending deletion. Everything outside the vehicle (time, players, network,
// streamer) is reached through the pool's IVehicleHost.
#include <cstdint>
#include <map>
#include <utility>

#include "shared/sync_records.h"
#include "shared/vector.h"
#include "world/vehicle_host.h"
#include "world/vehicle_models.h"
#include "world/world_entity_pool.h"

class CPlayer;
class CVehiclePool;

// Who simulates the vehicle (m_nSyncMode). Mode 2 is never used.
enum VehicleSyncMode : int32_t {
    VEHICLE_SYNC_NONE = 0,
    VEHICLE_SYNC_DRIVER = 1,
    VEHICLE_SYNC_PASSENGER = 3,
    VEHICLE_SYNC_NEAREST = 4,
};

// Seat states (driver's seat and passenger seats) and door states.
enum VehicleSeatState : uint8_t { SEAT_FREE = 0, SEAT_RESERVED = 1, SEAT_TAKEN = 3 };
enum VehicleDoorState : uint8_t { DOOR_FREE = 0, DOOR_IN_USE = 2 };

// Status flag bits (m_byStatusFlags). Bits 0 to 3 are plugin options; bit 3
// may also be set by the syncer (179) and bit 4 only by it (189).
enum VehicleStatusBit : uint8_t {
    VEHICLE_STATUS_OPTION_2 = 0x01,
    VEHICLE_STATUS_OPTION_1 = 0x02,
    VEHICLE_STATUS_OPTION_4 = 0x04,
    VEHICLE_STATUS_OPTION_5 = 0x08,
    VEHICLE_STATUS_CLIENT_10 = 0x10,
    VEHICLE_STATUS_WRECKED_ON_WIRE = 0x80,  // only in message 233
};

// OnVehicleUpdate types.
enum VehicleUpdateType : int32_t {
    VEHICLE_UPDATE_DRIVER = 0,
    VEHICLE_UPDATE_UNOCCUPIED = 1,
    VEHICLE_UPDATE_POSITION = 2,
    VEHICLE_UPDATE_HEALTH = 4,
    VEHICLE_UPDATE_COLOURS = 5,
    VEHICLE_UPDATE_ROTATION = 6,
};

constexpr int VEHICLE_OPTION_COUNT = 6;
constexpr int VEHICLE_PASSENGER_SEATS = 8;
constexpr int VEHICLE_DOORS = 4;
constexpr int VEHICLE_SEAT_COUNT = 1 + VEHICLE_PASSENGER_SEATS;  // seat 0 is the driver's
constexpr uint8_t VEHICLE_NO_PLAYER = 255;
constexpr uint8_t VEHICLE_RADIO_MAX = 30;
constexpr float VEHICLE_FULL_HEALTH = 1000.0f;
constexpr uint32_t VEHICLE_WRECK_RESPAWN_DELAY_MS = 5000;
constexpr uint32_t VEHICLE_DAMAGE_LOCK_MS = 2000;
constexpr uint32_t VEHICLE_RESPAWN_REQUEST_DELAY_MS = 8000;
constexpr uint32_t VEHICLE_HEIGHT_CHECK_INTERVAL_MS = 500;
constexpr uint32_t VEHICLE_LOST_GRACE_MS = 3000;
constexpr float VEHICLE_LOST_BELOW_Z = -50.0f;
// The nearest-player search: the square searched, and how much farther the
// current syncer may be than the nearest candidate before it is replaced.
constexpr float VEHICLE_PROXIMITY_RANGE = 100.0f;
constexpr float VEHICLE_HANDOVER_MARGIN = 5.0f;
constexpr float VEHICLE_HANDOVER_FACTOR = 2.5f;
// Per-vehicle handling rules travel with the vehicle id plus this.
constexpr uint16_t VEHICLE_HANDLING_ID_BASE = 10000;

// A vehicle's own handling overrides, by rule (ordered: the order they are
// sent in).
using VehicleHandlingRules = std::map<uint8_t, uint32_t>;
// The model overrides, by (model, rule).
using ModelHandlingRules = std::map<std::pair<uint16_t, uint8_t>, uint32_t>;

class CVehicle final : public CEntity {
public:
    CVehicle(CVehiclePool& pool, int id, uint32_t key, int model, int world, const Vector3& position, float angle,
             int colour1, int colour2);
    ~CVehicle() override;
    CVehicle(const CVehicle&) = delete;
    CVehicle& operator=(const CVehicle&) = delete;

    // The id as it travels (16 bits).
    uint16_t GetWireId() const { return static_cast<uint16_t>(m_nId); }
    CVehiclePool& GetPool() const { return m_pool; }
    IVehicleHost& Host() const;

    // ---- Entity state (vehicle.cpp).
    void SetPosition(const Vector3& position, bool removeOccupants, bool notify);
    void SetRotation(const Quaternion& rotation, bool notify);
    void SetRotationEuler(const Vector3& angles) { SetRotation(EulerToQuaternion(angles), true); }
    void SetSpawnPosition(const Vector3& position);
    void SetSpawnRotation(const Quaternion& rotation);
    void SetHealth(float health, bool notify);
    void SetColours(int colour1, int colour2);
    void SetWorld(int world);
    void SetIdleRespawnTime(uint32_t ms);
    void SetExtra(uint8_t extra);
    // Options 0 to 5; false for another option.
    bool SetOption(int option, bool on);
    bool GetOption(int option) const;
    // A status bit the syncing client toggles (179, 189).
    void SetClientStatusBit(uint8_t bit, bool on);
    // requester: the asking client's slot, or -1 for the server itself.
    void SetRadio(int station, int requester);
    void SetRadioLocked(bool locked);
    bool Explode(int reporter, bool force);
    void Respawn();
    void MarkUsed();
    // One tick; called by the pool.
    void Process();

    // Seat 0 the driver, 1 to 8 passenger seats 0 to 7; 255 for an empty
    // seat or an invalid seat number.
    uint8_t GetOccupant(int seat) const;
    // Calls action(CPlayer&) for every occupant that names a connected
    // player: the driver's seat, then passenger seats 0 to 7.
    template <class F>
    void ForEachOccupant(F&& action) const;
    Quaternion GetRotation() const { return m_quatRotation; }
    Vector3 GetEulerRotation() const { return QuaternionToEuler(m_quatRotation); }
    Vector3 GetRelativeSpeed() const { return RotateInverse(m_quatRotation, m_vecSpeed); }
    Vector3 GetRelativeTurnSpeed() const { return RotateInverse(m_quatRotation, m_vecTurnSpeed); }

    // ---- Synchronisation (vehicle_sync.cpp).
    void SetSyncer(int slot);
    void ReassignSyncer();
    // The nearest-player search for this vehicle, then the hand-over rule.
    void ProximityCheck();
    // The hand-over rule for a search result: slot 255 and distance 100
    // when nobody was found.
    void ApplyProximity(int nearest, float distance);
    bool ApplyUpdate(int slot, const VehicleStateRecord& record);
    VehicleStateRecord BuildRecord() const;
    bool IsInUse() const;
    void SetSpeed(const Vector3& v);
    void AddSpeed(const Vector3& v);
    void AddRelativeSpeed(const Vector3& v);
    void SetTurnSpeed(const Vector3& v);
    void AddTurnSpeed(const Vector3& v);
    void AddRelativeTurnSpeed(const Vector3& v);
    void SetDamage(uint32_t damage);
    void SetPartStatus(int part, int status);
    void SetTyreStatus(int tyre, int status);
    int GetPartStatus(int part) const;
    int GetTyreStatus(int tyre) const;
    // Stops the syncer simulating the vehicle (247) and leaves it without one
    // (mode 0); respawn and destruction.
    void DropSyncer();
    // Relays the current state (151) to every viewer but the syncer.
    void SendStateRelay();

    // ---- Streaming (vehicle_stream.cpp): what a viewer is sent.
    void SendStreamIn(int viewer);   // 233, then the vehicle's own handling rules
    void SendStreamOut(int viewer);  // 234
    // Every occupant takes the exit (with the exit callback).
    void RemoveOccupants();

    // ---- Fields, in declaration order (id, world, position and the list
    // and grid nodes are the entity base's).
    uint16_t m_usModel;
    int32_t m_nType = VEHICLE_TYPE_CAR;
    uint8_t m_byColour1 = 0;
    uint8_t m_byColour2 = 0;
    uint8_t m_byRadio = 0;
    bool m_bRadioLocked = false;
    Vector3 m_vecSpawnPosition;
    Quaternion m_quatSpawnRotation;
    bool m_bWrecked = false;
    uint8_t m_byExtra = 0;
    uint32_t m_uWreckRespawnTime = 0;
    uint16_t m_usRespawnCount = 0;
    Quaternion m_quatRotation;
    Vector3 m_vecSpeed;
    Vector3 m_vecTurnSpeed;
    bool m_bDoorsLocked = false;
    uint32_t m_uDamage = 0;
    uint32_t m_uDamageLockUntil = 0;
    float m_fHealth = VEHICLE_FULL_HEALTH;
    bool m_bDriverUpdatePending = false;
    bool m_bUnoccupiedUpdatePending = false;
    int32_t m_nSyncMode = VEHICLE_SYNC_NONE;
    uint8_t m_bySyncer = VEHICLE_NO_PLAYER;
    uint8_t m_byStatusFlags = 0;
    uint16_t m_usAuxWord = 0;
    uint32_t m_uLastHeightCheck = 0;
    bool m_bJustRespawned = false;
    uint32_t m_uLastUsed = 0;
    uint32_t m_uIdleRespawnTime = 0;
    VehicleHandlingRules m_handlingRules;
    bool m_bRespawnRequested = false;
    uint32_t m_uRespawnRequestTime = 0;
    float m_afAuxPair[2] = {0.0f, 0.0f};
    uint8_t m_abyDoorState[VEHICLE_DOORS] = {};
    uint8_t m_abyDoorPlayer[VEHICLE_DOORS] = {VEHICLE_NO_PLAYER, VEHICLE_NO_PLAYER, VEHICLE_NO_PLAYER,
                                              VEHICLE_NO_PLAYER};
    uint8_t m_byDriver = VEHICLE_NO_PLAYER;
    uint8_t m_byDriverState = SEAT_FREE;
    uint8_t m_abyPassengerState[VEHICLE_PASSENGER_SEATS] = {};
    uint8_t m_abyPassenger[VEHICLE_PASSENGER_SEATS] = {VEHICLE_NO_PLAYER, VEHICLE_NO_PLAYER, VEHICLE_NO_PLAYER,
                                                       VEHICLE_NO_PLAYER, VEHICLE_NO_PLAYER, VEHICLE_NO_PLAYER,
                                                       VEHICLE_NO_PLAYER, VEHICLE_NO_PLAYER};

private:
    // Sets a status bit; 246 to the viewers when it changed.
    void SetStatusBit(uint8_t bit, bool on);
    void SendStatus();
    // Sends to the syncer if a player holds its slot.
    void SendToSyncer(const BitWriter& message);
    void PushSpeed(int messageId, const Vector3& v);
    void ChangeMotion(Vector3& target, const Vector3& v, bool add, bool relative, int messageId);
    void PushDamage();
    void SetDamageField(int shift, int value);
    // Writes the id-only or id-plus-vector messages.
    void SendIdMessage(int messageId, int reliability);

    CVehiclePool& m_pool;
};

struct VehiclePoolRules {
    static constexpr int SLOT_COUNT = 1000;
    static constexpr int FIRST_ID = 1;
    static constexpr int KEY_SHIFT = 0;
    static constexpr int PLUGIN_KIND = 1;
};
constexpr int MAX_VEHICLES = VehiclePoolRules::SLOT_COUNT;

class CVehiclePool final : public CWorldEntityPool<CVehicle, VehiclePoolRules, CVehiclePool> {
public:
    explicit CVehiclePool(IVehicleHost& host, uint32_t radioSeed = 1) : m_host(host), m_uRadioState(radioSeed) {}
    ~CVehiclePool() { DestroyAll(); }

    // The new vehicle's id, or -1 (invalid model, or every slot taken).
    int Create(int model, int world, const Vector3& position, float angle, int colour1, int colour2);
    // Create's notice: the vehicle streams in for the players near it, then
    // the plugins hear of it.
    void OnCreated(CVehicle& vehicle);
    // Process() for every live vehicle.
    void Tick();
    static bool IsValidModel(int model) { return IsValidVehicleModel(model); }
    static int GetModelType(int model) { return GetVehicleModelType(model); }

    IVehicleHost& Host() const { return m_host; }
    uint32_t GetWreckRespawnDelay() const { return m_uWreckRespawnDelay; }
    // A pseudo-random station 0 to 10 other than 9.
    uint8_t NextRadioStation();
    void SeedRadio(uint32_t seed) { m_uRadioState = seed; }

    // The model handling overrides (see content/handling_rules.h).
    ModelHandlingRules& GetModelRules() { return m_modelRules; }
    const ModelHandlingRules& GetModelRules() const { return m_modelRules; }

private:
    IVehicleHost& m_host;
    uint32_t m_uWreckRespawnDelay = VEHICLE_WRECK_RESPAWN_DELAY_MS;
    uint32_t m_uRadioState;
    ModelHandlingRules m_modelRules;
};

inline IVehicleHost& CVehicle::Host() const { return m_pool.Host(); }

template <class F>
void CVehicle::ForEachOccupant(F&& action) const
{
    IVehicleHost& host = Host();
    if (CPlayer* driver = host.FindPlayer(m_byDriver))
        action(*driver);
    for (uint8_t slot : m_abyPassenger) {
        if (CPlayer* passenger = host.FindPlayer(slot))
            action(*passenger);
    }
}
