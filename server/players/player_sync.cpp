// Processing of the four synchronisation reports: each is validated,
// clamped and stored, the change callbacks are raised, and the kind to relay
// at the next tick is noted. The caller holds the player locked, so a plugin
// may delete it from any callback; processing then stops.
#include "entities/sector_grid.h"
#include "players/player.h"
#include "players/velocity_history.h"
#include "plugins/plugin_manager.h"

namespace {

constexpr uint16_t KEY_BIT_RESTRICTED = 0x0200;
constexpr uint16_t OPTION_FOOT_KEY = 0x0040;    // option 6: on foot and driving
constexpr uint16_t OPTION_DRIVER_KEY = 0x0002;  // option 1: driving
constexpr uint16_t FIRST_OBJECT_SURFACE = 1001;
constexpr uint16_t LAST_OBJECT_SURFACE = 4000;
constexpr uint16_t LAST_VEHICLE_SURFACE = 1000;

enum UpdateType : int32_t { UPDATE_ON_FOOT = 0, UPDATE_AIM = 1, UPDATE_DRIVER = 2, UPDATE_PASSENGER = 3 };

}  // namespace

// The reported keys, with their change callback. False when the player is
// being deleted afterwards.
static bool StoreKeys(CPlayer& player, uint16_t keys)
{
    if (keys != player.m_usKeys) {
        PluginManager().OnPlayerKeysChange(&player, player.GetId(), player.m_usKeys, keys);
        if (player.IsPendingDelete())
            return false;
    }
    player.m_usKeys = keys;
    return true;
}

// Where an on-foot report stands: on a vehicle or an object that exists the
// reported position is relative to it, anything else is the ground.
static void StoreOnFootPosition(CPlayer& player, const OnFootRecord& record, const SyncLinks& links)
{
    const uint16_t surface = record.usSurface;
    const Vector3 reported = SanitisePosition(record.vecPosition);
    Vector3 origin;
    Quaternion rotation;
    bool onEntity = false;
    if (surface >= 1 && surface <= LAST_VEHICLE_SURFACE)
        onEntity = links.pVehicles && links.pVehicles->GetPose(surface, origin, rotation);
    else if (surface >= FIRST_OBJECT_SURFACE && surface <= LAST_OBJECT_SURFACE)
        onEntity = links.pObjects && links.pObjects->GetPose(surface - FIRST_OBJECT_SURFACE, origin, rotation);
    if (onEntity) {
        player.m_vecSurfacePosition = reported;
        player.m_usSurface = surface;
        // Near the edge of the world the sum may fall outside it.
        player.StorePosition(SanitisePosition(origin + Rotate(rotation, reported)));
    } else {
        player.m_usSurface = 0;
        player.StorePosition(reported);
    }
}

void CPlayer::ProcessOnFoot(const OnFootRecord& record, bool raiseUpdate, const SyncEnv& env)
{
    Touch(env.now);
    if (IsPendingDelete() || !m_bSpawned || m_bEntryGrace)
        return;
    // Seated and now on foot: the player got out.
    if (m_usEntryVehicle != 0 && m_byEntryState == 3 && env.links.pVehicles) {
        env.links.pVehicles->LeaveVehicle(*this, true);
        if (IsPendingDelete())
            return;
    }
    StoreOnFootPosition(*this, record, env.links);
    m_fHeading = record.fHeading;
    m_vecVelocity = record.vecVelocity;

    if (!StoreKeys(*this, record.usKeys))
        return;
    PushVelocity(*this, m_vecVelocity);
    if (!(m_usOptions & OPTION_FOOT_KEY))
        m_usKeys = static_cast<uint16_t>(m_usKeys & ~KEY_BIT_RESTRICTED);

    CheckReportedVital(SET_KIND_HEALTH, record.byHealth, env.now, env.bAnticheatDisabled);
    CheckReportedVital(SET_KIND_ARMOUR, record.byArmour, env.now, env.bAnticheatDisabled);

    if (record.byAction != m_byAction) {
        PluginManager().OnPlayerActionChange(this, m_nId, m_byAction, record.byAction);
        if (IsPendingDelete())
            return;
    }
    m_byAction = record.byAction;
    m_byAnimation = record.byAnimation;

    const uint8_t changed = static_cast<uint8_t>(record.byFlags ^ m_byFlags);
    if (changed & 0x01) {
        PluginManager().OnPlayerBurningChange(this, m_nId, (record.byFlags & 0x01) != 0);
        if (IsPendingDelete())
            return;
    }
    if (changed & 0x02) {
        PluginManager().OnPlayerCrouchChange(this, m_nId, (record.byFlags & 0x02) != 0);
        if (IsPendingDelete())
            return;
    }
    m_byFlags = record.byFlags;

    m_byWeapon = record.byWeapon;
    m_usAmmo = record.usAmmo;
    CheckWeapons(env.now);

    m_byPendingRelay = RELAY_ON_FOOT;
    SetState(PLAYER_STATE_ON_FOOT);
    if (raiseUpdate && !IsPendingDelete())
        PluginManager().OnPlayerUpdate(this, m_nId, UPDATE_ON_FOOT);
}

void CPlayer::ProcessAim(const OnFootRecord& onFoot, const AimRecord& aim, const SyncEnv& env)
{
    Touch(env.now);
    if (IsPendingDelete() || !m_bSpawned || m_bEntryGrace)
        return;
    ProcessOnFoot(onFoot, false, env);
    if (IsPendingDelete())
        return;
    m_vecAimPosition = SanitisePosition(aim.vecAimPosition);
    m_vecAimDirection = aim.vecAimDirection;
    m_byPendingRelay = RELAY_AIM;
    SetState(PLAYER_STATE_AIMING);
    if (!IsPendingDelete())
        PluginManager().OnPlayerUpdate(this, m_nId, UPDATE_AIM);
}

void CPlayer::ProcessDriver(const DriverRecord& driver, const VehicleStateRecord& vehicle, const SyncEnv& env)
{
    Touch(env.now);
    if (IsPendingDelete() || !m_bSpawned)
        return;
    ISyncVehicles* vehicles = env.links.pVehicles;
    const int vehicleId = driver.usVehicle;
    // While an approved entry completes, only a report that completes
    // exactly that entry counts.
    if (m_bEntryGrace) {
        if (vehicleId != m_usEntryVehicle || !vehicles || !vehicles->NamesDriver(vehicleId, m_nId) ||
            !vehicles->ConfirmDriverSeat(*this, vehicleId) || IsPendingDelete())
            return;
    }
    VehicleStateRecord state = vehicle;
    state.vecPosition = SanitisePosition(vehicle.vecPosition);

    if (!StoreKeys(*this, driver.usKeys))
        return;
    const uint16_t bothKeyOptions = OPTION_FOOT_KEY | OPTION_DRIVER_KEY;
    if ((m_usOptions & bothKeyOptions) != bothKeyOptions || env.bServerDriverKeyFlag)
        m_usKeys = static_cast<uint16_t>(m_usKeys & ~KEY_BIT_RESTRICTED);

    m_byHealth = driver.byHealth;
    m_byArmour = driver.byArmour;
    StorePosition(state.vecPosition);
    m_byWeapon = driver.byWeapon;
    m_usAmmo = driver.usAmmo;
    CheckWeapons(env.now);

    // A vehicle that does not exist leaves the player on foot where it is.
    if (!vehicles) {
        PutOnFoot(0.0f);
        return;
    }
    if (!vehicles->ConfirmDriverSeat(*this, vehicleId) || IsPendingDelete())
        return;
    m_byPendingRelay = RELAY_DRIVER;
    vehicles->ApplyUpdate(vehicleId, *this, state);
    vehicles->MarkUsed(vehicleId, env.now);
    if (IsPendingDelete())
        return;
    SetState(PLAYER_STATE_DRIVER);
    if (!IsPendingDelete())
        PluginManager().OnPlayerUpdate(this, m_nId, UPDATE_DRIVER);
}

void CPlayer::ProcessPassenger(const PassengerRecord& record, const SyncEnv& env)
{
    Touch(env.now);
    if (IsPendingDelete() || !m_bSpawned)
        return;
    ISyncVehicles* vehicles = env.links.pVehicles;
    const int vehicleId = record.usVehicle;
    // Seat numbers 1 to 8 are passenger seats 0 to 7.
    const int seat = record.bySeat - 1;
    if (m_bEntryGrace) {
        if (vehicleId != m_usEntryVehicle || !vehicles || seat < 0 || seat > 7 ||
            !vehicles->NamesPassenger(vehicleId, seat, m_nId) ||
            !vehicles->ConfirmPassengerSeat(*this, vehicleId, seat) || IsPendingDelete())
            return;
    }
    m_byHealth = record.byHealth;
    m_byArmour = record.byArmour;
    HoldWeaponSlot(0);

    if (!vehicles) {
        PutOnFoot(0.0f);
        return;
    }
    if (!vehicles->ConfirmPassengerSeat(*this, vehicleId, seat) || IsPendingDelete())
        return;
    m_byPendingRelay = RELAY_PASSENGER;
    SetState(PLAYER_STATE_PASSENGER);
    vehicles->MarkUsed(vehicleId, env.now);
    if (!IsPendingDelete())
        PluginManager().OnPlayerUpdate(this, m_nId, UPDATE_PASSENGER);
}

void CPlayer::StorePosition(const Vector3& position)
{
    SetEntityPosition(*this, position);
}
