// Plugin functions: a player's properties and actions (slots 87, 91 to 166
// apart from those of funcs_player_identity.cpp): state, options, worlds,
// position, health and armour, weapons, camera, spectating and the rest.
// See function_table.h for how a slot is added, entity_funcs.h for the shape
// of a slot that works on one player.
#include "plugins/function_table.h"

void FillPlayerPropertySlots(PluginFuncs& /*funcs*/)
{
}
