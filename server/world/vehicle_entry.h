#pragma once
// Getting into and out of vehicles. Entering is a request that the server
// answers after checking the vehicle's type, the door and seat that the
// client names and whether they are free, with a plugin veto; it completes
// when the client's first driver or passenger report for that seat arrives
// (ConfirmDriverSeat / ConfirmPassengerSeat) and is abandoned when that takes
// too long. Leaving releases the seat and door and checks the bookkeeping.
#include <cstdint>

class CPlayer;
class CVehicle;
class CVehiclePool;

// Result codes of an entry request (0: begun). 80 is never sent.
enum VehicleEntryResult : int {
    ENTRY_BEGUN = 0,
    ENTRY_NOT_SPAWNED = 1,
    ENTRY_NO_VEHICLE = 2,
    ENTRY_CAR_BAD_SEAT_KIND = 3,
    ENTRY_CAR_DRIVER_BAD_DOOR = 4,
    ENTRY_CAR_PASSENGER_BAD_DOOR = 5,
    ENTRY_CAR_BAD_DOOR_PAIR = 6,
    ENTRY_CAR_DRIVER_CROSSING_TAKEN = 7,
    ENTRY_CAR_DRIVER_DOOR_IN_USE = 8,
    ENTRY_CAR_DRIVER_SEAT_TAKEN = 9,
    ENTRY_CAR_PASSENGER_DOOR_IN_USE = 10,
    ENTRY_CAR_PASSENGER_SEAT_TAKEN = 11,
    ENTRY_BIKE_BAD_SEAT_KIND = 12,
    ENTRY_BIKE_DRIVER_BAD_DETAIL = 13,
    ENTRY_BIKE_DRIVER_BAD_DOOR = 14,
    ENTRY_BIKE_DRIVER_SEAT_TAKEN = 15,
    ENTRY_BIKE_PASSENGER_BAD_DETAIL = 16,
    ENTRY_BIKE_PASSENGER_BAD_DOOR = 17,
    ENTRY_BIKE_PASSENGER_SEAT_TAKEN = 18,
    ENTRY_SINGLE_BAD_REQUEST = 19,
    ENTRY_SINGLE_SEAT_TAKEN = 20,
    ENTRY_UNKNOWN_TYPE = 21,
    ENTRY_DOORS_LOCKED = 50,
    ENTRY_REFUSED_BY_PLUGIN = 70,
    ENTRY_PLAYER_DELETED = 80,
};

// Player entry states (m_byEntryState).
enum PlayerEntryState : uint8_t { ENTRY_STATE_NONE = 0, ENTRY_STATE_ENTERING = 1, ENTRY_STATE_SEATED = 3 };
constexpr uint8_t ENTRY_NO_DOOR = 100;  // m_byEntryDoor of an entry that uses no door
constexpr uint8_t ENTRY_NONE = 255;     // m_byEntryDoor / m_byEntrySeat unset (or the driver's seat)
constexpr uint8_t SEAT_KIND_DRIVER = 18;
constexpr uint8_t SEAT_KIND_PASSENGER = 17;
constexpr uint32_t ENTRY_GRACE_MS = 2000;

// How long an entry may take before it is abandoned, in milliseconds.
uint32_t EntryTime(int model, int door, bool driver, bool warped);

// Handles an entry request (message 170, or the plugin path with warp): the
// result code, already answered with 162 (begun) or 163 (refused).
int RequestEnterVehicle(CVehiclePool& pool, CPlayer& player, int vehicleId, uint8_t doorCode, uint8_t doorDetail,
                        uint8_t seatKind, bool warp);
// The plugin path: seat 0 the driver's, 1 to 8 the passenger seats. True
// when the entry began.
bool PutInVehicle(CVehiclePool& pool, CPlayer& player, CVehicle& vehicle, int seat, bool makeRoom, bool warp);
// A driver or passenger report names this vehicle (and passenger seat 0 to
// 7): true when the player is (now) seated there; otherwise the player is
// lifted out.
bool ConfirmDriverSeat(CVehiclePool& pool, CPlayer& player, int vehicleId);
bool ConfirmPassengerSeat(CVehiclePool& pool, CPlayer& player, int vehicleId, int seat);
// Releases the player's seat, door and entry; the exit callback follows when
// the player was seated and raiseCallback is set.
void LeaveVehicle(CVehiclePool& pool, CPlayer& player, bool raiseCallback);
