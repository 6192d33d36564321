#pragma once
// Which of a player's ten weapon slots a weapon goes into. A weapon with no
// slot (WEAPON_NO_SLOT) cannot be held: setting it does nothing and a client
// reporting it is made to hold slot 0.
#include <cstdint>

constexpr int WEAPON_SLOT_COUNT = 10;
constexpr int WEAPON_NO_SLOT = 10;
constexpr int FIRST_CUSTOM_WEAPON = 100;
constexpr int LAST_CUSTOM_WEAPON = 249;

// Custom weapons (100 to 249) take the slot of their definition. The lookup
// answers the slot of a loaded custom weapon, or WEAPON_NO_SLOT for an id
// without one; null (the default) means no custom weapons.
using CustomWeaponSlotLookup = int (*)(int weapon);
void SetCustomWeaponSlotLookup(CustomWeaponSlotLookup lookup);

// The slot of any weapon id: 0 to 9, or WEAPON_NO_SLOT.
int GetWeaponSlot(int weapon);

// The game weapon a custom weapon (100 to 249) behaves like, as its
// definition says, or -1 for an id without one; null (the default) means no
// custom weapons.
using CustomBaseWeaponLookup = int (*)(int weapon);
void SetCustomBaseWeaponLookup(CustomBaseWeaponLookup lookup);

// For 100 to 249 the custom weapon's base (-1 when not loaded); for every
// other id the id itself.
int GetBaseWeapon(int weapon);
