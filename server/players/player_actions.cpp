// Discrete actions a client reports besides synchronisation: typing, shots
// of the two rifles and the four-entry table of its live projectiles.
#include "platform/clock.h"
#include "players/player.h"
#include "players/weapon_slots.h"
#include "plugins/plugin_manager.h"

namespace {

constexpr uint32_t SHOT_INTERVAL_MS = 500;
constexpr float LAUNCH_REACH_SQUARED = 100.0f;  // 10 units from the player
constexpr int VEHICLE_MODEL_LAUNCHER = 155;     // fires projectiles of 16 and 30

// How long a projectile of this base weapon may still explode; 0 for a
// weapon that launches none.
uint32_t ProjectileLifetime(int baseWeapon)
{
    switch (baseWeapon) {
    case 12: return 6000;
    case 13: return 12000;
    case 14: return 5000;
    case 15: return 7000;
    case 16:
    case 30: return 6000;
    default: return 0;
    }
}

int ExplosionType(int baseWeapon)
{
    if (baseWeapon == 16 || baseWeapon == 30)
        return 2;
    return baseWeapon == 15 ? 1 : 0;
}

// An entry is live until its expiry time has passed; 0 marks a free one.
bool IsLive(uint32_t expiry, uint32_t now)
{
    return expiry != 0 && static_cast<int32_t>(expiry - now) >= 0;
}

}  // namespace

void CPlayer::SetTyping(bool on)
{
    if (IsPendingDelete())
        return;
    const bool was = m_bTyping;
    m_bTyping = on;
    if (on && !was)
        PluginManager().OnPlayerBeginTyping(this, GetId());
    else if (!on && was)
        PluginManager().OnPlayerEndTyping(this, GetId());
}

bool CPlayer::AcceptShot(int weapon, uint32_t now)
{
    if (IsPendingDelete() || !m_bSpawned || !HasIntervalPassed(m_uLastShotTime, now, SHOT_INTERVAL_MS))
        return false;
    const int base = GetBaseWeapon(weapon);
    if (base != 28 && base != 29)
        return false;
    m_uLastShotTime = now;
    return true;
}

int CPlayer::LaunchProjectile(int weapon, const Vector3& position, int vehicleModel, uint32_t now)
{
    if (IsPendingDelete() || !m_bSpawned)
        return -1;
    int entry = -1;
    for (int i = 3; i >= 0 && entry < 0; --i)
        if (!IsLive(m_auProjectileExpiry[i], now))
            entry = i;
    if (entry < 0 || DistanceSquared(SanitisePosition(position), m_vecPosition) > LAUNCH_REACH_SQUARED)
        return -1;

    const int base = GetBaseWeapon(weapon);
    const uint32_t lifetime = ProjectileLifetime(base);
    const bool onFoot = m_usVehicle == 0 && (m_nState == PLAYER_STATE_ON_FOOT || m_nState == PLAYER_STATE_AIMING);
    const bool fromHand = onFoot && weapon == m_byWeapon;
    const bool fromVehicle = (base == 16 || base == 30) && m_usVehicle != 0 && vehicleModel == VEHICLE_MODEL_LAUNCHER;
    if (lifetime == 0 || !(fromHand || fromVehicle))
        return -1;

    m_auProjectileExpiry[entry] = now + lifetime;
    m_abyProjectileWeapon[entry] = static_cast<uint8_t>(weapon);
    m_ausProjectileSerial[entry] = m_usNextProjectileSerial++;
    return m_ausProjectileSerial[entry];
}

bool CPlayer::TakeProjectile(uint16_t serial, uint32_t now, int& explosionType)
{
    if (IsPendingDelete() || !m_bSpawned)
        return false;
    for (int i = 0; i < 4; ++i) {
        if (m_ausProjectileSerial[i] != serial || !IsLive(m_auProjectileExpiry[i], now))
            continue;
        explosionType = ExplosionType(GetBaseWeapon(m_abyProjectileWeapon[i]));
        m_auProjectileExpiry[i] = 0;
        return true;
    }
    return false;
}
