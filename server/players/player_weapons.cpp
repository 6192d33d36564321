// The weapons the server hands out and takes away. The server is the
// authority on them: every change it tells the client is stamped, so that
// the client's reports are only judged once it has applied the change.
#include "net/message_sink.h"
#include "net/network.h"
#include "players/player.h"
#include "players/weapon_slots.h"
#include "shared/message_ids.h"

namespace {

constexpr int MAX_SLOT_AMMO = 50000;
// Slots 0 (fists, knuckles) and 1 (melee) hold no ammunition to speak of.
constexpr int LAST_MELEE_SLOT = 1;

}  // namespace

void CPlayer::GiveWeapon(int weapon, int ammo, bool armed, uint32_t now)
{
    if (IsPendingDelete())
        return;
    const int slot = GetWeaponSlot(weapon);
    if (slot == WEAPON_NO_SLOT)
        return;
    if (slot <= LAST_MELEE_SLOT)
        ammo = 1;
    else if (m_abySlotWeapon[slot] == weapon && ammo < MAX_SLOT_AMMO)
        ammo += m_ausSlotAmmo[slot];  // below 100000: no overflow, SetWeapon caps it
    SetWeapon(weapon, ammo, armed, now);
}

void CPlayer::SetWeapon(int weapon, int ammo, bool armed, uint32_t now)
{
    if (IsPendingDelete())
        return;
    const int slot = GetWeaponSlot(weapon);
    if (slot == WEAPON_NO_SLOT)
        return;
    // The slot keeps 16 bits: a negative amount is stored as its low bits.
    if (ammo > MAX_SLOT_AMMO)
        ammo = MAX_SLOT_AMMO;
    m_abySlotWeapon[slot] = static_cast<uint8_t>(weapon);
    m_ausSlotAmmo[slot] = static_cast<uint16_t>(ammo);
    BitWriter out;
    out.WriteU8(MSG_PLAYER_WEAPON_GIVEN);
    out.WriteU32(StampSet(SET_KIND_WEAPONS, now));
    out.WriteU8(static_cast<uint8_t>(weapon));
    out.WriteU16(m_ausSlotAmmo[slot]);
    out.WriteU8(armed ? 1 : 0);
    SendToSelf(out, HIGH_PRIO, REL_RELIABLE_ORDERED);
}

void CPlayer::RemoveWeapon(int weapon, bool send, uint32_t now)
{
    const int slot = GetWeaponSlot(weapon);
    if (slot == WEAPON_NO_SLOT)
        return;
    if (m_abySlotWeapon[slot] == weapon) {
        m_abySlotWeapon[slot] = 0;
        m_ausSlotAmmo[slot] = 0;
        if (m_byWeaponSlot == slot)
            HoldWeaponSlot(0);
    }
    if (!send)
        return;
    // Sent whether or not the slot held it: the client may know better.
    BitWriter out;
    out.WriteU8(MSG_PLAYER_WEAPON_REMOVED);
    out.WriteU32(StampSet(SET_KIND_WEAPONS, now));
    out.WriteU8(static_cast<uint8_t>(weapon));
    SendToSelf(out, HIGH_PRIO, REL_RELIABLE_ORDERED);
}

void CPlayer::RemoveAllWeapons(bool send, uint32_t now)
{
    if (IsPendingDelete())
        return;
    for (int slot = 0; slot < WEAPON_SLOT_COUNT; ++slot) {
        m_abySlotWeapon[slot] = 0;
        m_ausSlotAmmo[slot] = 0;
    }
    m_byWeapon = 0;
    m_usAmmo = 0;
    m_byWeaponSlot = 0;
    if (!send)
        return;
    BitWriter out;
    out.WriteU8(MSG_PLAYER_WEAPONS_CLEARED);
    out.WriteU32(StampSet(SET_KIND_WEAPONS, now));
    SendToSelf(out, HIGH_PRIO, REL_RELIABLE_ORDERED);
}

void CPlayer::SelectWeaponSlot(int slot)
{
    if (IsPendingDelete() || slot < 0 || slot >= WEAPON_SLOT_COUNT)
        return;
    HoldWeaponSlot(slot);
    BitWriter out;
    out.WriteU8(MSG_PLAYER_WEAPON_SLOT);
    out.WriteU8(static_cast<uint8_t>(slot));
    SendToSelf(out, HIGH_PRIO, REL_RELIABLE);
}
