#include "world/pickup_player_effects.h"

#include "players/player.h"

// DEV STUB: the player's property operations arrive with the properties
// helper's branch.
void ApplyPickupEffect(CPlayer&, const PickupEffect&, int32_t, uint32_t)
{
}
