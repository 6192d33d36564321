// The automatic effects of pickups, by model.
#include <gtest/gtest.h>

#include "world/pickup_effects.h"

// Covers the two pure parts of the pickup effects: the table from model to effect, sampled on both
// sides of its ranges, and the capped addition used for health and armour.
TEST(PickupEffects, ModelsMapToTheirEffects)
{
    struct Case {
        int32_t model;
        PickupEffectKind kind;
        int32_t weapon;
    } cases[] = {
        {258, PickupEffectKind::None, 0},       {259, PickupEffectKind::SetWeapon, 1},
        {269, PickupEffectKind::SetWeapon, 11}, {270, PickupEffectKind::GiveWeapon, 12},
        {271, PickupEffectKind::GiveWeapon, 14}, {276, PickupEffectKind::GiveWeapon, 27},
        {280, PickupEffectKind::GiveWeapon, 26}, {290, PickupEffectKind::GiveWeapon, 33},
        {291, PickupEffectKind::None, 0},       {337, PickupEffectKind::Money, 0},
        {366, PickupEffectKind::Health, 0},     {367, PickupEffectKind::None, 0},
        {368, PickupEffectKind::Armour, 0},     {-1, PickupEffectKind::None, 0},
    };
    for (const Case& c : cases) {
        // Effects that involve no weapon must report weapon 0.
        const PickupEffect effect = GetPickupEffect(c.model);
        EXPECT_EQ(effect.eKind, c.kind) << c.model;
        EXPECT_EQ(effect.nWeapon, c.weapon) << c.model;
    }
}

TEST(PickupEffects, HealthAndArmourRiseTo100AndNeverFall)
{
    EXPECT_EQ(RaiseTo100(80, 30), 100);
    EXPECT_EQ(RaiseTo100(50, 30), 80);
    EXPECT_EQ(RaiseTo100(100, 30), 100);
    EXPECT_EQ(RaiseTo100(150, 30), 150);
    // A negative amount must not lower the value either.
    EXPECT_EQ(RaiseTo100(80, -30), 80);
    // 80 + 2147483647 does not fit in 32 bits, so a plain sum could wrap to a negative number
    // instead of reaching the cap.
    EXPECT_EQ(RaiseTo100(80, 2147483647), 100);
}
