/*
 * Carries a player through a vehicle entry: request, reservation, confirmation and release.
 * RequestEnterVehicle first vacates the player's current vehicle, has Choose turn the door codes
 * into an EntryChoice, and lets Reserve write that choice into both the vehicle's tables and the
 * player's entry fields. ConfirmDriverSeat or ConfirmPassengerSeat later turns the reservation
 * into a taken seat, and LeaveVehicle undoes it at either stage. Both sides must change together,
 * because confirming and leaving compare them. Plugin callbacks may delete entities, hence the
 * holds and repeated pending-delete checks.
 */
#include "world/vehicle_entry.h"

#include <cstdio>

#include "entities/entity_hold.h"
#include "entities/sector_grid.h"
#include "net/network.h"
#include "players/player.h"
#include "shared/message_ids.h"
#include "world/vehicle.h"

namespace {

// What a request asks for once its door codes are understood.
struct EntryChoice {
    // The defaults describe a driver using no door; the bike and single-seat choosers rely on this
    // and leave byDoor untouched.
    bool bDriver = true;
    uint8_t byDoor = ENTRY_NO_DOOR;  // 0 to 3, or no door
    uint8_t bySeat = ENTRY_NONE;     // passenger seat 0 to 7
    bool bWarped = false;
    // A duration in milliseconds, not a deadline; RequestEnterVehicle adds the current time.
    uint32_t uTime = 0;
};

// For these models door code 15 also accepts detail 3; for others that pair gives
// ENTRY_CAR_BAD_DOOR_PAIR.
bool IsWideDoorModel(int model)
{
    return model == 155 || model == 171 || model == 215;
}

// Maps the code and detail to a door, then checks the door before the seat, so the door's result
// wins when both are occupied. A known code with a wrong detail differs from an unknown code: 15
// with 7 returns 6, while 9 with 1 returns 4.
int ChooseCarDriver(const CVehicle& vehicle, uint8_t code, uint8_t detail, EntryChoice& choice)
{
    if (code == 0 && detail == 255) {
        choice.byDoor = 0;
        choice.bWarped = true;
    } else if (code == 15 && (detail == 1 || (detail == 3 && IsWideDoorModel(vehicle.m_usModel)))) {
        choice.byDoor = 0;
    } else if (code == 11 && detail == 4) {
        // Door 2 belongs to passenger seat 0, so the driver has to cross that seat. It must be
        // free now, but it is not reserved.
        if (vehicle.m_abyPassengerState[0] != SEAT_FREE)
            return ENTRY_CAR_DRIVER_CROSSING_TAKEN;
        choice.byDoor = 2;
    } else if (code != 15 && code != 11) {
        return ENTRY_CAR_DRIVER_BAD_DOOR;
    } else {
        return ENTRY_CAR_BAD_DOOR_PAIR;
    }
    if (vehicle.m_abyDoorState[choice.byDoor] != DOOR_FREE)
        return ENTRY_CAR_DRIVER_DOOR_IN_USE;
    if (vehicle.m_byDriverState != SEAT_FREE)
        return ENTRY_CAR_DRIVER_SEAT_TAKEN;
    return ENTRY_BEGUN;
}

int ChooseCarPassenger(const CVehicle& vehicle, uint8_t code, uint8_t detail, bool warp, EntryChoice& choice)
{
    // Door and seat by door code: warped entries name the seat directly.
    static const uint8_t kWarpDoor[4] = {0, 2, 1, 3};
    // Codes 1 to 3 are passenger seats counted from one: code 2 gives door 1 and seat 1, the same
    // as the pair 16 and 2. The range test also keeps the table index in bounds.
    if (warp && detail == 255 && code >= 1 && code <= 3) {
        choice.byDoor = kWarpDoor[code];
        choice.bySeat = static_cast<uint8_t>(code - 1);
        choice.bWarped = true;
    } else if (code == 11 && detail == 4) {
        choice.byDoor = 2;
        choice.bySeat = 0;
    } else if (code == 16 && detail == 2) {
        choice.byDoor = 1;
        choice.bySeat = 1;
    } else if (code == 12 && detail == 8) {
        choice.byDoor = 3;
        choice.bySeat = 2;
    } else if (code != 11 && code != 12 && code != 16) {
        return ENTRY_CAR_PASSENGER_BAD_DOOR;
    } else {
        return ENTRY_CAR_BAD_DOOR_PAIR;
    }
    if (vehicle.m_abyDoorState[choice.byDoor] != DOOR_FREE)
        return ENTRY_CAR_PASSENGER_DOOR_IN_USE;
    if (vehicle.m_abyPassengerState[choice.bySeat] != SEAT_FREE)
        return ENTRY_CAR_PASSENGER_SEAT_TAKEN;
    return ENTRY_BEGUN;
}

int ChooseCar(const CVehicle& vehicle, uint8_t code, uint8_t detail, uint8_t seatKind, bool warp, EntryChoice& choice)
{
    int result;
    if (seatKind == SEAT_KIND_DRIVER)
        result = ChooseCarDriver(vehicle, code, detail, choice);
    else if (seatKind == SEAT_KIND_PASSENGER)
        result = ChooseCarPassenger(vehicle, code, detail, warp, choice);
    else
        return ENTRY_CAR_BAD_SEAT_KIND;
    choice.bDriver = seatKind == SEAT_KIND_DRIVER;
    // The lock is tested last, so a locked car with a taken seat reports the taken seat. Warped
    // entries are refused by it too.
    if (result == ENTRY_BEGUN && vehicle.m_bDoorsLocked)
        return ENTRY_DOORS_LOCKED;
    // Needs the byDoor set by the chooser, since the duration depends on the door.
    choice.uTime = EntryTime(vehicle.m_usModel, choice.byDoor, choice.bDriver, choice.bWarped);
    return result;
}

// byDoor stays ENTRY_NO_DOOR here, so Reserve changes no door and EntryDoorMatches accepts the
// entry without looking at one.
int ChooseBike(const CVehicle& vehicle, uint8_t code, uint8_t detail, uint8_t seatKind, bool warp, EntryChoice& choice)
{
    choice.uTime = 2500;
    if (seatKind == SEAT_KIND_DRIVER) {
        // The detail is judged before the code, so code 9 with detail 7 reports the bad detail,
        // and code 9 with detail 5 the bad door.
        if (!(code == 0 && detail == 255) && detail != 5)
            return ENTRY_BIKE_DRIVER_BAD_DETAIL;
        if (detail == 5 && code != 11 && code != 15 && code != 19)
            return ENTRY_BIKE_DRIVER_BAD_DOOR;
        if (vehicle.m_byDriverState != SEAT_FREE)
            return ENTRY_BIKE_DRIVER_SEAT_TAKEN;
        return ENTRY_BEGUN;
    }
    if (seatKind == SEAT_KIND_PASSENGER) {
        choice.bDriver = false;
        // Detail 255 needs both code 1 and the warp flag; without warp, detail 10 is the one way
        // in.
        if (detail != 10 && !(detail == 255 && code == 1 && warp))
            return ENTRY_BIKE_PASSENGER_BAD_DETAIL;
        if (detail == 10 && code != 12 && code != 16)
            return ENTRY_BIKE_PASSENGER_BAD_DOOR;
        if (vehicle.m_abyPassengerState[0] != SEAT_FREE)
            return ENTRY_BIKE_PASSENGER_SEAT_TAKEN;
        choice.bySeat = 0;
        return ENTRY_BEGUN;
    }
    return ENTRY_BIKE_BAD_SEAT_KIND;
}

// The seat kind must be zero as well, so SEAT_KIND_DRIVER is rejected here. The choice keeps its
// driver default.
int ChooseSingle(const CVehicle& vehicle, uint8_t code, uint8_t detail, uint8_t seatKind, EntryChoice& choice)
{
    choice.uTime = 2000;
    if (code != 0 || detail != 0 || seatKind != 0)
        return ENTRY_SINGLE_BAD_REQUEST;
    if (vehicle.m_byDriverState != SEAT_FREE)
        return ENTRY_SINGLE_SEAT_TAKEN;
    return ENTRY_BEGUN;
}

// Fills in the choice without changing the vehicle, so a refusal leaves nothing to undo.
int Choose(const CVehicle& vehicle, uint8_t code, uint8_t detail, uint8_t seatKind, bool warp, EntryChoice& choice)
{
    switch (vehicle.m_nType) {
    case VEHICLE_TYPE_CAR: return ChooseCar(vehicle, code, detail, seatKind, warp, choice);
    case VEHICLE_TYPE_BIKE: return ChooseBike(vehicle, code, detail, seatKind, warp, choice);
    case VEHICLE_TYPE_SINGLE: return ChooseSingle(vehicle, code, detail, seatKind, choice);
    default: return ENTRY_UNKNOWN_TYPE;
    }
}

// Call this after Choose has returned ENTRY_BEGUN: it overwrites the tables unchecked, and a
// passenger's bySeat is used directly as an index.
void Reserve(CVehicle& vehicle, CPlayer& player, const EntryChoice& choice)
{
    const uint8_t slot = player.GetId();
    if (choice.byDoor < VEHICLE_DOORS) {
        vehicle.m_abyDoorState[choice.byDoor] = DOOR_IN_USE;
        vehicle.m_abyDoorPlayer[choice.byDoor] = slot;
    }
    if (choice.bDriver) {
        vehicle.m_byDriverState = SEAT_RESERVED;
        vehicle.m_byDriver = slot;
    } else {
        vehicle.m_abyPassengerState[choice.bySeat] = SEAT_RESERVED;
        vehicle.m_abyPassenger[choice.bySeat] = slot;
    }
    player.m_byEntryDoor = choice.byDoor;
    // ENTRY_NONE stands for the driver's seat and tells LeaveVehicle which seat to release.
    player.m_byEntrySeat = choice.bDriver ? ENTRY_NONE : choice.bySeat;
}

// Both answers share this layout and echo the request's own codes; the caller appends its extra
// fields afterwards.
void WriteEntryHeader(BitWriter& out, int messageId, const CPlayer& player, int vehicleId, uint8_t code,
                      uint8_t detail, uint8_t seatKind)
{
    out.WriteU8(static_cast<uint8_t>(messageId));
    out.WriteU32(player.GetKey());
    out.WriteU16(static_cast<uint16_t>(vehicleId));
    out.WriteU8(code);
    out.WriteU8(detail);
    out.WriteU8(seatKind);
}

// Prints m_usVehicle, so LeaveVehicle has to call it before clearing that field.
void Report(IVehicleHost& host, const CPlayer& player, const char* tag)
{
    char text[128];
    std::snprintf(text, sizeof text, "%u (%s) %u Broken %s", static_cast<unsigned>(player.GetId()), player.GetName(),
                  static_cast<unsigned>(player.m_usVehicle), tag);
    host.ReportToAll(text);
}

// The entry the player is making into this vehicle matches its door.
bool EntryDoorMatches(const CVehicle& vehicle, const CPlayer& player)
{
    const uint8_t door = player.m_byEntryDoor;
    if (door == ENTRY_NO_DOOR)
        return true;
    // The range test comes first because an unset door is 255 and would index past the table.
    return door < VEHICLE_DOORS && vehicle.m_abyDoorState[door] == DOOR_IN_USE &&
           vehicle.m_abyDoorPlayer[door] == player.GetId();
}

// Completes the entry's player and door side; the caller takes the seat.
void CompleteEntry(CVehicle& vehicle, CPlayer& player)
{
    const uint8_t door = player.m_byEntryDoor;
    if (door < VEHICLE_DOORS) {
        vehicle.m_abyDoorState[door] = DOOR_FREE;
        vehicle.m_abyDoorPlayer[door] = VEHICLE_NO_PLAYER;
    }
    // m_byEntrySeat and m_usEntryVehicle are deliberately left set, because LeaveVehicle finds the
    // seat through them.
    player.m_usVehicle = vehicle.GetWireId();
    player.m_byEntryState = ENTRY_STATE_SEATED;
    player.m_byEntryDoor = ENTRY_NONE;
    player.m_uEntryTimeout = 0;
}

}  // namespace

// The tests run in order of precedence: warping, then model 167, then driver or passenger. A
// driver crossing from door 2 gets 5000; a passenger of model 143 gets 6000 at door 1 but 4000 at
// door 2.
uint32_t EntryTime(int model, int door, bool driver, bool warped)
{
    if (warped)
        return 2000;
    if (model == 167)
        return 7000;
    if (driver)
        return door == 2 ? 5000 : 4000;
    switch (model) {
    case 143: case 146: case 157: case 158: case 170: case 179: case 189: case 212:
        return (door == 1 || door == 3) ? 6000 : 4000;
    default:
        return 4000;
    }
}

int RequestEnterVehicle(CVehiclePool& pool, CPlayer& player, int vehicleId, uint8_t doorCode, uint8_t doorDetail,
                        uint8_t seatKind, bool warp)
{
    if (player.IsPendingDelete())
        return ENTRY_PLAYER_DELETED;
    // Leaving the vehicle the player is in and the request itself raise
    // callbacks that may delete the player (or the vehicle): both stay valid
    // until their holds end.
    CEntityHold playerHold(&player);
    IVehicleHost& host = pool.Host();
    int result = ENTRY_BEGUN;
    CVehicle* vehicle = nullptr;
    EntryChoice choice;
    if (!player.m_bSpawned) {
        result = ENTRY_NOT_SPAWNED;
    } else {
        // Vacating first frees the player's old seat, so it cannot block a new request for the
        // same vehicle. A request refused afterwards has still taken the player out.
        LeaveVehicle(pool, player, true);
        // Looked up after leaving, because the exit callback may have deleted the vehicle.
        vehicle = pool.Get(vehicleId);
        if (player.IsPendingDelete())
            return ENTRY_PLAYER_DELETED;
        if (!vehicle || vehicle->IsPendingDelete() || vehicle->m_bWrecked)
            result = ENTRY_NO_VEHICLE;
        else
            result = Choose(*vehicle, doorCode, doorDetail, seatKind, warp, choice);
    }
    if (result == ENTRY_BEGUN) {
        const uint32_t now = host.Now();
        // Reserved before the plugin is asked, so another request made during the callback finds
        // the seat occupied.
        Reserve(*vehicle, player, choice);
        // With now at 10000 and a driver crossing from door 2, the deadline is 15000 (17000 for
        // model 167).
        player.m_uEntryTimeout = now + choice.uTime;
        player.m_byEntryState = ENTRY_STATE_ENTERING;
        player.m_usEntryVehicle = vehicle->GetWireId();
        vehicle->MarkUsed();
        {
            CEntityHold vehicleHold(vehicle);
            // Plugins count the driver as 0 and passengers from 1, so passenger seat 2 is passed
            // as 3.
            const int seat = choice.bDriver ? 0 : choice.bySeat + 1;
            const bool allowed = PluginManager().OnPlayerRequestEnterVehicle(&player, player.GetId(), vehicle,
                                                                             vehicle->GetWireId(), seat);
            if (!allowed || player.IsPendingDelete() || vehicle->IsPendingDelete()) {
                // Undoes the reservation; no enter callback was raised, so no exit callback is
                // asked for.
                LeaveVehicle(pool, player, false);
                result = ENTRY_REFUSED_BY_PLUGIN;
            } else {
                player.m_bEntryGrace = true;
                player.m_uEntryGraceUntil = now + ENTRY_GRACE_MS;
                host.StreamInFor(player.GetId(), *vehicle);
                BitWriter out;
                WriteEntryHeader(out, MSG_VEHICLE_ENTRY_ACCEPTED, player, vehicleId, doorCode, doorDetail, seatKind);
                host.SendToPlayerViewers(player, out, REL_RELIABLE);
                // Viewers have been sent the bare header; the same writer now grows by the radio
                // fields, which go to the entering player alone. Appending them earlier would
                // change the viewers' message.
                out.WriteU8(vehicle->m_byRadio);
                out.WriteBit(vehicle->m_bRadioLocked);
                host.SendToPlayer(player.GetId(), out, REL_RELIABLE);
            }
        }
        // The vehicle's hold has ended, so the pointer must not be used from here on. A plugin
        // refusal of a player who still exists falls through to the refusal message.
        if (result == ENTRY_BEGUN || player.IsPendingDelete())
            return result;
    }
    BitWriter out;
    WriteEntryHeader(out, MSG_VEHICLE_ENTRY_REFUSED, player, vehicleId, doorCode, doorDetail, seatKind);
    out.WriteU8(static_cast<uint8_t>(result));
    host.SendToPlayer(player.GetId(), out, REL_RELIABLE);
    return result;
}

// Translates a seat number into door codes and runs the normal request, so occupancy, door locks
// and the plugin veto still apply.
bool PutInVehicle(CVehiclePool& pool, CPlayer& player, CVehicle& vehicle, int seat, bool makeRoom, bool warp)
{
    if (player.IsPendingDelete())
        return false;
    // Making room raises the driver's exit callback, in which a plugin may
    // delete this player or the vehicle.
    CEntityHold playerHold(&player);
    CEntityHold vehicleHold(&vehicle);
    uint8_t code = 0, detail = 255, kind = SEAT_KIND_DRIVER;
    if (seat == 0) {
        if (vehicle.m_byDriverState != SEAT_FREE) {
            if (!makeRoom)
                return false;
            // If no player is found, the driver's seat stays occupied and the request below is
            // refused.
            if (CPlayer* driver = pool.Host().FindPlayer(vehicle.m_byDriver))
                LeaveVehicle(pool, *driver, true);
        }
        switch (vehicle.m_nType) {
        case VEHICLE_TYPE_CAR: if (!warp) { code = 15; detail = 1; } break;
        case VEHICLE_TYPE_BIKE: if (!warp) { code = 11; detail = 5; } break;
        case VEHICLE_TYPE_SINGLE: code = 0; detail = 0; kind = 0; break;
        default: return false;
        }
    } else {
        // Indexed by seat number, with row 0 as filler. Seat 2 without warp becomes 16 and 2,
        // which ChooseCarPassenger maps to door 1 and passenger seat 1.
        static const uint8_t kCarDoor[4][2] = {{0, 0}, {11, 4}, {16, 2}, {12, 8}};
        if (seat < 1 || seat > 3)
            return false;
        kind = SEAT_KIND_PASSENGER;
        if (vehicle.m_nType == VEHICLE_TYPE_BIKE) {
            if (seat != 1)
                return false;
            code = warp ? 1 : 12;
            detail = warp ? 255 : 10;
        } else if (vehicle.m_nType == VEHICLE_TYPE_CAR) {
            code = warp ? static_cast<uint8_t>(seat) : kCarDoor[seat][0];
            detail = warp ? 255 : kCarDoor[seat][1];
        } else {
            return false;
        }
    }
    if (player.IsPendingDelete() || vehicle.IsPendingDelete())
        return false;
    // The final true merely permits the detail 255 forms; the codes picked above decide whether
    // the entry warps.
    return RequestEnterVehicle(pool, player, vehicle.GetWireId(), code, detail, kind, true) == ENTRY_BEGUN;
}

bool ConfirmDriverSeat(CVehiclePool& pool, CPlayer& player, int vehicleId)
{
    if (player.IsPendingDelete())
        return false;
    CVehicle* vehicle = pool.Get(vehicleId);
    // The lift depends on the mismatch: 2.0 when the player is listed as driver but the entry does
    // not match, 1.0 when the player is not listed, 0 when there is no such vehicle.
    float lift = 0.0f;
    if (vehicle && vehicle->m_byDriver == player.GetId()) {
        // Later reports from a seated driver end here, so they do not raise the enter callback
        // again.
        if (vehicle->m_byDriverState == SEAT_TAKEN)
            return true;
        if (vehicle->GetWireId() == player.m_usEntryVehicle && vehicle->m_byDriverState == SEAT_RESERVED &&
            player.m_byEntryState == ENTRY_STATE_ENTERING && EntryDoorMatches(*vehicle, player)) {
            // Player and seat are both updated before the callback, so a plugin sees a seated
            // driver.
            CompleteEntry(*vehicle, player);
            vehicle->m_byDriverState = SEAT_TAKEN;
            CEntityHold hold(vehicle);
            PluginManager().OnPlayerEnterVehicle(&player, player.GetId(), vehicle, vehicle->GetWireId(), 0);
            // A confirmed driver takes over syncing unconditionally, even from a passenger.
            vehicle->m_nSyncMode = VEHICLE_SYNC_DRIVER;
            vehicle->SetSyncer(player.GetId());
            return true;
        }
        lift = 2.0f;
    } else if (vehicle) {
        lift = 1.0f;
    }
    pool.Host().LiftOutOfVehicle(player, lift);
    return false;
}

bool ConfirmPassengerSeat(CVehiclePool& pool, CPlayer& player, int vehicleId, int seat)
{
    if (player.IsPendingDelete())
        return false;
    CVehicle* vehicle = pool.Get(vehicleId);
    // The bounds test must precede the table lookup, since seat comes straight from the caller.
    if (vehicle && seat >= 0 && seat < VEHICLE_PASSENGER_SEATS && vehicle->m_abyPassenger[seat] == player.GetId()) {
        // Runs for repeated reports too, so the passenger's stored position follows the vehicle.
        SetEntityPosition(player, vehicle->m_vecPosition);  // through the grid, like every stored position
        if (vehicle->m_abyPassengerState[seat] == SEAT_TAKEN)
            return true;
        if (vehicle->GetWireId() == player.m_usEntryVehicle && vehicle->m_abyPassengerState[seat] == SEAT_RESERVED &&
            player.m_byEntryState == ENTRY_STATE_ENTERING && EntryDoorMatches(*vehicle, player)) {
            CompleteEntry(*vehicle, player);
            vehicle->m_abyPassengerState[seat] = SEAT_TAKEN;
            CEntityHold hold(vehicle);
            // Unlike a driver, a passenger becomes syncer only when neither a driver nor another
            // passenger has that role.
            if (vehicle->m_nSyncMode != VEHICLE_SYNC_DRIVER && vehicle->m_nSyncMode != VEHICLE_SYNC_PASSENGER) {
                vehicle->m_nSyncMode = VEHICLE_SYNC_PASSENGER;
                vehicle->SetSyncer(player.GetId());
            }
            PluginManager().OnPlayerEnterVehicle(&player, player.GetId(), vehicle, vehicle->GetWireId(), seat + 1);
            return true;
        }
    }
    pool.Host().LiftOutOfVehicle(player, vehicle ? 2.0f : 0.0f);
    return false;
}

// Handles entering and seated players alike. A mismatch between the player's fields and the
// vehicle's tables is reported but does not stop the cleanup.
void LeaveVehicle(CVehiclePool& pool, CPlayer& player, bool raiseCallback)
{
    IVehicleHost& host = pool.Host();
    // These copies are taken first because the fields are cleared before the callback uses them.
    const uint16_t vehicleId = player.m_usEntryVehicle;
    const bool wasSeated = player.m_byEntryState == ENTRY_STATE_SEATED;
    CVehicle* vehicle = vehicleId != 0 ? pool.Get(vehicleId) : nullptr;
    const uint8_t slot = player.GetId();
    if (vehicle) {
        const uint8_t door = player.m_byEntryDoor;
        // CompleteEntry already freed a seated player's door, so a door is released only while
        // entering.
        if (player.m_byEntryState == ENTRY_STATE_ENTERING && door < VEHICLE_DOORS) {
            if (vehicle->m_abyDoorState[door] == DOOR_IN_USE && vehicle->m_abyDoorPlayer[door] == slot) {
                vehicle->m_abyDoorState[door] = DOOR_FREE;
                vehicle->m_abyDoorPlayer[door] = VEHICLE_NO_PLAYER;
            } else {
                Report(host, player, "A9514D");
            }
        } else if (!wasSeated && !(player.m_byEntryState == ENTRY_STATE_ENTERING && door == ENTRY_NO_DOOR)) {
            Report(host, player, "X8454X");
        }
        const uint8_t seat = player.m_byEntrySeat;
        if (seat != ENTRY_NONE) {
            // Ownership is checked before releasing, so a stale seat number cannot free a seat
            // that now belongs to another player.
            if (seat < VEHICLE_PASSENGER_SEATS && vehicle->m_abyPassenger[seat] == slot &&
                vehicle->m_abyPassengerState[seat] != SEAT_FREE) {
                vehicle->m_abyPassengerState[seat] = SEAT_FREE;
                vehicle->m_abyPassenger[seat] = VEHICLE_NO_PLAYER;
                player.m_byEntrySeat = ENTRY_NONE;
            } else {
                Report(host, player, "U5970H");
            }
        } else if (vehicle->m_byDriver == slot && vehicle->m_byDriverState != SEAT_FREE) {
            vehicle->m_byDriverState = SEAT_FREE;
            vehicle->m_byDriver = VEHICLE_NO_PLAYER;
        } else {
            Report(host, player, "Z1502Q");
        }
    }
    // Cleared even when the vehicle is gone, and before the callback, so a nested LeaveVehicle
    // finds no entry to release.
    player.m_usVehicle = 0;
    player.m_byEntryState = ENTRY_STATE_NONE;
    player.m_usEntryVehicle = 0;
    player.m_uEntryTimeout = 0;
    player.m_byEntryDoor = ENTRY_NONE;
    // An unfinished entry never raised the enter callback or set a syncer, so it ends here.
    if (!wasSeated)
        return;
    // Done after the seat is released, so the leaving player is no longer listed in it.
    if (vehicle && vehicle->m_bySyncer == slot &&
        (vehicle->m_nSyncMode == VEHICLE_SYNC_DRIVER || vehicle->m_nSyncMode == VEHICLE_SYNC_PASSENGER))
        vehicle->ReassignSyncer();
    if (raiseCallback) {
        CEntityHold hold(vehicle);
        PluginManager().OnPlayerExitVehicle(&player, slot, vehicle, vehicleId);
    }
}
