// Class selection, spawning and death: how a joined player enters the world
// and leaves it again. The client drives it (class cycle, spawn request,
// spawned, death); plugins may veto the spawn request and force either way.
#include "entities/entity_hold.h"
#include "players/announce.h"
#include "net/message_sink.h"
#include "net/network.h"
#include "players/player.h"
#include "players/player_pool.h"
#include "players/player_streaming.h"
#include "players/velocity_history.h"
#include "plugins/plugin_manager.h"
#include "shared/message_ids.h"
#include "world/world_settings.h"

namespace {

// The class every server has when its game mode adds none.
constexpr int32_t DEFAULT_CLASS_TEAM = 0;
constexpr uint32_t DEFAULT_CLASS_COLOUR = 0xFFAA5500u;
constexpr int32_t DEFAULT_CLASS_SKIN = 0;
constexpr float DEFAULT_CLASS_X = -657.786f;
constexpr float DEFAULT_CLASS_Y = 762.576f;
constexpr float DEFAULT_CLASS_Z = 11.601f;
constexpr int32_t DEFAULT_CLASS_WEAPON = 17;
constexpr int32_t DEFAULT_CLASS_AMMO = 100;

}  // namespace

int EnsureClasses(CWorldSettings& world)
{
    if (world.GetPlayerClassCount() > 0)
        return world.GetPlayerClassCount();
    // Through the function table, as a game mode would add it (so the call
    // sets the last error like any other); straight into the table when no
    // server answers it (tests without one).
    if (PluginFuncs* funcs = PluginManager().GetFunctions(); funcs && funcs->AddPlayerClass)
        funcs->AddPlayerClass(DEFAULT_CLASS_TEAM, DEFAULT_CLASS_COLOUR, DEFAULT_CLASS_SKIN, DEFAULT_CLASS_X,
                              DEFAULT_CLASS_Y, DEFAULT_CLASS_Z, 0.0f, DEFAULT_CLASS_WEAPON, DEFAULT_CLASS_AMMO, 0, 0,
                              0, 0);
    if (world.GetPlayerClassCount() == 0) {
        const uint8_t weapons[3] = {DEFAULT_CLASS_WEAPON, 0, 0};
        const int32_t ammo[3] = {DEFAULT_CLASS_AMMO, 0, 0};
        world.AddPlayerClass(DEFAULT_CLASS_TEAM, DEFAULT_CLASS_SKIN, DEFAULT_CLASS_COLOUR,
                             Vector3(DEFAULT_CLASS_X, DEFAULT_CLASS_Y, DEFAULT_CLASS_Z), 0.0f, weapons, ammo);
    }
    return world.GetPlayerClassCount();
}

void CPlayer::SendRequestHandled()
{
    BitWriter out;
    out.WriteU8(MSG_REQUEST_HANDLED);
    SendToSelf(out, HIGH_PRIO, REL_RELIABLE);
}

void CPlayer::RequestClass(int direction, uint32_t now)
{
    if (IsPendingDelete())
        return;
    CEntityHold hold(this);
    CWorldSettings& world = m_pool.Services().world;
    int reported = direction;
    if (world.IsClassSelectionOn()) {
        const int count = EnsureClasses(world);
        if (count > 0) {
            m_byClass = static_cast<uint8_t>(((direction + m_byClass) % count + count) % count);
            const PlayerClass chosen = *world.GetPlayerClass(m_byClass);
            SetCamera(world.GetClassSelectionCameraPosition(), world.GetClassSelectionCameraLookAt());
            SetPosition(world.GetClassSelectionPlayerPosition(), true);
            SetSkin(chosen.bySkin, true);
            SetTeam(chosen.byTeam, true);
            SetColour(chosen.uColour, true);
            for (int i = 0; i < 3; ++i) {
                if (chosen.abyWeapon[i] != 0)
                    SetWeapon(chosen.abyWeapon[i], chosen.ausAmmo[i], true, now);
            }
        }
        reported = m_byClass;
    }
    if (IsPendingDelete())
        return;
    PluginManager().OnPlayerRequestClass(this, m_nId, reported);
    if (!IsPendingDelete())
        SendRequestHandled();
}

void CPlayer::RequestSpawn()
{
    if (IsPendingDelete())
        return;
    CEntityHold hold(this);
    if (PluginManager().OnPlayerRequestSpawn(this, m_nId))
        AcceptSpawn();
    if (!IsPendingDelete())
        SendRequestHandled();
}

bool CPlayer::AcceptSpawn()
{
    if (IsPendingDelete() || m_bDownloading || m_bSpawned)
        return false;
    // Silently: the client resets both itself when it spawns.
    m_byHealth = 100;
    m_byArmour = 0;
    m_bSpawnPending = true;
    BitWriter out;
    out.WriteU8(MSG_SPAWN_ACCEPTED);
    SendToSelf(out, HIGH_PRIO, REL_RELIABLE_ORDERED);
    return true;
}

void CPlayer::Spawn(uint32_t now)
{
    if (IsPendingDelete() || !m_bSpawnPending)
        return;
    CEntityHold hold(this);
    CWorldSettings& world = m_pool.Services().world;
    const bool useClasses = world.IsClassSelectionOn();
    PlayerClass chosen{};
    if (useClasses) {
        EnsureClasses(world);
        const PlayerClass* record = world.GetPlayerClass(m_byClass);
        if (!record)
            return;  // stays pending
        chosen = *record;
    }
    m_vecVelocity = Vector3();
    RemoveAllWeapons(false, now);
    ClearProjectiles();
    m_bSpawned = true;
    if (useClasses) {
        SetPosition(chosen.vecSpawn, true);
        SetHeading(chosen.fHeading, true);
        SetSkin(chosen.bySkin, true);
        SetTeam(chosen.byTeam, true);
        SetColour(chosen.uColour, true);
        ClearVelocityHistory(*this);
        for (int i = 0; i < 3; ++i) {
            if (chosen.abyWeapon[i] != 0)
                GiveWeapon(chosen.abyWeapon[i], chosen.ausAmmo[i], false, now);
        }
        if (IsPendingDelete())
            return;
    }
    // The player stays in the player grid from joining to leaving (what
    // searches the grid looks at spawned players only): no grid step here.
    m_bCameraLocked = false;
    UpdateStreaming();
    PluginManager().OnPlayerSpawn(this, m_nId);
    m_bSpawnPending = false;
}

bool CPlayer::LeaveSpawnedState()
{
    LeaveAnyVehicle();
    if (IsPendingDelete())
        return false;
    m_bSpawned = false;
    SetState(PLAYER_STATE_NOT_SPAWNED);
    return !IsPendingDelete();
}

void CPlayer::LeaveWorld()
{
    m_bCameraLocked = true;
    ClearProjectiles();
    if (IPlayerStreaming* streaming = m_pool.GetStreaming())
        streaming->ClearPlayerView(*this);
}

void CPlayer::Die(int killerSlot, int reason, int bodyPart)
{
    if (IsPendingDelete() || m_nState == PLAYER_STATE_NOT_SPAWNED)
        return;
    CEntityHold hold(this);
    if (!LeaveSpawnedState())
        return;
    // Only a player who is there counts as the killer.
    CPlayer* killer = (killerSlot >= 0 && killerSlot < MAX_PLAYERS) ? m_pool.Get(killerSlot) : nullptr;
    AnnounceDeath(*this, killer, reason, bodyPart, m_pool.Services().world);
    BitWriter out;
    out.WriteU8(MSG_PLAYER_DEATH);
    out.WriteU32(m_uKey);
    out.WriteU8(static_cast<uint8_t>(reason));
    out.WriteU8(killer ? static_cast<uint8_t>(killer->GetId()) : NO_PLAYER);
    out.WriteU8(static_cast<uint8_t>(bodyPart));
    m_pool.Services().sink.SendToAll(out, HIGH_PRIO, REL_RELIABLE_ORDERED);
    const int killerId = killer ? killer->GetId() : -1;
    LeaveWorld();
    // Looked up again: leaving the others' view may have run plugin code.
    killer = killerId >= 0 ? m_pool.Get(killerId) : nullptr;
    PluginManager().OnPlayerDeath(this, m_nId, killer, killer ? killerId : -1, reason, bodyPart);
}

void CPlayer::ForceClassSelection()
{
    if (IsPendingDelete())
        return;
    CEntityHold hold(this);
    if (!LeaveSpawnedState())
        return;
    LeaveWorld();
    m_byHealth = 100;
    m_byArmour = 0;
    RemoveAllWeapons(false, 0);
    BitWriter out;
    out.WriteU8(MSG_FORCE_CLASS_SELECTION);
    SendToSelf(out, HIGH_PRIO, REL_RELIABLE_ORDERED);
}

void CPlayer::ClearProjectiles()
{
    for (int i = 0; i < 4; ++i) {
        m_abyProjectileWeapon[i] = 0;
        m_ausProjectileSerial[i] = 0;
        m_auProjectileExpiry[i] = 0;
    }
}
