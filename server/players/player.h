#pragma once
// CPlayer: everything the server knows about one joined client. Its slot is
// the client's connection index, so a player id and a connection id are the
// same number throughout the server.
#include <cstddef>
#include <cstdint>

#include "entities/entity.h"
#include "players/sync_links.h"
#include "shared/vector.h"
#include "shared/wire.h"

class CPlayerPool;
class CWorldSettings;

// Player states (m_nState).
enum PlayerState : int32_t {
    PLAYER_STATE_ON_FOOT = 1,
    PLAYER_STATE_AIMING = 2,
    PLAYER_STATE_DRIVER = 3,
    PLAYER_STATE_PASSENGER = 4,
    PLAYER_STATE_NOT_SPAWNED = 8,
};

// Bits of the player option word (m_usOptions).
enum PlayerOptionBit : uint16_t {
    PLAYER_OPTION_CHAT_FLAG = 0x0100,  // stored inverted; seeded from server option 17
    PLAYER_OPTIONS_RELAYED = 0xFC00,   // bits that viewers of the player are told
    PLAYER_OPTIONS_DEFAULT = 0x1063,
};

// What a server change of a player stamps (StampSet, IsAcknowledged).
enum SetKind : int {
    SET_KIND_HEALTH = 0,
    SET_KIND_ARMOUR = 1,
    SET_KIND_WEAPONS = 2,
};

// The synchronisation kind waiting for the next relay (m_byPendingRelay).
enum PendingRelay : uint8_t {
    RELAY_NONE = 0,
    RELAY_ON_FOOT = 1,
    RELAY_AIM = 2,
    RELAY_DRIVER = 3,
    RELAY_PASSENGER = 4,
};

constexpr uint32_t PLAYER_AWAY_AFTER_MS = 4000;
constexpr uint16_t PRIVATE_WORLD_BASE = 10000;
constexpr uint8_t NO_PLAYER = 255;

class CPlayer final : public CEntity {
public:
    // Builds the player, joined at `now`. Its pool links it, sends the
    // joining client its start-up messages (SendJoinMessages) and puts it
    // into its slot afterwards.
    CPlayer(CPlayerPool& pool, int slot, uint32_t key, const char* name, const char* uid, const char* uid2,
            uint32_t now);
    ~CPlayer() override;

    const char* GetName() const { return m_szName; }

    // What a joining client receives, in order. Later subsystems add their
    // step's data here.
    void SendJoinMessages();

    // Renames the player: false (nothing changes) if the new name is invalid,
    // taken, or the player is being deleted.
    bool SetName(const char* newName);
    bool IsWorldVisible(uint16_t world) const;
    uint16_t GetPrivateWorld() const { return static_cast<uint16_t>(PRIVATE_WORLD_BASE + m_nId); }
    // The client's IPv4 address as "a.b.c.d"; false when it did not fit.
    bool GetIP(char* buffer, size_t size) const;
    // Kick at the next pool tick (for code running inside the player's own
    // processing, which must not destroy it).
    void RequestKick();

    // Every state change goes through here; OnPlayerStateChange is raised
    // before the new value is stored, also when it equals the old one.
    // False when the player no longer exists afterwards (a plugin deleted it
    // and nobody else held it).
    bool SetState(int32_t newState);

    // Sets or clears raw bits of the option word; 194 to the player when the
    // word changes.
    void SetOption(uint16_t bits, bool on);
    void SendOptions();       // 194: option word and level
    void NotifyRemoval(bool banned);  // 179 before a kick or ban

    // One player tick (entry time-outs, pending relay, far list, away).
    void Process(uint32_t now);
    // A synchronisation message arrived: the player is no longer away. False
    // when a plugin removed the player meanwhile.
    bool MarkUpdated(uint32_t now);

    // --- Anticheat (player_anticheat.cpp) ---
    // Stamps a server change of health, armour or weapons: the number the
    // change's message carries first. 0 (and nothing stored) for another kind.
    uint32_t StampSet(int kind, uint32_t now);
    // A report's applied-set sequence: the acknowledged number never drops.
    void AcknowledgeSets(uint32_t seq);
    // True when the client has applied the last change of that kind, or the
    // change is more than 3000 ms old.
    bool IsAcknowledged(int kind, uint32_t now) const;
    // A reported health (or armour) value: stored unless it is an increase,
    // which is a kick while the checks are on.
    void CheckReportedVital(int kind, uint8_t reported, uint32_t now, bool anticheatDisabled);
    // After a report stored weapon and ammunition in hand: compared with
    // the slot table, which then takes them.
    void CheckWeapons(uint32_t now);
    // Weapon and ammunition in hand from the slot table (no message).
    void HoldWeaponSlot(int slot);

    // --- Synchronisation (player_sync.cpp, player_relay.cpp) ---
    // The first step of every report: the player is not away.
    void Touch(uint32_t now) { MarkUpdated(now); }
    void ProcessOnFoot(const OnFootRecord& record, bool raiseUpdate, const SyncEnv& env);
    void ProcessAim(const OnFootRecord& onFoot, const AimRecord& aim, const SyncEnv& env);
    void ProcessDriver(const DriverRecord& driver, const VehicleStateRecord& vehicle, const SyncEnv& env);
    void ProcessPassenger(const PassengerRecord& record, const SyncEnv& env);
    // A new (sanitised) world position, and the player's cell in the world
    // grid with it.
    void StorePosition(const Vector3& position);
    uint16_t HeldSlotAmmo() const;
    // The stored state as relayed (world position; see RelayPendingSync).
    OnFootRecord BuildOnFootRecord() const;
    AimRecord BuildAimRecord() const;
    DriverRecord BuildDriverRecord() const;
    PassengerRecord BuildPassengerRecord() const;
    // The pending relay to every viewer, then none is pending.
    void RelayPendingSync();

    // --- Actions (player_actions.cpp) ---
    // OnPlayerBeginTyping / OnPlayerEndTyping on a change; no message.
    void SetTyping(bool on);
    // A shot report of `weapon` at `now`: true when it is to be relayed
    // (spawned, a weapon whose shots are relayed, and more than 500 ms after
    // the last accepted one, which it then becomes).
    bool AcceptShot(int weapon, uint32_t now);
    // A projectile launch: its serial when accepted (a free entry of the
    // table, near enough, a weapon that may launch it from where the player
    // is), else -1. vehicleModel: the model of the player's vehicle, -1 none.
    int LaunchProjectile(int weapon, const Vector3& position, int vehicleModel, uint32_t now);
    // A projectile's explosion: true (entry freed, explosionType set) when
    // the serial names a live projectile.
    bool TakeProjectile(uint16_t serial, uint32_t now, int& explosionType);

    // Writes message 152 (player joined) about this player.
    void WriteJoinedMessage(BitWriter& out) const;

    // ---- Properties (player_properties.cpp, player_weapons.cpp). Each
    // stores its value and tells the clients that need it; with a send flag
    // false it only stores. All do nothing while the player is being
    // deleted, except SetAdmin, SetOption, RemoveWeapon, SetSpectateTarget
    // and SendToServer. Health, armour and weapon changes that are sent are
    // stamped (StampSet) at `now`. Operations that raise callbacks keep the
    // player alive until they return; the caller must look it up again.
    void SetHealth(int value, bool send, uint32_t now);  // the low 8 bits
    void SetArmour(int value, bool send, uint32_t now);
    void SetMoney(int32_t value, bool send);
    void SetScore(int32_t value, bool send);   // 165 to everyone
    void SetColour(uint32_t value, bool send); // the low 24 bits; 160 to everyone
    void SetSkin(uint8_t value, bool send);    // 158 to the viewers, then the player
    void SetTeam(uint8_t value, bool send);    // 159 likewise
    void SetAlpha(int alpha, int fadeTime);    // 0..255 and 0..50000 ms; 161 likewise
    void SetLevel(uint8_t value);              // 194 with the option word
    void SetCode(uint8_t value);
    void SetAdmin(bool admin);
    // Sanitised and placed in the grid; with send also out of any vehicle,
    // 185, and put on foot.
    void SetPosition(const Vector3& position, bool send);
    // Out of any vehicle, slot 0 in hand, standing still `lift` higher, on
    // foot (OnPlayerStateChange, OnPlayerUpdate with type 0).
    void PutOnFoot(float lift);
    void SetVelocity(const Vector3& velocity, bool send);
    void AddVelocity(const Vector3& velocity, bool send);
    void SetHeading(float heading, bool send);
    void SetCamera(const Vector3& position, const Vector3& lookAt);
    void RestoreCamera();
    void SetAnimation(uint8_t group, uint8_t animation);  // 167 to the viewers, then the player
    // The weapon's slot gets it; slots 0 and 1 hold ammunition 1, otherwise
    // the ammunition adds to the same weapon's. Armed: 1 from plugins and
    // class selection, 0 at spawn.
    void GiveWeapon(int weapon, int ammo, bool armed, uint32_t now);
    void SetWeapon(int weapon, int ammo, bool armed, uint32_t now);  // ammunition at most 50000
    void RemoveWeapon(int weapon, bool send, uint32_t now);  // 193 with send, held or not
    void RemoveAllWeapons(bool send, uint32_t now);
    void SelectWeaponSlot(int slot);  // nothing above 9
    void SetWorld(int world);           // 0 or below is 1
    void SetSecondaryWorld(int world);  // 0 = none
    // Another player in the same world, or nobody (NO_PLAYER).
    void SetSpectateTarget(int target);
    // Whoever spectates this player stops (its destruction), or only those
    // in another world than the player's (its world change).
    void StopSpectators(bool onlyFromOtherWorlds);
    // 251: the client is to connect to another server. Null texts are empty.
    void SendToServer(const char* address, uint16_t port, const char* text1, const char* text2, const char* text3);

    // ---- Class selection, spawning, death (player_spawn.cpp).
    void RequestClass(int direction, uint32_t now);  // -1, 0 or 1; 178 at the end
    void RequestSpawn();                             // plugins may refuse; 178 at the end
    // 182 unless being deleted, downloading or spawned; false then.
    bool AcceptSpawn();
    void Spawn(uint32_t now);  // the client spawned: only after AcceptSpawn
    // Once per life: ignored while not spawned (state 8).
    void Die(int killerSlot, int reason, int bodyPart);
    void ForceClassSelection();  // 183

    // --- Fields, in declaration order (the id, key, world, position and the
    // list and grid nodes are CEntity's) ---
    // A player that never synchronises is reported away 4000 ms after it
    // joined: construction stamps the join time here, as if the join were
    // its first update. (Zero would report every newcomer away at once.)
    uint32_t m_uLastUpdateTime = 0;
    uint32_t m_uJoinTime = 0;  // the tick's time when it joined
    uint32_t m_uNextSetSeq = 1;
    uint32_t m_uAckedSetSeq = 0;
    uint32_t m_auSetSeq[3] = {};
    uint32_t m_auSetTime[3] = {};
    uint32_t m_uLastShotTime = 0;
    uint16_t m_usNextProjectileSerial = 1;
    uint8_t m_abyProjectileWeapon[4] = {};
    uint16_t m_ausProjectileSerial[4] = {};
    uint32_t m_auProjectileExpiry[4] = {};
    uint32_t m_uLastFarListTime = 0;
    uint8_t m_byPendingRelay = 0;
    int32_t m_nState = PLAYER_STATE_NOT_SPAWNED;
    bool m_bSpawned = false;
    bool m_bAway = false;
    bool m_bTyping = false;
    uint8_t m_bySpectateTarget = NO_PLAYER;
    uint8_t m_byPendingRemoval = 0;
    uint16_t m_usSecondaryWorld = 0;
    uint16_t m_usVehicle = 0;
    uint16_t m_usKeys = 0;
    Vector3 m_vecVelocity;
    float m_fHeading = 0.0f;
    Vector3 m_avecVelocityHistory[5];
    Vector3 m_vecVelocityAverage;
    bool m_bCameraLocked = true;
    Vector3 m_vecAimPosition;
    Vector3 m_vecAimDirection;
    uint8_t m_byAlpha = 255;
    uint8_t m_byHealth = 100;
    uint8_t m_byArmour = 0;
    uint8_t m_byLevel = 0;
    uint8_t m_byAnimation = 0;
    uint8_t m_byFlags = 0;
    uint8_t m_byAction = 0;
    uint8_t m_byCode = 0;
    uint8_t m_byWeapon = 0;
    uint16_t m_usAmmo = 0;
    uint8_t m_byWeaponSlot = 0;
    uint8_t m_abySlotWeapon[10] = {};
    uint16_t m_ausSlotAmmo[10] = {};
    uint8_t m_bySkin = 0;
    uint8_t m_byTeam = 0;
    uint8_t m_byClass = 0;
    uint32_t m_uColour = 0xFFFFFFFFu;
    int32_t m_nMoney = 0;
    int32_t m_nScore = 0;
    Vector3 m_vecSurfacePosition;
    uint16_t m_usSurface = 0;
    uint8_t m_byEntryState = 0;
    uint16_t m_usEntryVehicle = 0;
    uint32_t m_uEntryTimeout = 0;
    uint8_t m_byEntryDoor = 255;
    uint8_t m_byEntrySeat = 255;
    bool m_bEntryGrace = false;
    uint32_t m_uEntryGraceUntil = 0;
    uint8_t m_byQuitReason = 0;
    bool m_bAdmin = false;
    // Failed administrator logins on this connection since its last
    // successful one; the fifth ends the connection.
    uint8_t m_byFailedAdminLogins = 0;
    uint16_t m_usOptions = PLAYER_OPTIONS_DEFAULT;
    bool m_bFarListSent = false;
    bool m_bDownloading = false;
    char m_szName[25] = {};
    char m_szUID[41] = {};
    char m_szUID2[41] = {};
    uint64_t m_ullClientValue = 0;
    bool m_bSpawnPending = false;

private:
    // Where the property messages go.
    void SendToSelf(const BitWriter& message, int priority, int reliability);
    void SendToViewers(const BitWriter& message, int reliability);
    void SendToViewersThenSelf(const BitWriter& message, int reliability);
    void UpdateStreaming();
    void LeaveAnyVehicle();
    void HideWorldBlips();
    void ShowWorldBlips();
    void SendRequestHandled();
    // Out of the world after death or forced class selection: camera locked,
    // projectiles forgotten, out of everyone's view.
    void LeaveWorld();
    // Out of any vehicle, not spawned, state 8; false when that deleted the
    // player.
    bool LeaveSpawnedState();
    void ClearProjectiles();

    void SendServerInfo();
    void SendOtherPlayers();

    CPlayerPool& m_pool;
};

// The class table as class selection uses it: a server whose game mode
// added no class gets the default one first. Returns the class count.
int EnsureClasses(CWorldSettings& world);
