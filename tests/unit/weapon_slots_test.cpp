// The weapon-to-slot table, including the custom weapons' lookup.
#include <gtest/gtest.h>

#include "players/weapon_slots.h"

namespace {

TEST(WeaponSlots, StandardWeaponsByRun)
{
    const struct {
        int weapon;
        int slot;
    } cases[] = {
        {0, 0},  {1, 0},  {2, 1},  {11, 1}, {12, 2}, {16, 2}, {17, 3}, {18, 3}, {19, 4}, {21, 4}, {22, 5},
        {25, 5}, {26, 6}, {27, 6}, {28, 8}, {29, 8}, {30, 7}, {33, 7}, {34, 9},
        // No slot: the gaps, negatives and anything outside the table.
        {35, WEAPON_NO_SLOT}, {36, WEAPON_NO_SLOT}, {99, WEAPON_NO_SLOT}, {-1, WEAPON_NO_SLOT},
        {250, WEAPON_NO_SLOT}, {100, WEAPON_NO_SLOT},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetWeaponSlot(c.weapon), c.slot) << "weapon " << c.weapon;
}

TEST(WeaponSlots, CustomWeaponsAskTheLookupAndStayInRange)
{
    SetCustomWeaponSlotLookup([](int weapon) {
        if (weapon == 100)
            return 4;
        if (weapon == 101)
            return 42;  // a broken definition never yields a slot outside 0..9
        return WEAPON_NO_SLOT;
    });
    EXPECT_EQ(GetWeaponSlot(100), 4);
    EXPECT_EQ(GetWeaponSlot(101), WEAPON_NO_SLOT);
    EXPECT_EQ(GetWeaponSlot(102), WEAPON_NO_SLOT);
    EXPECT_EQ(GetWeaponSlot(250), WEAPON_NO_SLOT);  // outside the custom range: never asked
    EXPECT_EQ(GetWeaponSlot(17), 3);
    SetCustomWeaponSlotLookup(nullptr);
    EXPECT_EQ(GetWeaponSlot(100), WEAPON_NO_SLOT);
}

}  // namespace
