#pragma once
// The server's weapon classification: which ids are weapons, the slot each
// goes to and the game weapon a custom weapon behaves like. Custom weapons
// are archives in the store's "weapons/" folder named
//   w<weapon 100..249>_s<slot 0..9>_l<base 0..33, 80 or 81>_<anything>.7z
// and are loaded once at start-up.
#include <cstdint>

#include "content/file_list.h"
#include "players/weapon_slots.h"

constexpr int CUSTOM_WEAPON_FIRST = FIRST_CUSTOM_WEAPON;
constexpr int CUSTOM_WEAPON_COUNT = LAST_CUSTOM_WEAPON - FIRST_CUSTOM_WEAPON + 1;

struct CustomWeapon {
    int32_t m_nSlot = WEAPON_NO_SLOT;  // 10: not loaded
    int32_t m_nBaseWeapon = -1;        // -1: not loaded
};

struct CustomWeaponName {
    int weapon = 0, slot = 0, base = 0;
};
// The grammar above applied to a bare file name.
bool ParseWeaponFileName(const char* fileName, CustomWeaponName& out);

class CCustomWeapons {
public:
    // Resets the table and loads every archive under "weapons/", logging
    // the invalid and the duplicate ones.
    void LoadCustomWeapons(const CNetFileList& storeList, const StoreLog& log);

    // The game's slot table; for 100 to 249 the custom weapon's slot (10 when
    // not loaded); 10 for every other id.
    int GetWeaponSlot(int weapon) const;
    // For 100 to 249 the custom weapon's base (-1 when not loaded); every
    // other id is its own base.
    int GetBaseWeapon(int weapon) const;
    // 0 to 34 and 36, and loaded custom weapons.
    bool IsValidWeapon(int weapon) const;
    // Shot reports are relayed only for weapons based on 28 or 29.
    bool HasRelayedShots(int weapon) const;

private:
    CustomWeapon m_aWeapons[CUSTOM_WEAPON_COUNT];
};

// Core installs the server's table once it is loaded: the players' slot and
// base-weapon queries (players/weapon_slots.h) then answer custom weapons
// from it, and so do the queries below, which handlers and plugin
// functions use. With none installed no custom weapon is valid (the game's
// own weapons still are).
void InstallCustomWeapons(const CCustomWeapons* weapons);
bool IsValidWeapon(int weapon);
bool HasRelayedShots(int weapon);
