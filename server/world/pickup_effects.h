#pragma once
// What an automatic pickup does to the player who takes it, by model.
#include <cstdint>

enum class PickupEffectKind : uint8_t {
    None,
    SetWeapon,   // weapon with 1 unit of ammunition
    GiveWeapon,  // weapon, the quantity added to what the player holds
    Money,       // money + quantity
    Health,      // min(health + quantity, 100), only if that is more
    Armour,      // min(armour + quantity, 100), only if that is more
};

struct PickupEffect {
    PickupEffectKind eKind = PickupEffectKind::None;
    int32_t nWeapon = 0;
};

PickupEffect GetPickupEffect(int32_t model);

// Health and armour pickups raise a value up to 100 and never lower it.
// The new value, or the current one when the pickup gives nothing more.
int32_t RaiseTo100(int32_t current, int32_t quantity);
