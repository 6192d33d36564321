#pragma once
// Carries out an automatic pickup's effect on the player who took it,
// through the player's own property operations (so that the player and its
// viewers are told as for any other change).
#include <cstdint>

#include "world/pickup_effects.h"

class CPlayer;

void ApplyPickupEffect(CPlayer& player, const PickupEffect& effect, int32_t quantity, uint32_t now);
