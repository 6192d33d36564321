// Plugin functions: vehicles and handling rules (slots 168 to 225), and the
// player's side of vehicles (slots 142 to 146).
// See function_table.h for how a slot is added.
//
// Every function that takes a vehicle id answers NotFound for an id outside
// 1 to 1000 or an empty slot, first unless its comment in tazu_plugin.h lists
// another check before. A vehicle that is being deleted is still found: its
// getters answer, its setters do nothing (and report Ok).
#include <cstdint>

#include "content/handling_rules.h"
#include "session/server_access.h"
#include "players/player_pool.h"
#include "plugins/entity_funcs.h"
#include "plugins/function_table.h"
#include "world/vehicle.h"
#include "world/vehicle_entry.h"

namespace {

// Gives plugins control over vehicles, their handling rules and the players who enter them. An id
// is turned into an object by FindVehicle or FindPlayer; the call then either hands a small lambda
// to EntityAction, EntityValue or EntityValueAt, or does its own checks when it has several
// outcomes to report. Getters with several results write through OutVector, OutQuaternion or Out,
// which accept null pointers. Handling rules exist for a model and for a single vehicle, with
// matching functions for both. State lives in the vehicle pool and the player objects, and
// FillVehicleSlots puts the functions in the plugin table.
CVehiclePool* Vehicles() { return g_pServer ? g_pServer->GetVehiclePool() : nullptr; }

// The lookup is done afresh on each call, so no vehicle pointer is held between plugin calls.
CVehicle* FindVehicle(int32_t vehicleId) { return FindIn(Vehicles(), vehicleId); }

CPlayer* FindPlayer(int32_t playerId) { return FindIn(g_pServer ? g_pServer->GetPlayerPool() : nullptr, playerId); }

// Out pointers may be null; on failure every non-null one receives 0.
void Out(float* target, float value)
{
    if (target)
        *target = value;
}

// select is a plain function pointer, so the lambdas passed to it cannot capture anything;
// whatever they need has to come from the vehicle.
int32_t OutVector(int32_t vehicleId, float* x, float* y, float* z, Vector3 (*select)(const CVehicle&))
{
    const CVehicle* vehicle = FindVehicle(vehicleId);
    // Falling back to a zero vector lets the writes below serve both outcomes, and a caller does
    // not see stale numbers after NotFound.
    const Vector3 v = vehicle ? select(*vehicle) : Vector3();
    Out(x, v.x);
    Out(y, v.y);
    Out(z, v.z);
    return FuncResult(vehicle ? Ok : NotFound);
}

int32_t OutQuaternion(int32_t vehicleId, float* x, float* y, float* z, float* w, Quaternion (*select)(const CVehicle&))
{
    const CVehicle* vehicle = FindVehicle(vehicleId);
    // On failure w is 0 as well. The four zeros are not a rotation, unlike the identity, whose w
    // is 1, so the two can be told apart.
    const Quaternion q = vehicle ? select(*vehicle) : Quaternion(0.0f, 0.0f, 0.0f, 0.0f);
    Out(x, q.x);
    Out(y, q.y);
    Out(z, q.z);
    Out(w, q.w);
    return FuncResult(vehicle ? Ok : NotFound);
}

// ---- Creation, options, syncer, world

int32_t TAZU_CALL CreateVehicle(int32_t model, int32_t world, float x, float y, float z, float angle, int32_t colour1,
                                int32_t colour2)
{
    CVehiclePool* pool = Vehicles();
    // The model test needs no pool, so a bad model gives OutOfRange even before the server exists.
    if (!CVehiclePool::IsValidModel(model))
        return FuncValue<int32_t>(-1, OutOfRange);
    // A missing pool is treated like a failed creation: both give -1, which the next line reports
    // as NoFreeSlot.
    const int id = pool ? pool->Create(model, world, Vector3(x, y, z), angle, colour1, colour2) : -1;
    return FuncValue<int32_t>(id, id < 0 ? NoFreeSlot : Ok);
}

int32_t TAZU_CALL DeleteVehicle(int32_t vehicleId)
{
    // Goes through the vehicle's own pool rather than Vehicles(), and touches nothing of the
    // vehicle after the call.
    return EntityAction(FindVehicle(vehicleId), [](CVehicle& v) { v.GetPool().Delete(v.GetId()); });
}

int32_t TAZU_CALL SetVehicleOption(int32_t vehicleId, int32_t option, uint8_t enabled)
{
    CVehicle* vehicle = FindVehicle(vehicleId);
    if (!vehicle)
        return FuncResult(NotFound);
    // SetOption judges the option number itself, and its false becomes OutOfRange. The getter
    // below tests the range before it reads.
    return FuncResult(vehicle->SetOption(option, enabled != 0) ? Ok : OutOfRange);
}

uint8_t TAZU_CALL GetVehicleOption(int32_t vehicleId, int32_t option)
{
    // The second argument says whether the option is in range and the third is the answer when the
    // lambda cannot be used. The lambda relies on that test and does none of its own.
    return EntityValueAt<uint8_t>(FindVehicle(vehicleId), option >= 0 && option < VEHICLE_OPTION_COUNT, 0,
                                  [&](const CVehicle& v) { return v.GetOption(option) ? 1 : 0; });
}

int32_t TAZU_CALL GetVehicleSyncer(int32_t vehicleId)
{
    // The 0 is what a missing vehicle answers; the accompanying code separates it from a stored 0.
    return EntityValue<int32_t>(FindVehicle(vehicleId), 0, [](const CVehicle& v) { return v.m_bySyncer; });
}

int32_t TAZU_CALL GetVehicleSyncMode(int32_t vehicleId)
{
    return EntityValue<int32_t>(FindVehicle(vehicleId), 0, [](const CVehicle& v) { return v.m_nSyncMode; });
}

uint8_t TAZU_CALL IsVehicleStreamedForPlayer(int32_t vehicleId, int32_t playerId)
{
    const CVehicle* vehicle = FindVehicle(vehicleId);
    // Both ids must exist, and NotFound does not say which of them failed.
    if (!vehicle || !FindPlayer(playerId))
        return FuncValue<uint8_t>(0, NotFound);
    // The vehicle's host is asked with the player first and the vehicle second, the reverse of the
    // slot's arguments.
    return FuncValue<uint8_t>(vehicle->Host().IsStreamedIn(playerId, *vehicle) ? 1 : 0, Ok);
}

int32_t TAZU_CALL SetVehicleWorld(int32_t vehicleId, int32_t world)
{
    // The world number is passed on at full width; SetWorld decides what becomes of a value that
    // does not fit.
    return EntityAction(FindVehicle(vehicleId), [&](CVehicle& v) { v.SetWorld(world); });
}

int32_t TAZU_CALL GetVehicleWorld(int32_t vehicleId)
{
    return EntityValue<int32_t>(FindVehicle(vehicleId), 0, [](const CVehicle& v) { return v.m_usWorld; });
}

int32_t TAZU_CALL GetVehicleModel(int32_t vehicleId)
{
    return EntityValue<int32_t>(FindVehicle(vehicleId), 0, [](const CVehicle& v) { return v.m_usModel; });
}

int32_t TAZU_CALL GetVehicleOccupant(int32_t vehicleId, int32_t seat)
{
    // Seats count from 0 here, so the last valid one is VEHICLE_SEAT_COUNT - 1.
    // GetPlayerVehicleSlot reports a seat plus one, so its answer cannot be passed in as it is.
    return EntityValueAt<int32_t>(FindVehicle(vehicleId), seat >= 0 && seat < VEHICLE_SEAT_COUNT, 0,
                                  [&](const CVehicle& v) { return v.GetOccupant(seat); });
}

int32_t TAZU_CALL RespawnVehicle(int32_t vehicleId)
{
    return EntityAction(FindVehicle(vehicleId), [](CVehicle& v) { v.Respawn(); });
}

int32_t TAZU_CALL SetVehicleExtra(int32_t vehicleId, int32_t value)
{
    // Only the low 8 bits are kept: 256 becomes 0 and -1 becomes 255. GetVehicleExtra then returns
    // the reduced number.
    return EntityAction(FindVehicle(vehicleId), [&](CVehicle& v) { v.SetExtra(static_cast<uint8_t>(value)); });
}

int32_t TAZU_CALL GetVehicleExtra(int32_t vehicleId)
{
    return EntityValue<int32_t>(FindVehicle(vehicleId), 0, [](const CVehicle& v) { return v.m_byExtra; });
}

int32_t TAZU_CALL ExplodeVehicle(int32_t vehicleId)
{
    return EntityAction(FindVehicle(vehicleId), [](CVehicle& v) { v.Explode(-1, true); });
}

uint8_t TAZU_CALL IsVehicleWrecked(int32_t vehicleId)
{
    // Turns the flag into exactly 0 or 1; a missing vehicle also answers 0, with NotFound as its
    // code.
    return EntityValue<uint8_t>(FindVehicle(vehicleId), 0, [](const CVehicle& v) { return v.m_bWrecked ? 1 : 0; });
}

// ---- Position, rotation, speed

int32_t TAZU_CALL SetVehiclePosition(int32_t vehicleId, float x, float y, float z, uint8_t removeOccupants)
{
    // Any non-zero removeOccupants counts as yes.
    return EntityAction(FindVehicle(vehicleId), [&](CVehicle& v) { v.SetPosition(Vector3(x, y, z), removeOccupants != 0, true); });
}

int32_t TAZU_CALL GetVehiclePosition(int32_t vehicleId, float* x, float* y, float* z)
{
    // Returns the position the server holds at this moment. The lambda captures nothing, as
    // OutVector requires.
    return OutVector(vehicleId, x, y, z, [](const CVehicle& v) { return v.m_vecPosition; });
}

int32_t TAZU_CALL SetVehicleRotation(int32_t vehicleId, float x, float y, float z, float w)
{
    // The components are passed on in the order x, y, z, w and are not normalised here.
    return EntityAction(FindVehicle(vehicleId), [&](CVehicle& v) { v.SetRotation(Quaternion(x, y, z, w), true); });
}

int32_t TAZU_CALL SetVehicleRotationEuler(int32_t vehicleId, float x, float y, float z)
{
    // The vehicle converts the angles itself. The matching spawn function converts them here,
    // before calling the vehicle.
    return EntityAction(FindVehicle(vehicleId), [&](CVehicle& v) { v.SetRotationEuler(Vector3(x, y, z)); });
}

int32_t TAZU_CALL GetVehicleRotation(int32_t vehicleId, float* x, float* y, float* z, float* w)
{
    return OutQuaternion(vehicleId, x, y, z, w, [](const CVehicle& v) { return v.m_quatRotation; });
}

int32_t TAZU_CALL GetVehicleRotationEuler(int32_t vehicleId, float* x, float* y, float* z)
{
    // The angles are worked out from the stored quaternion on each call. One rotation can be
    // written as different sets of angles, so the answer may differ from what
    // SetVehicleRotationEuler was given.
    return OutVector(vehicleId, x, y, z, [](const CVehicle& v) { return QuaternionToEuler(v.m_quatRotation); });
}

// Slots 190 and 192: replace, add, or add in the vehicle's own frame.
int32_t PushSpeed(int32_t vehicleId, const Vector3& v, bool add, bool relative, bool turn)
{
    // Three switches choose one vehicle method: add or replace, own frame or world frame, turn
    // speed or linear speed. The work is done inside EntityAction, so a missing vehicle is
    // reported there.
    return EntityAction(FindVehicle(vehicleId), [&](CVehicle& vehicle) {
        if (!add) {
            // Replacing has no relative method to call, so the vector is turned into the world
            // frame here, using the rotation the vehicle has now. A later rotation does not change
            // the speed that was set.
            const Vector3 value = relative ? Rotate(vehicle.m_quatRotation, v) : v;
            if (turn)
                vehicle.SetTurnSpeed(value);
            else
                vehicle.SetSpeed(value);
        } else if (relative) {
            // The vector is handed over unrotated because the relative methods take it in the
            // vehicle's frame; rotating it here as well would apply the rotation twice.
            if (turn)
                vehicle.AddRelativeTurnSpeed(v);
            else
                vehicle.AddRelativeSpeed(v);
        } else if (turn) {
            // Adding in the world frame needs no conversion, so the two remaining cases pass the
            // vector straight on.
            vehicle.AddTurnSpeed(v);
        } else {
            vehicle.AddSpeed(v);
        }
    });
}

int32_t TAZU_CALL SetVehicleSpeed(int32_t vehicleId, float x, float y, float z, uint8_t add, uint8_t relative)
{
    // The final false selects the linear speed. add and relative are independent, so the four
    // combinations are valid, and any non-zero byte counts as set.
    return PushSpeed(vehicleId, Vector3(x, y, z), add != 0, relative != 0, false);
}

int32_t TAZU_CALL GetVehicleSpeed(int32_t vehicleId, float* x, float* y, float* z, uint8_t relative)
{
    // The stored speed is in the world frame; the relative form is computed by the vehicle. Two
    // calls are needed because the lambda cannot capture the flag.
    if (relative)
        return OutVector(vehicleId, x, y, z, [](const CVehicle& v) { return v.GetRelativeSpeed(); });
    return OutVector(vehicleId, x, y, z, [](const CVehicle& v) { return v.m_vecSpeed; });
}

int32_t TAZU_CALL SetVehicleTurnSpeed(int32_t vehicleId, float x, float y, float z, uint8_t add, uint8_t relative)
{
    // Same path as SetVehicleSpeed; only the final true sends the vector to the turn speed, so
    // changes to PushSpeed affect both slots.
    return PushSpeed(vehicleId, Vector3(x, y, z), add != 0, relative != 0, true);
}

int32_t TAZU_CALL GetVehicleTurnSpeed(int32_t vehicleId, float* x, float* y, float* z, uint8_t relative)
{
    if (relative)
        return OutVector(vehicleId, x, y, z, [](const CVehicle& v) { return v.GetRelativeTurnSpeed(); });
    return OutVector(vehicleId, x, y, z, [](const CVehicle& v) { return v.m_vecTurnSpeed; });
}

int32_t TAZU_CALL SetVehicleSpawnPosition(int32_t vehicleId, float x, float y, float z)
{
    // Spawn data is kept apart from the current position, so GetVehiclePosition and
    // GetVehicleSpawnPosition read different fields.
    return EntityAction(FindVehicle(vehicleId), [&](CVehicle& v) { v.SetSpawnPosition(Vector3(x, y, z)); });
}

int32_t TAZU_CALL GetVehicleSpawnPosition(int32_t vehicleId, float* x, float* y, float* z)
{
    return OutVector(vehicleId, x, y, z, [](const CVehicle& v) { return v.m_vecSpawnPosition; });
}

int32_t TAZU_CALL SetVehicleSpawnRotation(int32_t vehicleId, float x, float y, float z, float w)
{
    return EntityAction(FindVehicle(vehicleId), [&](CVehicle& v) { v.SetSpawnRotation(Quaternion(x, y, z, w)); });
}

int32_t TAZU_CALL SetVehicleSpawnRotationEuler(int32_t vehicleId, float x, float y, float z)
{
    // Converted to a quaternion first, so both spawn rotation setters end in the same vehicle
    // method and the value is stored in one form.
    return EntityAction(FindVehicle(vehicleId), [&](CVehicle& v) { v.SetSpawnRotation(EulerToQuaternion(Vector3(x, y, z))); });
}

int32_t TAZU_CALL GetVehicleSpawnRotation(int32_t vehicleId, float* x, float* y, float* z, float* w)
{
    return OutQuaternion(vehicleId, x, y, z, w, [](const CVehicle& v) { return v.m_quatSpawnRotation; });
}

int32_t TAZU_CALL GetVehicleSpawnRotationEuler(int32_t vehicleId, float* x, float* y, float* z)
{
    // Derived from the stored quaternion in the same way as the current rotation, so equivalent
    // angles may come back in place of those that were set.
    return OutVector(vehicleId, x, y, z, [](const CVehicle& v) { return QuaternionToEuler(v.m_quatSpawnRotation); });
}

int32_t TAZU_CALL SetVehicleIdleRespawnTime(int32_t vehicleId, int32_t milliseconds)
{
    // The time is reinterpreted as unsigned: -1 becomes 4294967295 milliseconds, about 49.7 days,
    // instead of being refused.
    return EntityAction(FindVehicle(vehicleId), [&](CVehicle& v) { v.SetIdleRespawnTime(static_cast<uint32_t>(milliseconds)); });
}

int32_t TAZU_CALL GetVehicleIdleRespawnTime(int32_t vehicleId)
{
    // The cast back mirrors the setter, so a stored 4294967295 is reported as -1.
    return EntityValue<int32_t>(FindVehicle(vehicleId), 0, [](const CVehicle& v) { return static_cast<int32_t>(v.m_uIdleRespawnTime); });
}

// ---- Health, colours, damage, radio

int32_t TAZU_CALL SetVehicleHealth(int32_t vehicleId, float health)
{
    return EntityAction(FindVehicle(vehicleId), [&](CVehicle& v) { v.SetHealth(health, true); });
}

float TAZU_CALL GetVehicleHealth(int32_t vehicleId)
{
    // A missing vehicle answers 0.0, which could also be a real health value; the code tells them
    // apart.
    return EntityValue<float>(FindVehicle(vehicleId), 0.0f, [](const CVehicle& v) { return v.m_fHealth; });
}

int32_t TAZU_CALL SetVehicleColours(int32_t vehicleId, int32_t colour1, int32_t colour2)
{
    return EntityAction(FindVehicle(vehicleId), [&](CVehicle& v) { v.SetColours(colour1, colour2); });
}

int32_t TAZU_CALL GetVehicleColours(int32_t vehicleId, int32_t* colour1, int32_t* colour2)
{
    // Unlike the vector getters, this one needs both pointers and says so before it looks up the
    // vehicle.
    if (!colour1 || !colour2)
        return FuncResult(NullPointer);
    *colour1 = 0;
    *colour2 = 0;
    // The colours were zeroed before this lookup, so a NotFound leaves 0 in both and not the
    // caller's old values.
    const CVehicle* vehicle = FindVehicle(vehicleId);
    if (!vehicle)
        return FuncResult(NotFound);
    *colour1 = vehicle->m_byColour1;
    *colour2 = vehicle->m_byColour2;
    return FuncResult(Ok);
}

int32_t TAZU_CALL SetVehiclePartStatus(int32_t vehicleId, int32_t part, int32_t status)
{
    // Neither number is checked here; both go to the vehicle as given, and the result does not
    // report a bad part.
    return EntityAction(FindVehicle(vehicleId), [&](CVehicle& v) { v.SetPartStatus(part, status); });
}

int32_t TAZU_CALL GetVehiclePartStatus(int32_t vehicleId, int32_t part)
{
    // This uses EntityValue rather than EntityValueAt, so a part number outside the range does not
    // give OutOfRange; the answer is whatever the vehicle returns for it.
    return EntityValue<int32_t>(FindVehicle(vehicleId), 0, [&](const CVehicle& v) { return v.GetPartStatus(part); });
}

int32_t TAZU_CALL SetVehicleTyreStatus(int32_t vehicleId, int32_t tyre, int32_t status)
{
    return EntityAction(FindVehicle(vehicleId), [&](CVehicle& v) { v.SetTyreStatus(tyre, status); });
}

int32_t TAZU_CALL GetVehicleTyreStatus(int32_t vehicleId, int32_t tyre)
{
    // Handled like the part status: the tyre number is left for the vehicle to judge.
    return EntityValue<int32_t>(FindVehicle(vehicleId), 0, [&](const CVehicle& v) { return v.GetTyreStatus(tyre); });
}

int32_t TAZU_CALL SetVehicleDamage(int32_t vehicleId, uint32_t damage)
{
    return EntityAction(FindVehicle(vehicleId), [&](CVehicle& v) { v.SetDamage(damage); });
}

uint32_t TAZU_CALL GetVehicleDamage(int32_t vehicleId)
{
    // The whole damage word is returned unsigned, matching what SetVehicleDamage takes, so a
    // plugin can read it, change some bits and write it back.
    return EntityValue<uint32_t>(FindVehicle(vehicleId), 0u, [](const CVehicle& v) { return v.m_uDamage; });
}

int32_t TAZU_CALL SetVehicleRadio(int32_t vehicleId, int32_t station)
{
    return EntityAction(FindVehicle(vehicleId), [&](CVehicle& v) { v.SetRadio(station, -1); });
}

int32_t TAZU_CALL GetVehicleRadio(int32_t vehicleId)
{
    return EntityValue<int32_t>(FindVehicle(vehicleId), 0, [](const CVehicle& v) { return v.m_byRadio; });
}

int32_t TAZU_CALL GetVehicleAuxPair(int32_t vehicleId, float* first, float* second)
{
    const CVehicle* vehicle = FindVehicle(vehicleId);
    // The pair has two numbers, so OutVector does not fit; Out is used directly to keep its rule
    // that null is skipped and failure writes 0.
    Out(first, vehicle ? vehicle->m_afAuxPair[0] : 0.0f);
    Out(second, vehicle ? vehicle->m_afAuxPair[1] : 0.0f);
    return FuncResult(vehicle ? Ok : NotFound);
}

// ---- Handling rules

int32_t TAZU_CALL ResetAllHandlingRules()
{
    // With no pool there are no rules to clear, so the call succeeds without doing anything.
    if (CVehiclePool* pool = Vehicles())
        ResetAllHandling(*pool);
    return FuncResult(Ok);
}

uint8_t TAZU_CALL ModelHandlingRuleExists(int32_t model, int32_t rule)
{
    if (!IsValidHandlingRule(rule))
        return FuncValue<uint8_t>(0, OutOfRange);
    const CVehiclePool* pool = Vehicles();
    // Only the rule was range checked; the model goes on as given. Without a pool no rule can have
    // been set, hence 0 with Ok.
    return FuncValue<uint8_t>(pool && ModelRuleExists(*pool, model, rule) ? 1 : 0, Ok);
}

int32_t TAZU_CALL SetModelHandlingRule(int32_t model, int32_t rule, double value)
{
    CVehiclePool* pool = Vehicles();
    if (!CVehiclePool::IsValidModel(model) || !IsValidHandlingRule(rule))
        return FuncResult(OutOfRange);
    // Without a pool the value is dropped, not kept for later, and the code is still Ok. A plugin
    // that sets rules while loading cannot rely on that code to know they took effect.
    if (pool)
        SetModelRule(*pool, model, rule, value);
    return FuncResult(Ok);
}

double TAZU_CALL GetModelHandlingRule(int32_t model, int32_t rule)
{
    const CVehiclePool* pool = Vehicles();
    if (!IsValidHandlingRule(rule) || !CVehiclePool::IsValidModel(model))
        return FuncValue<double>(0.0, OutOfRange);
    // Before the pool exists the answer is 0.0 with Ok. This differs from GetWeaponDataValue,
    // which falls back to the default.
    return FuncValue<double>(pool ? GetModelRule(*pool, model, rule) : 0.0, Ok);
}

int32_t TAZU_CALL ResetModelHandlingRule(int32_t model, int32_t rule)
{
    CVehiclePool* pool = Vehicles();
    if (!IsValidHandlingRule(rule) || !CVehiclePool::IsValidModel(model))
        return FuncResult(OutOfRange);
    // Clears one rule of one model; the arguments were checked first, so a bad number is reported
    // even when there is no pool.
    if (pool)
        ResetModelRule(*pool, model, rule);
    return FuncResult(Ok);
}

int32_t TAZU_CALL ResetModelHandling(int32_t model)
{
    CVehiclePool* pool = Vehicles();
    if (!CVehiclePool::IsValidModel(model))
        return FuncResult(OutOfRange);
    // Clears the model's rules together, where the function above clears a single one.
    if (pool)
        ResetModel(*pool, model);
    return FuncResult(Ok);
}

uint8_t TAZU_CALL VehicleHandlingRuleExists(int32_t vehicleId, int32_t rule)
{
    // The rule test is handed to EntityValueAt along with the vehicle, so the lambda sees only a
    // valid rule and an existing vehicle.
    return EntityValueAt<uint8_t>(FindVehicle(vehicleId), IsValidHandlingRule(rule), 0,
                                  [&](const CVehicle& v) { return VehicleRuleExists(v, rule) ? 1 : 0; });
}

int32_t TAZU_CALL SetVehicleHandlingRule(int32_t vehicleId, int32_t rule, double value)
{
    CVehicle* vehicle = FindVehicle(vehicleId);
    if (!vehicle)
        return FuncResult(NotFound);
    // SetVehicleRule decides whether the rule is acceptable, and a false from it is reported as
    // OutOfRange.
    return FuncResult(SetVehicleRule(*vehicle, rule, value) ? Ok : OutOfRange);
}

double TAZU_CALL GetVehicleHandlingRule(int32_t vehicleId, int32_t rule)
{
    // Returns 0.0 for a missing vehicle or an invalid rule, so a caller has to check the code
    // before using the number.
    return EntityValueAt<double>(FindVehicle(vehicleId), IsValidHandlingRule(rule), 0.0,
                                 [&](const CVehicle& v) { return GetVehicleRule(v, rule); });
}

int32_t TAZU_CALL ResetVehicleHandlingRule(int32_t vehicleId, int32_t rule)
{
    CVehicle* vehicle = FindVehicle(vehicleId);
    if (!vehicle)
        return FuncResult(NotFound);
    // Written out instead of using EntityAction because a second check is needed. The vehicle
    // comes first: an unknown id with a bad rule gives NotFound.
    if (!IsValidHandlingRule(rule))
        return FuncResult(OutOfRange);
    ResetVehicleRule(*vehicle, rule);
    return FuncResult(Ok);
}

int32_t TAZU_CALL ResetVehicleHandling(int32_t vehicleId)
{
    // Affects this vehicle's own rules; those of its model are cleared by ResetModelHandling.
    return EntityAction(FindVehicle(vehicleId), [](CVehicle& v) { ResetVehicle(v); });
}

// ---- The player's side (slots 142 to 146)

int32_t TAZU_CALL PutPlayerInVehicle(int32_t playerId, int32_t vehicleId, int32_t slotIndex, uint8_t makeRoom,
                                     uint8_t warp)
{
    CPlayer* player = FindPlayer(playerId);
    CVehicle* vehicle = FindVehicle(vehicleId);
    // Either missing id gives the same NotFound, and it is reported before a bad slot index.
    if (!player || !vehicle)
        return FuncResult(NotFound);
    // Valid indexes are 0 to 8. Read unsigned, so -1 fails together with 9.
    if (static_cast<uint32_t>(slotIndex) > 8u)
        return FuncResult(OutOfRange);
    // The pool comes from the vehicle, which has just been found, so it needs no null check. Ok
    // means that the entry was begun, and GetPlayerEntryState shows how it goes on.
    const bool begun = PutInVehicle(vehicle->GetPool(), *player, *vehicle, slotIndex, makeRoom != 0, warp != 0);
    return FuncResult(begun ? Ok : RequestFailed);
}

int32_t TAZU_CALL RemovePlayerFromVehicle(int32_t playerId)
{
    CPlayer* player = FindPlayer(playerId);
    if (!player)
        return FuncResult(NotFound);
    CVehiclePool* pool = Vehicles();
    // A player who is in no vehicle, or who is being deleted, is left alone and the call still
    // reports Ok, so calling it twice does no harm.
    if (pool && !player->IsPendingDelete() && player->m_byEntryState != ENTRY_STATE_NONE) {
        // Copied first, so that the call below does not receive a reference to the very field it
        // is about to set.
        const Vector3 where = player->m_vecPosition;
        // There is no separate exit call: placing the player at the position they already have is
        // what takes them out. A change to how positions are set would affect this slot too.
        pool->Host().SetPlayerPosition(*player, where);
    }
    return FuncResult(Ok);
}

int32_t TAZU_CALL GetPlayerEntryState(int32_t playerId)
{
    const CPlayer* player = FindPlayer(playerId);
    if (!player)
        return FuncValue<int32_t>(0, NotFound);
    // A known player with no entry in progress answers ENTRY_STATE_NONE; the 0 above is for an
    // unknown player and comes with NotFound.
    return FuncValue<int32_t>(player->m_byEntryState, Ok);
}

int32_t TAZU_CALL GetPlayerVehicleSlot(int32_t playerId)
{
    const CPlayer* player = FindPlayer(playerId);
    if (!player)
        return FuncValue<int32_t>(0, NotFound);
    // Tested before the seat, because the seat has meaning only while there is an entry state. -1
    // therefore means no vehicle, not a failure.
    if (player->m_byEntryState == ENTRY_STATE_NONE)
        return FuncValue<int32_t>(-1, Ok);
    // ENTRY_NONE in the seat field gives 0, and real seats are shifted up by one: seat 0 is
    // reported as 1 and seat 3 as 4. The marker has to be tested first, or it would be shifted
    // like a seat.
    return FuncValue<int32_t>(player->m_byEntrySeat == ENTRY_NONE ? 0 : player->m_byEntrySeat + 1, Ok);
}

int32_t TAZU_CALL GetPlayerVehicleId(int32_t playerId)
{
    const CPlayer* player = FindPlayer(playerId);
    if (!player)
        return FuncValue<int32_t>(0, NotFound);
    // Returned without looking at the entry state, so the id can belong to an entry that is still
    // under way.
    return FuncValue<int32_t>(player->m_usEntryVehicle, Ok);
}

}  // namespace

// Function and slot names match except for one, so a new function needs its slot in the table type
// and a line here; without that line plugins cannot reach it.
void FillVehicleSlots(PluginFuncs& funcs)
{
    funcs.PutPlayerInVehicle = PutPlayerInVehicle;
    funcs.RemovePlayerFromVehicle = RemovePlayerFromVehicle;
    funcs.GetPlayerEntryState = GetPlayerEntryState;
    funcs.GetPlayerVehicleSlot = GetPlayerVehicleSlot;
    funcs.GetPlayerVehicleId = GetPlayerVehicleId;
    funcs.CreateVehicle = CreateVehicle;
    funcs.DeleteVehicle = DeleteVehicle;
    funcs.SetVehicleOption = SetVehicleOption;
    funcs.GetVehicleOption = GetVehicleOption;
    funcs.GetVehicleSyncer = GetVehicleSyncer;
    funcs.GetVehicleSyncMode = GetVehicleSyncMode;
    funcs.IsVehicleStreamedForPlayer = IsVehicleStreamedForPlayer;
    funcs.SetVehicleWorld = SetVehicleWorld;
    funcs.GetVehicleWorld = GetVehicleWorld;
    funcs.GetVehicleModel = GetVehicleModel;
    funcs.GetVehicleOccupant = GetVehicleOccupant;
    funcs.RespawnVehicle = RespawnVehicle;
    funcs.SetVehicleExtra = SetVehicleExtra;
    funcs.GetVehicleExtra = GetVehicleExtra;
    funcs.ExplodeVehicle = ExplodeVehicle;
    funcs.IsVehicleWrecked = IsVehicleWrecked;
    funcs.SetVehiclePosition = SetVehiclePosition;
    funcs.GetVehiclePosition = GetVehiclePosition;
    funcs.SetVehicleRotation = SetVehicleRotation;
    funcs.SetVehicleRotationEuler = SetVehicleRotationEuler;
    funcs.GetVehicleRotation = GetVehicleRotation;
    funcs.GetVehicleRotationEuler = GetVehicleRotationEuler;
    funcs.SetVehicleSpeed = SetVehicleSpeed;
    funcs.GetVehicleSpeed = GetVehicleSpeed;
    funcs.SetVehicleTurnSpeed = SetVehicleTurnSpeed;
    funcs.GetVehicleTurnSpeed = GetVehicleTurnSpeed;
    funcs.SetVehicleSpawnPosition = SetVehicleSpawnPosition;
    funcs.GetVehicleSpawnPosition = GetVehicleSpawnPosition;
    funcs.SetVehicleSpawnRotation = SetVehicleSpawnRotation;
    funcs.SetVehicleSpawnRotationEuler = SetVehicleSpawnRotationEuler;
    funcs.GetVehicleSpawnRotation = GetVehicleSpawnRotation;
    funcs.GetVehicleSpawnRotationEuler = GetVehicleSpawnRotationEuler;
    funcs.SetVehicleIdleRespawnTime = SetVehicleIdleRespawnTime;
    funcs.GetVehicleIdleRespawnTime = GetVehicleIdleRespawnTime;
    funcs.SetVehicleHealth = SetVehicleHealth;
    funcs.GetVehicleHealth = GetVehicleHealth;
    funcs.SetVehicleColours = SetVehicleColours;
    funcs.GetVehicleColours = GetVehicleColours;
    funcs.SetVehiclePartStatus = SetVehiclePartStatus;
    funcs.GetVehiclePartStatus = GetVehiclePartStatus;
    funcs.SetVehicleTyreStatus = SetVehicleTyreStatus;
    funcs.GetVehicleTyreStatus = GetVehicleTyreStatus;
    funcs.SetVehicleDamage = SetVehicleDamage;
    funcs.GetVehicleDamage = GetVehicleDamage;
    funcs.SetVehicleRadio = SetVehicleRadio;
    funcs.GetVehicleRadio = GetVehicleRadio;
    funcs.GetVehicleAuxPair = GetVehicleAuxPair;
    // The function has a longer name than its slot because ResetAllHandling is already the name of
    // the pool function it calls.
    funcs.ResetAllHandling = ResetAllHandlingRules;
    funcs.ModelHandlingRuleExists = ModelHandlingRuleExists;
    funcs.SetModelHandlingRule = SetModelHandlingRule;
    funcs.GetModelHandlingRule = GetModelHandlingRule;
    funcs.ResetModelHandlingRule = ResetModelHandlingRule;
    funcs.ResetModelHandling = ResetModelHandling;
    funcs.VehicleHandlingRuleExists = VehicleHandlingRuleExists;
    funcs.SetVehicleHandlingRule = SetVehicleHandlingRule;
    funcs.GetVehicleHandlingRule = GetVehicleHandlingRule;
    funcs.ResetVehicleHandlingRule = ResetVehicleHandlingRule;
    funcs.ResetVehicleHandling = ResetVehicleHandling;
}
