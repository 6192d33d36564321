/*
 * Maps a pickup's model number to the effect of taking it, and provides the capped addition
 * RaiseTo100(). Both are pure functions that change no state.
 */
#include "world/pickup_effects.h"

namespace {

constexpr int32_t FIRST_SET_WEAPON_MODEL = 259;   // 259..269: weapons 1..11
constexpr int32_t LAST_SET_WEAPON_MODEL = 269;
constexpr int32_t FIRST_GIVE_WEAPON_MODEL = 270;  // 270..290: the table below
constexpr int32_t MONEY_MODEL = 337;
constexpr int32_t HEALTH_MODEL = 366;
constexpr int32_t ARMOUR_MODEL = 368;

// Indexed by model minus 270, so the order matters: model 276 is entry 6 and gives weapon 27.
constexpr int32_t g_anGivenWeapon[] = {12, 14, 15, 16, 17, 18, 27, 19, 20, 21, 26,
                                       22, 23, 24, 25, 28, 29, 30, 31, 32, 33};
// Taken from the table, so a longer table also widens the range of models accepted below.
constexpr int32_t GIVE_WEAPON_COUNT = sizeof g_anGivenWeapon / sizeof g_anGivenWeapon[0];

}  // namespace

PickupEffect GetPickupEffect(int32_t model)
{
    // Subtracting 258 makes the numbers start at 1: 259 gives 1 and 269 gives 11.
    if (model >= FIRST_SET_WEAPON_MODEL && model <= LAST_SET_WEAPON_MODEL)
        return {PickupEffectKind::SetWeapon, model - (FIRST_SET_WEAPON_MODEL - 1)};
    if (model >= FIRST_GIVE_WEAPON_MODEL && model < FIRST_GIVE_WEAPON_MODEL + GIVE_WEAPON_COUNT)
        return {PickupEffectKind::GiveWeapon, g_anGivenWeapon[model - FIRST_GIVE_WEAPON_MODEL]};
    switch (model) {
    case MONEY_MODEL:
        return {PickupEffectKind::Money, 0};
    case HEALTH_MODEL:
        return {PickupEffectKind::Health, 0};
    case ARMOUR_MODEL:
        return {PickupEffectKind::Armour, 0};
    default:
        return {};
    }
}

int32_t RaiseTo100(int32_t current, int32_t quantity)
{
    // In 64 bits: a huge quantity must not wrap below the current value.
    const int64_t raised = int64_t(current) + quantity;
    const int32_t capped = raised > 100 ? 100 : static_cast<int32_t>(raised);
    // Never lowers the value: 80 plus 50 gives 100, 120 plus 10 stays 120, and 50 with a quantity
    // of -20 stays 50.
    return capped > current ? capped : current;
}
