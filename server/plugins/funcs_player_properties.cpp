// Plugin functions: a player's properties and actions (slots 87, 91 to 166
// apart from those of funcs_player_identity.cpp): state, options, worlds,
// position, health and armour, weapons, camera, spectating and the rest.
// See function_table.h for how a slot is added, entity_funcs.h for the shape
// of a slot that works on one player.
//
// Every function that takes a player id answers NotFound for an id outside
// 0 to 99 or an empty slot, first unless the function checks an argument
// before it. A player that is being deleted is still found: its getters
// answer, its setters do nothing and report Ok.
#include <cmath>
#include <cstdint>

#include "content/custom_weapons.h"
#include "session/server_access.h"
#include "players/player_pool.h"
#include "players/weapon_slots.h"
#include "plugins/entity_funcs.h"
#include "plugins/function_table.h"
#include "world/object.h"
#include "world/vehicle.h"

namespace {

// Looks the id up afresh on each call and finds nothing when there is no server. Code that gets a
// player from here can therefore use g_pServer without another check, as the surface getters do.
CPlayer* FindPlayer(int32_t playerId)
{
    return FindIn(g_pServer ? g_pServer->GetPlayerPool() : nullptr, playerId);
}

// The shapes of entity_funcs.h, for a player id.
template <typename T, typename Read>
T ReadPlayer(int32_t playerId, T failure, Read read)
{
    // The failure value is often one that a real player can have too, such as 0 money, so it is
    // the result code that tells a plugin whether the player was found.
    return EntityValue<T>(FindPlayer(playerId), failure, read);
}

// Most setters go through here. Their lambdas capture the parameters by reference, so act has to
// run before this call returns and must not be stored for later.
template <typename Act>
int32_t ActOnPlayer(int32_t playerId, Act act)
{
    return EntityAction(FindPlayer(playerId), act);
}

// Called from inside player actions, where a player has already been found through g_pServer; the
// 0 is a fallback for a call without a server.
uint32_t Now()
{
    return g_pServer ? g_pServer->GetTime() : 0;
}

// The out-parameter shape for one of the player's vectors: null outputs are
// skipped; on failure every other one receives 0.
int32_t ReadPlayerVector(int32_t playerId, float* x, float* y, float* z, Vector3 (*select)(const CPlayer&))
{
    const CPlayer* player = FindPlayer(playerId);
    // The vector is copied once and the outputs are filled from that copy. With no player the
    // default vector supplies the zeros.
    const Vector3 value = player ? select(*player) : Vector3();
    if (x)
        *x = value.x;
    if (y)
        *y = value.y;
    if (z)
        *z = value.z;
    return FuncResult(player ? Ok : NotFound);
}

// The unsigned cast folds both bounds into one comparison: -1 becomes 4294967295 and fails, 255
// passes, 256 fails.
bool IsByte(int32_t value)
{
    return static_cast<uint32_t>(value) < 256u;
}

// Guards each index into the slot tables, whether the slot comes from a plugin or from the
// player's own current slot.
bool IsWeaponSlot(int32_t slot)
{
    return slot >= 0 && slot < WEAPON_SLOT_COUNT;
}

// Health and armour arrive as floats and are kept as bytes: truncated
// towards zero, then the low 8 bits. A value no integer can hold (NaN, or
// beyond 32 bits) is read as 0 rather than converted undefinedly.
int FloatToStoredByte(float value)
{
    // NaN compares false with everything, so the size test alone would let it through; isfinite
    // catches it. The limit is 2 to the power 31, and the next float below it, 2147483520, still
    // fits an int32_t. Exactly -2147483648 would fit too but is also read as 0.
    if (!std::isfinite(value) || std::fabs(value) >= 2147483648.0f)
        return 0;
    // 99.9 gives 99, 300 gives 44 (300 - 256), and -1.5 truncates to -1, whose low 8 bits are 255.
    return static_cast<int>(static_cast<int32_t>(value) & 0xFF);
}

// The option numbers of the plugin interface and their bits.
constexpr uint16_t OPTION_BITS[] = {0x0001, 0x0002, 0x0004, 0x0008, 0x0010,
                                    0x0020, 0x0040, 0x1000, 0x0100, 0x0080};
// Taken from the table, so a bit appended there is accepted by IsOption at once. The position in
// the table is the plugin's option number and doesn't follow bit order: option 7 is 0x1000 and
// option 9 is 0x0080.
constexpr int OPTION_COUNT = sizeof OPTION_BITS / sizeof OPTION_BITS[0];
// An index into OPTION_BITS, here the entry 0x0100. This option counts as enabled while its bit is
// clear, so the setter and the getter both have to flip it. Moving table entries means changing
// this number as well.
constexpr int INVERTED_OPTION = 8;

// Has to hold before OPTION_BITS is indexed, since the option comes straight from the plugin.
bool IsOption(int32_t option)
{
    return option >= 0 && option < OPTION_COUNT;
}

// ---- State and options

int32_t TAZU_CALL GetPlayerState(int32_t playerId)
{
    return ReadPlayer<int32_t>(playerId, 0, [](const CPlayer& p) { return p.m_nState; });
}

// Written out instead of using ActOnPlayer because the option is checked between the lookup and
// the change. An unknown player is reported before a bad option.
int32_t TAZU_CALL SetPlayerOption(int32_t playerId, int32_t option, uint8_t enabled)
{
    CPlayer* player = FindPlayer(playerId);
    if (!player)
        return FuncResult(NotFound);
    if (!IsOption(option))
        return FuncResult(OutOfRange);
    // Enabling option 0 sets 0x0001, while enabling option 8 clears 0x0100 and disabling it sets
    // the bit. Any non-zero value counts as enabled.
    const bool bitOn = option == INVERTED_OPTION ? enabled == 0 : enabled != 0;
    // Does by hand what the other setters get from EntityAction: a player being deleted is left
    // alone and the answer is still Ok. The option was checked earlier, so a bad one is reported
    // for such a player too.
    if (!player->IsPendingDelete())
        player->SetOption(OPTION_BITS[option], bitOn);
    return FuncResult(Ok);
}

uint8_t TAZU_CALL GetPlayerOption(int32_t playerId, int32_t option)
{
    // The lambda indexes OPTION_BITS without a check of its own and relies on the IsOption result
    // passed beside it.
    return EntityValueAt<uint8_t>(FindPlayer(playerId), IsOption(option), 0, [&](const CPlayer& p) {
        const bool bitOn = (p.m_usOptions & OPTION_BITS[option]) != 0;
        // Undoes the flip made in SetPlayerOption, so a plugin reads back the same sense that it
        // set.
        return (option == INVERTED_OPTION ? !bitOn : bitOn) ? 1 : 0;
    });
}

// ---- Worlds

int32_t TAZU_CALL SetPlayerWorld(int32_t playerId, int32_t world)
{
    return ActOnPlayer(playerId, [&](CPlayer& p) { p.SetWorld(world); });
}

int32_t TAZU_CALL GetPlayerWorld(int32_t playerId)
{
    return ReadPlayer<int32_t>(playerId, 0, [](const CPlayer& p) { return p.m_usWorld; });
}

int32_t TAZU_CALL SetPlayerSecondaryWorld(int32_t playerId, int32_t world)
{
    return ActOnPlayer(playerId, [&](CPlayer& p) { p.SetSecondaryWorld(world); });
}

int32_t TAZU_CALL GetPlayerSecondaryWorld(int32_t playerId)
{
    return ReadPlayer<int32_t>(playerId, 0, [](const CPlayer& p) { return p.m_usSecondaryWorld; });
}

int32_t TAZU_CALL GetPlayerPrivateWorld(int32_t playerId)
{
    return ReadPlayer<int32_t>(playerId, 0, [](const CPlayer& p) { return p.GetPrivateWorld(); });
}

uint8_t TAZU_CALL IsPlayerWorldVisible(int32_t playerId, int32_t world)
{
    // Worlds are 16-bit numbers everywhere: the world is read as one, as the
    // setters read it.
    return ReadPlayer<uint8_t>(playerId, 0, [&](const CPlayer& p) {
        // For example, 65537 is tested as world 1 and -1 as world 65535.
        return p.IsWorldVisible(static_cast<uint16_t>(world)) ? 1 : 0;
    });
}

// ---- Class, team, skin, colour, spawning

int32_t TAZU_CALL GetPlayerClassIndex(int32_t playerId)
{
    return ReadPlayer<int32_t>(playerId, 0, [](const CPlayer& p) { return p.m_byClass; });
}

int32_t TAZU_CALL SetPlayerTeam(int32_t playerId, int32_t team)
{
    // Checked before the player is looked up, so a bad team answers OutOfRange even for an unknown
    // id. Without the check the cast below would turn 256 into team 0.
    if (!IsByte(team))
        return FuncResult(OutOfRange);
    return ActOnPlayer(playerId, [&](CPlayer& p) { p.SetTeam(static_cast<uint8_t>(team), true); });
}

int32_t TAZU_CALL GetPlayerTeam(int32_t playerId)
{
    return ReadPlayer<int32_t>(playerId, 0, [](const CPlayer& p) { return p.m_byTeam; });
}

int32_t TAZU_CALL SetPlayerSkin(int32_t playerId, int32_t skin)
{
    // Same order as in SetPlayerTeam: the range is tested first, then the player.
    if (!IsByte(skin))
        return FuncResult(OutOfRange);
    return ActOnPlayer(playerId, [&](CPlayer& p) { p.SetSkin(static_cast<uint8_t>(skin), true); });
}

int32_t TAZU_CALL GetPlayerSkin(int32_t playerId)
{
    return ReadPlayer<int32_t>(playerId, 0, [](const CPlayer& p) { return p.m_bySkin; });
}

int32_t TAZU_CALL SetPlayerColour(int32_t playerId, uint32_t colour)
{
    return ActOnPlayer(playerId, [&](CPlayer& p) { p.SetColour(colour, true); });
}

uint32_t TAZU_CALL GetPlayerColour(int32_t playerId)
{
    return ReadPlayer<uint32_t>(playerId, 0, [](const CPlayer& p) { return p.m_uColour; });
}

uint8_t TAZU_CALL IsPlayerSpawned(int32_t playerId)
{
    return ReadPlayer<uint8_t>(playerId, 0, [](const CPlayer& p) { return p.m_bSpawned ? 1 : 0; });
}

int32_t TAZU_CALL ForcePlayerSpawn(int32_t playerId)
{
    // Refused silently while spawned or downloading (AcceptSpawn checks).
    return ActOnPlayer(playerId, [](CPlayer& p) { p.AcceptSpawn(); });
}

int32_t TAZU_CALL ForcePlayerClassSelection(int32_t playerId)
{
    return ActOnPlayer(playerId, [](CPlayer& p) { p.ForceClassSelection(); });
}

int32_t TAZU_CALL ForceAllPlayersClassSelection()
{
    // Looked up slot by slot: a callback raised for one player may remove
    // another.
    for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
        // Empty slots are skipped. The pointer is used for this one call and not kept for the next
        // round.
        if (CPlayer* player = FindPlayer(slot))
            player->ForceClassSelection();
    }
    // Ok doesn't say that anyone was moved; it is also the answer with no players or no server.
    return FuncResult(Ok);
}

uint8_t TAZU_CALL IsPlayerTyping(int32_t playerId)
{
    return ReadPlayer<uint8_t>(playerId, 0, [](const CPlayer& p) { return p.m_bTyping ? 1 : 0; });
}

// ---- Money, score, code, ping, client value

int32_t TAZU_CALL GivePlayerMoney(int32_t playerId, int32_t amount)
{
    // The amount is added to the balance read inside the action, and a negative one takes money
    // away: 100 and -30 give 70. At the limit, 2147483647 and 1 give -2147483648.
    return ActOnPlayer(playerId, [&](CPlayer& p) {
        // Wraps around at 32 bits, without the signed overflow.
        p.SetMoney(static_cast<int32_t>(static_cast<uint32_t>(p.m_nMoney) + static_cast<uint32_t>(amount)), true);
    });
}

int32_t TAZU_CALL SetPlayerMoney(int32_t playerId, int32_t money)
{
    return ActOnPlayer(playerId, [&](CPlayer& p) { p.SetMoney(money, true); });
}

int32_t TAZU_CALL GetPlayerMoney(int32_t playerId)
{
    return ReadPlayer<int32_t>(playerId, 0, [](const CPlayer& p) { return p.m_nMoney; });
}

int32_t TAZU_CALL SetPlayerScore(int32_t playerId, int32_t score)
{
    // Stored only: clients read scores from the scoreboard reply.
    return ActOnPlayer(playerId, [&](CPlayer& p) { p.SetScore(score, false); });
}

int32_t TAZU_CALL GetPlayerScore(int32_t playerId)
{
    return ReadPlayer<int32_t>(playerId, 0, [](const CPlayer& p) { return p.m_nScore; });
}

int32_t TAZU_CALL SetPlayerCode(int32_t playerId, int32_t value)
{
    // Only the low 8 bits are passed on, so 300 becomes 44. Unlike team and skin, a value outside
    // the byte range isn't answered with OutOfRange.
    return ActOnPlayer(playerId, [&](CPlayer& p) { p.SetCode(static_cast<uint8_t>(value)); });
}

int32_t TAZU_CALL GetPlayerCode(int32_t playerId)
{
    return ReadPlayer<int32_t>(playerId, 0, [](const CPlayer& p) { return p.m_byCode; });
}

double TAZU_CALL GetPlayerClientValue(int32_t playerId)
{
    // A double holds whole numbers exactly up to 2 to the power 53; a larger value reaches the
    // plugin rounded.
    return ReadPlayer<double>(playerId, 0.0, [](const CPlayer& p) { return static_cast<double>(p.m_ullClientValue); });
}

// ---- Health, armour, level

int32_t TAZU_CALL SetPlayerHealth(int32_t playerId, float health)
{
    // The float is reduced to 0 to 255 before SetHealth sees it, so a plugin's 100.7 is applied as
    // 100.
    return ActOnPlayer(playerId, [&](CPlayer& p) { p.SetHealth(FloatToStoredByte(health), true, Now()); });
}

float TAZU_CALL GetPlayerHealth(int32_t playerId)
{
    // The value is kept as a whole number, so fractions don't come back: a health set as 99.9 was
    // passed on as 99.
    return ReadPlayer<float>(playerId, 0.0f, [](const CPlayer& p) { return static_cast<float>(p.m_byHealth); });
}

int32_t TAZU_CALL SetPlayerArmour(int32_t playerId, float armour)
{
    return ActOnPlayer(playerId, [&](CPlayer& p) { p.SetArmour(FloatToStoredByte(armour), true, Now()); });
}

float TAZU_CALL GetPlayerArmour(int32_t playerId)
{
    return ReadPlayer<float>(playerId, 0.0f, [](const CPlayer& p) { return static_cast<float>(p.m_byArmour); });
}

int32_t TAZU_CALL SetPlayerLevel(int32_t playerId, int32_t value)
{
    // Cut to the low 8 bits like the code above: 256 becomes 0 and the answer is still Ok.
    return ActOnPlayer(playerId, [&](CPlayer& p) { p.SetLevel(static_cast<uint8_t>(value)); });
}

int32_t TAZU_CALL GetPlayerLevel(int32_t playerId)
{
    return ReadPlayer<int32_t>(playerId, 0, [](const CPlayer& p) { return p.m_byLevel; });
}

// ---- Position, velocity, heading, alpha

int32_t TAZU_CALL SetPlayerPosition(int32_t playerId, float x, float y, float z)
{
    return ActOnPlayer(playerId, [&](CPlayer& p) { p.SetPosition(Vector3(x, y, z), true); });
}

int32_t TAZU_CALL GetPlayerPosition(int32_t playerId, float* x, float* y, float* z)
{
    // ReadPlayerVector takes a plain function pointer, so the lambda given to it can't capture
    // anything.
    return ReadPlayerVector(playerId, x, y, z, [](const CPlayer& p) { return p.m_vecPosition; });
}

int32_t TAZU_CALL SetPlayerVelocity(int32_t playerId, float x, float y, float z)
{
    return ActOnPlayer(playerId, [&](CPlayer& p) { p.SetVelocity(Vector3(x, y, z), true); });
}

int32_t TAZU_CALL GetPlayerVelocity(int32_t playerId, float* x, float* y, float* z)
{
    return ReadPlayerVector(playerId, x, y, z, [](const CPlayer& p) { return p.m_vecVelocity; });
}

int32_t TAZU_CALL AddPlayerVelocity(int32_t playerId, float x, float y, float z)
{
    return ActOnPlayer(playerId, [&](CPlayer& p) { p.AddVelocity(Vector3(x, y, z), true); });
}

int32_t TAZU_CALL SetPlayerHeading(int32_t playerId, float heading)
{
    return ActOnPlayer(playerId, [&](CPlayer& p) { p.SetHeading(heading, true); });
}

float TAZU_CALL GetPlayerHeading(int32_t playerId)
{
    return ReadPlayer<float>(playerId, 0.0f, [](const CPlayer& p) { return p.m_fHeading; });
}

int32_t TAZU_CALL SetPlayerAlpha(int32_t playerId, int32_t alpha, int32_t fadeTime)
{
    return ActOnPlayer(playerId, [&](CPlayer& p) { p.SetAlpha(alpha, fadeTime); });
}

int32_t TAZU_CALL GetPlayerAlpha(int32_t playerId)
{
    return ReadPlayer<int32_t>(playerId, 0, [](const CPlayer& p) { return p.m_byAlpha; });
}

// ---- What the client reports

int32_t TAZU_CALL GetPlayerAimDirection(int32_t playerId, float* x, float* y, float* z)
{
    return ReadPlayerVector(playerId, x, y, z, [](const CPlayer& p) { return p.m_vecAimDirection; });
}

int32_t TAZU_CALL GetPlayerAimPosition(int32_t playerId, float* x, float* y, float* z)
{
    return ReadPlayerVector(playerId, x, y, z, [](const CPlayer& p) { return p.m_vecAimPosition; });
}

uint8_t TAZU_CALL IsPlayerBurning(int32_t playerId)
{
    // Bit 0 of the flags; the mask already leaves 0 or 1. With flags 0x02 this gives 0 and
    // IsPlayerCrouching gives 1.
    return ReadPlayer<uint8_t>(playerId, 0, [](const CPlayer& p) { return p.m_byFlags & 0x01; });
}

uint8_t TAZU_CALL IsPlayerCrouching(int32_t playerId)
{
    // Bit 1, shifted down before masking so that the result is 1 and not 2.
    return ReadPlayer<uint8_t>(playerId, 0, [](const CPlayer& p) { return (p.m_byFlags >> 1) & 0x01; });
}

int32_t TAZU_CALL GetPlayerAction(int32_t playerId)
{
    return ReadPlayer<int32_t>(playerId, 0, [](const CPlayer& p) { return p.m_byAction; });
}

int32_t TAZU_CALL GetPlayerKeys(int32_t playerId)
{
    return ReadPlayer<int32_t>(playerId, 0, [](const CPlayer& p) { return p.m_usKeys; });
}

uint8_t TAZU_CALL IsPlayerAway(int32_t playerId)
{
    return ReadPlayer<uint8_t>(playerId, 0, [](const CPlayer& p) { return p.m_bAway ? 1 : 0; });
}

int32_t TAZU_CALL GetPlayerStandingVehicle(int32_t playerId)
{
    // Three answers are possible: a vehicle id from 1 up, -1 for a player who stands on no
    // existing vehicle, and 0 with NotFound when there is no such player.
    return ReadPlayer<int32_t>(playerId, 0, [](const CPlayer& p) {
        // One number covers both kinds of surface: 1 to 1000 is read as a vehicle id, and 1001 to
        // 4000 as an object id plus 1001. Both getters must keep to the same split.
        const int id = p.m_usSurface;
        CVehiclePool* vehicles = g_pServer->GetVehiclePool();
        // The pool is asked as well because the stored number may name a vehicle that doesn't
        // exist, and a plugin should not be given such an id.
        return (id >= 1 && id <= 1000 && vehicles && vehicles->Get(id)) ? id : -1;
    });
}

int32_t TAZU_CALL GetPlayerStandingObject(int32_t playerId)
{
    return ReadPlayer<int32_t>(playerId, 0, [](const CPlayer& p) {
        // Surface 1001 is object 0 and 4000 is object 2999. The subtraction is done in int, so a
        // vehicle's number turns negative (5 gives -996) and fails the range test below.
        const int id = p.m_usSurface - 1001;
        CObjectPool* objects = g_pServer->GetObjectPool();
        // Here 0 is a real object id, so only the result code separates object 0 from an unknown
        // player.
        return (id >= 0 && id < 3000 && objects && objects->Get(id)) ? id : -1;
    });
}

// ---- Weapons

int32_t TAZU_CALL GivePlayerWeapon(int32_t playerId, int32_t weapon, int32_t ammo)
{
    // This lookup fixes the order of the answers: an unknown player gives NotFound even when the
    // weapon is bad as well. ActOnPlayer then finds the player again for the change itself.
    if (!FindPlayer(playerId))
        return FuncResult(NotFound);
    // Comes before the action, so a bad weapon is reported even for a player who is being deleted.
    if (!IsValidWeapon(weapon))
        return FuncResult(OutOfRange);
    return ActOnPlayer(playerId, [&](CPlayer& p) { p.GiveWeapon(weapon, ammo, true, Now()); });
}

int32_t TAZU_CALL SetPlayerWeapon(int32_t playerId, int32_t weapon, int32_t ammo)
{
    // Same order of checks as in GivePlayerWeapon.
    if (!FindPlayer(playerId))
        return FuncResult(NotFound);
    if (!IsValidWeapon(weapon))
        return FuncResult(OutOfRange);
    return ActOnPlayer(playerId, [&](CPlayer& p) { p.SetWeapon(weapon, ammo, true, Now()); });
}

int32_t TAZU_CALL GetPlayerWeapon(int32_t playerId)
{
    return ReadPlayer<int32_t>(playerId, 0, [](const CPlayer& p) { return p.m_byWeapon; });
}

int32_t TAZU_CALL GetPlayerAmmo(int32_t playerId)
{
    return ReadPlayer<int32_t>(playerId, 0, [](const CPlayer& p) {
        // The player's current slot is used as an index, so it is tested first. A slot outside the
        // table reads as 0 ammo, and the call still counts as a success because the player exists.
        return IsWeaponSlot(p.m_byWeaponSlot) ? p.m_ausSlotAmmo[p.m_byWeaponSlot] : 0;
    });
}

int32_t TAZU_CALL SetPlayerWeaponSlot(int32_t playerId, int32_t slot)
{
    // The player is checked before the slot, as in the weapon setters.
    if (!FindPlayer(playerId))
        return FuncResult(NotFound);
    if (!IsWeaponSlot(slot))
        return FuncResult(OutOfRange);
    return ActOnPlayer(playerId, [&](CPlayer& p) { p.SelectWeaponSlot(slot); });
}

int32_t TAZU_CALL GetPlayerWeaponSlot(int32_t playerId)
{
    // Returned as stored, without the range test that GetPlayerAmmo applies before indexing with
    // it.
    return ReadPlayer<int32_t>(playerId, 0, [](const CPlayer& p) { return p.m_byWeaponSlot; });
}

// Slots 153 and 154: one entry of the slot tables.
template <typename Entry>
int32_t ReadSlotEntry(int32_t playerId, int32_t slot, Entry entry)
{
    // Both checks come before entry is called, so the lambdas can index their tables directly. A
    // failure returns 0 in either case, and the code says whether the player or the slot was at
    // fault.
    const CPlayer* player = FindPlayer(playerId);
    if (!player)
        return FuncValue(0, NotFound);
    if (!IsWeaponSlot(slot))
        return FuncValue(0, OutOfRange);
    // The explicit int32_t keeps the result type the same whatever element type the table has.
    return FuncValue<int32_t>(entry(*player, slot), Ok);
}

int32_t TAZU_CALL GetPlayerWeaponAtSlot(int32_t playerId, int32_t slot)
{
    return ReadSlotEntry(playerId, slot, [](const CPlayer& p, int s) { return p.m_abySlotWeapon[s]; });
}

int32_t TAZU_CALL GetPlayerAmmoAtSlot(int32_t playerId, int32_t slot)
{
    return ReadSlotEntry(playerId, slot, [](const CPlayer& p, int s) { return p.m_ausSlotAmmo[s]; });
}

int32_t TAZU_CALL RemovePlayerWeapon(int32_t playerId, int32_t weapon)
{
    // The weapon number isn't checked here, unlike in the two functions that hand weapons out. Ok
    // means that the player exists, not that the weapon was held.
    return ActOnPlayer(playerId, [&](CPlayer& p) { p.RemoveWeapon(weapon, true, Now()); });
}

int32_t TAZU_CALL RemoveAllPlayerWeapons(int32_t playerId)
{
    return ActOnPlayer(playerId, [](CPlayer& p) { p.RemoveAllWeapons(true, Now()); });
}

// ---- Camera, animation, spectating, redirect

int32_t TAZU_CALL SetPlayerCamera(int32_t playerId, float x, float y, float z, float lookX, float lookY, float lookZ)
{
    // Position first, then the look vector. Both are Vector3, so swapping them would still
    // compile.
    return ActOnPlayer(playerId, [&](CPlayer& p) { p.SetCamera(Vector3(x, y, z), Vector3(lookX, lookY, lookZ)); });
}

int32_t TAZU_CALL RestorePlayerCamera(int32_t playerId)
{
    return ActOnPlayer(playerId, [](CPlayer& p) { p.RestoreCamera(); });
}

uint8_t TAZU_CALL IsPlayerCameraLocked(int32_t playerId)
{
    return ReadPlayer<uint8_t>(playerId, 0, [](const CPlayer& p) { return p.m_bCameraLocked ? 1 : 0; });
}

int32_t TAZU_CALL SetPlayerAnimation(int32_t playerId, int32_t group, int32_t animation)
{
    return ActOnPlayer(playerId, [&](CPlayer& p) {
        // Both numbers are cut to 8 bits, so group 256 is passed on as group 0.
        p.SetAnimation(static_cast<uint8_t>(group), static_cast<uint8_t>(animation));
    });
}

int32_t TAZU_CALL GetPlayerSpectateTarget(int32_t playerId)
{
    return ReadPlayer<int32_t>(playerId, 0, [](const CPlayer& p) {
        // Plugins see -1 for no target, while the player stores NO_PLAYER. SetPlayerSpectateTarget
        // translates the other way.
        return p.m_bySpectateTarget == NO_PLAYER ? -1 : p.m_bySpectateTarget;
    });
}

int32_t TAZU_CALL SetPlayerSpectateTarget(int32_t playerId, int32_t targetId)
{
    // A target of -1 means stop spectating and has to skip the lookup, which would answer NotFound
    // for it. Any other target must exist. Ok doesn't prove that the target was taken, since
    // SetSpectateTarget can still turn it down; GetPlayerSpectateTarget shows what was kept.
    if (!FindPlayer(playerId) || (targetId != -1 && !FindPlayer(targetId)))
        return FuncResult(NotFound);
    // Kept only if the target is someone else in the same world.
    return ActOnPlayer(playerId, [&](CPlayer& p) { p.SetSpectateTarget(targetId == -1 ? NO_PLAYER : targetId); });
}

int32_t TAZU_CALL SendPlayerToServer(int32_t playerId, const char* address, int32_t port, const char* text1,
                                     const char* text2, const char* text3)
{
    // The player is checked before the address, so an unknown id with a null address answers
    // NotFound.
    CPlayer* player = FindPlayer(playerId);
    if (!player)
        return FuncResult(NotFound);
    if (!address)
        return FuncResult(NullPointer);
    // The port is cut to 16 bits, so 65536 becomes 0. Only the address was tested for null; the
    // three texts are handed on just as the plugin gave them.
    player->SendToServer(address, static_cast<uint16_t>(port), text1, text2, text3);
    return FuncResult(Ok);
}

}  // namespace

// Connects the functions above, which are local to this file, to the plugin table. A new function
// stays out of plugins' reach until it gets a line here, and a pointer with a different signature
// won't compile. The order of the lines doesn't matter, because each one names its slot.
void FillPlayerPropertySlots(PluginFuncs& funcs)
{
    funcs.GetPlayerState = GetPlayerState;
    funcs.SetPlayerOption = SetPlayerOption;
    funcs.GetPlayerOption = GetPlayerOption;
    funcs.SetPlayerWorld = SetPlayerWorld;
    funcs.GetPlayerWorld = GetPlayerWorld;
    funcs.SetPlayerSecondaryWorld = SetPlayerSecondaryWorld;
    funcs.GetPlayerSecondaryWorld = GetPlayerSecondaryWorld;
    funcs.GetPlayerPrivateWorld = GetPlayerPrivateWorld;
    funcs.IsPlayerWorldVisible = IsPlayerWorldVisible;
    funcs.GetPlayerClassIndex = GetPlayerClassIndex;
    funcs.SetPlayerTeam = SetPlayerTeam;
    funcs.GetPlayerTeam = GetPlayerTeam;
    funcs.SetPlayerSkin = SetPlayerSkin;
    funcs.GetPlayerSkin = GetPlayerSkin;
    funcs.SetPlayerColour = SetPlayerColour;
    funcs.GetPlayerColour = GetPlayerColour;
    funcs.IsPlayerSpawned = IsPlayerSpawned;
    funcs.ForcePlayerSpawn = ForcePlayerSpawn;
    funcs.ForcePlayerClassSelection = ForcePlayerClassSelection;
    funcs.ForceAllPlayersClassSelection = ForceAllPlayersClassSelection;
    funcs.IsPlayerTyping = IsPlayerTyping;
    funcs.GivePlayerMoney = GivePlayerMoney;
    funcs.SetPlayerMoney = SetPlayerMoney;
    funcs.GetPlayerMoney = GetPlayerMoney;
    funcs.SetPlayerScore = SetPlayerScore;
    funcs.GetPlayerScore = GetPlayerScore;
    funcs.SetPlayerCode = SetPlayerCode;
    funcs.GetPlayerCode = GetPlayerCode;
    funcs.GetPlayerClientValue = GetPlayerClientValue;
    funcs.SetPlayerHealth = SetPlayerHealth;
    funcs.GetPlayerHealth = GetPlayerHealth;
    funcs.SetPlayerArmour = SetPlayerArmour;
    funcs.GetPlayerArmour = GetPlayerArmour;
    funcs.SetPlayerLevel = SetPlayerLevel;
    funcs.GetPlayerLevel = GetPlayerLevel;
    funcs.SetPlayerPosition = SetPlayerPosition;
    funcs.GetPlayerPosition = GetPlayerPosition;
    funcs.SetPlayerVelocity = SetPlayerVelocity;
    funcs.GetPlayerVelocity = GetPlayerVelocity;
    funcs.AddPlayerVelocity = AddPlayerVelocity;
    funcs.SetPlayerHeading = SetPlayerHeading;
    funcs.GetPlayerHeading = GetPlayerHeading;
    funcs.SetPlayerAlpha = SetPlayerAlpha;
    funcs.GetPlayerAlpha = GetPlayerAlpha;
    funcs.GetPlayerAimDirection = GetPlayerAimDirection;
    funcs.GetPlayerAimPosition = GetPlayerAimPosition;
    funcs.IsPlayerBurning = IsPlayerBurning;
    funcs.IsPlayerCrouching = IsPlayerCrouching;
    funcs.GetPlayerAction = GetPlayerAction;
    funcs.GetPlayerKeys = GetPlayerKeys;
    funcs.GivePlayerWeapon = GivePlayerWeapon;
    funcs.SetPlayerWeapon = SetPlayerWeapon;
    funcs.GetPlayerWeapon = GetPlayerWeapon;
    funcs.GetPlayerAmmo = GetPlayerAmmo;
    funcs.SetPlayerWeaponSlot = SetPlayerWeaponSlot;
    funcs.GetPlayerWeaponSlot = GetPlayerWeaponSlot;
    funcs.GetPlayerWeaponAtSlot = GetPlayerWeaponAtSlot;
    funcs.GetPlayerAmmoAtSlot = GetPlayerAmmoAtSlot;
    funcs.RemovePlayerWeapon = RemovePlayerWeapon;
    funcs.RemoveAllPlayerWeapons = RemoveAllPlayerWeapons;
    funcs.SetPlayerCamera = SetPlayerCamera;
    funcs.RestorePlayerCamera = RestorePlayerCamera;
    funcs.IsPlayerCameraLocked = IsPlayerCameraLocked;
    funcs.SetPlayerAnimation = SetPlayerAnimation;
    funcs.GetPlayerStandingVehicle = GetPlayerStandingVehicle;
    funcs.GetPlayerStandingObject = GetPlayerStandingObject;
    funcs.IsPlayerAway = IsPlayerAway;
    funcs.GetPlayerSpectateTarget = GetPlayerSpectateTarget;
    funcs.SetPlayerSpectateTarget = SetPlayerSpectateTarget;
    funcs.SendPlayerToServer = SendPlayerToServer;
}
