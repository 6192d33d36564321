/*
 * Turns a pickup effect into one setter call on the player; a kind of None leaves the player as
 * is.
 */
#include "world/pickup_player_effects.h"

#include "players/player.h"

void ApplyPickupEffect(CPlayer& player, const PickupEffect& effect, int32_t quantity, uint32_t now)
{
    switch (effect.eKind) {
    case PickupEffectKind::SetWeapon:
        player.SetWeapon(effect.nWeapon, 1, true, now);
        break;
    case PickupEffectKind::GiveWeapon:
        player.GiveWeapon(effect.nWeapon, quantity, true, now);
        break;
    case PickupEffectKind::Money:
        // The sum is done unsigned so that an overflow wraps round: 2147483647 plus 1 gives
        // -2147483648.
        player.SetMoney(static_cast<int32_t>(static_cast<uint32_t>(player.m_nMoney) + static_cast<uint32_t>(quantity)),
                        true);
        break;
    case PickupEffectKind::Health:
        // Health 70 with quantity 50 is set to 100; at 100 no call is made.
        if (RaiseTo100(player.m_byHealth, quantity) != player.m_byHealth)
            player.SetHealth(RaiseTo100(player.m_byHealth, quantity), true, now);
        break;
    case PickupEffectKind::Armour:
        if (RaiseTo100(player.m_byArmour, quantity) != player.m_byArmour)
            player.SetArmour(RaiseTo100(player.m_byArmour, quantity), true, now);
        break;
    case PickupEffectKind::None:
        break;
    }
}
