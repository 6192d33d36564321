/*
 * Maps weapon ids to slots and base weapons, using a fixed table for standard ids and two
 * process-wide function pointers, null until set, for custom ones.
 */
#include "players/weapon_slots.h"

namespace {

CustomWeaponSlotLookup g_pfnCustomWeaponSlot = nullptr;
CustomBaseWeaponLookup g_pfnCustomBaseWeapon = nullptr;

// Standard weapons by the first id of each run; 28 and 29 (the rifles) sit
// in slot 8 although 30 to 33 follow them in slot 7.
struct SlotRun {
    int nFirst;
    int nLast;
    int nSlot;
};

constexpr SlotRun STANDARD_SLOTS[] = {
    {0, 1, 0},   {2, 11, 1},  {12, 16, 2}, {17, 18, 3}, {19, 21, 4},
    {22, 25, 5}, {26, 27, 6}, {28, 29, 8}, {30, 33, 7}, {34, 34, 9},
};

}  // namespace

void SetCustomWeaponSlotLookup(CustomWeaponSlotLookup lookup)
{
    g_pfnCustomWeaponSlot = lookup;
}

int GetWeaponSlot(int weapon)
{
    // The runs do not overlap, so their order is free: 29 matches only 28 to 29 and gives 8.
    for (const SlotRun& run : STANDARD_SLOTS) {
        if (weapon >= run.nFirst && weapon <= run.nLast)
            return run.nSlot;
    }
    if (weapon >= FIRST_CUSTOM_WEAPON && weapon <= LAST_CUSTOM_WEAPON && g_pfnCustomWeaponSlot) {
        const int slot = g_pfnCustomWeaponSlot(weapon);
        // Bounds the lookup's answer so that a result other than WEAPON_NO_SLOT can index ten
        // slots: -1 or 12 becomes 10.
        return (slot >= 0 && slot < WEAPON_SLOT_COUNT) ? slot : WEAPON_NO_SLOT;
    }
    // Reached by negative ids, 35 to 99, ids above 249, and custom ids without a lookup.
    return WEAPON_NO_SLOT;
}

void SetCustomBaseWeaponLookup(CustomBaseWeaponLookup lookup)
{
    g_pfnCustomBaseWeapon = lookup;
}

int GetBaseWeapon(int weapon)
{
    if (weapon < FIRST_CUSTOM_WEAPON || weapon > LAST_CUSTOM_WEAPON)
        return weapon;
    return g_pfnCustomBaseWeapon ? g_pfnCustomBaseWeapon(weapon) : -1;
}
