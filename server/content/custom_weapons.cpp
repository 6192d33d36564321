#include "content/custom_weapons.h"

#include "content/store_archives.h"

namespace {

const CCustomWeapons kNoCustomWeapons;
const CCustomWeapons* g_pInstalledWeapons = &kNoCustomWeapons;

const ArchiveLines kWeaponLines = {
    "[WEAPONS] No custom weapons to load.",
    "[WEAPONS] Filename '%s' not in valid format for a custom weapon file.",
    "[WEAPONS] Error loading '%s' as weapon - slot already in use.",
};

bool IsCustomWeaponId(int weapon)
{
    return weapon >= CUSTOM_WEAPON_FIRST && weapon < CUSTOM_WEAPON_FIRST + CUSTOM_WEAPON_COUNT;
}

int InstalledSlot(int weapon)
{
    return g_pInstalledWeapons->GetWeaponSlot(weapon);
}

int InstalledBase(int weapon)
{
    return g_pInstalledWeapons->GetBaseWeapon(weapon);
}

}  // namespace

bool ParseWeaponFileName(const char* fileName, CustomWeaponName& out)
{
    static const NameField fields[ARCHIVE_NAME_FIELDS] = {
        {"w", CUSTOM_WEAPON_FIRST, CUSTOM_WEAPON_FIRST + CUSTOM_WEAPON_COUNT - 1}, {"_s", 0, 9}, {"_l", 0, 81}};
    int values[ARCHIVE_NAME_FIELDS];
    // The game weapons a custom one can be based on: 0 to 33, 80 and 81.
    if (!ParseArchiveName(fileName, fields, values) || (values[2] > 33 && values[2] != 80 && values[2] != 81))
        return false;
    out = CustomWeaponName{values[0], values[1], values[2]};
    return true;
}

void CCustomWeapons::LoadCustomWeapons(const CNetFileList& storeList, const StoreLog& log)
{
    *this = CCustomWeapons();
    LoadStoreArchives(storeList, "weapons/", kWeaponLines, log, [&](const std::string&, const char* name) {
        CustomWeaponName parsed;
        if (!ParseWeaponFileName(name, parsed))
            return ArchiveResult::InvalidName;
        CustomWeapon& entry = m_aWeapons[parsed.weapon - CUSTOM_WEAPON_FIRST];
        if (entry.m_nSlot != WEAPON_NO_SLOT)
            return ArchiveResult::SlotInUse;
        entry.m_nSlot = parsed.slot;
        entry.m_nBaseWeapon = parsed.base;
        return ArchiveResult::Loaded;
    });
}

int CCustomWeapons::GetWeaponSlot(int weapon) const
{
    if (IsCustomWeaponId(weapon))
        return m_aWeapons[weapon - CUSTOM_WEAPON_FIRST].m_nSlot;
    return ::GetWeaponSlot(weapon);  // the game's table
}

int CCustomWeapons::GetBaseWeapon(int weapon) const
{
    if (IsCustomWeaponId(weapon))
        return m_aWeapons[weapon - CUSTOM_WEAPON_FIRST].m_nBaseWeapon;
    return weapon;
}

bool CCustomWeapons::IsValidWeapon(int weapon) const
{
    if ((weapon >= 0 && weapon <= 34) || weapon == 36)
        return true;
    return IsCustomWeaponId(weapon) && m_aWeapons[weapon - CUSTOM_WEAPON_FIRST].m_nSlot != WEAPON_NO_SLOT;
}

bool CCustomWeapons::HasRelayedShots(int weapon) const
{
    const int base = GetBaseWeapon(weapon);
    return base == 28 || base == 29;
}

void InstallCustomWeapons(const CCustomWeapons* weapons)
{
    g_pInstalledWeapons = weapons ? weapons : &kNoCustomWeapons;
    SetCustomWeaponSlotLookup(weapons ? InstalledSlot : nullptr);
    SetCustomBaseWeaponLookup(weapons ? InstalledBase : nullptr);
}

bool IsValidWeapon(int weapon)
{
    return g_pInstalledWeapons->IsValidWeapon(weapon);
}

bool HasRelayedShots(int weapon)
{
    return g_pInstalledWeapons->HasRelayedShots(weapon);
}
