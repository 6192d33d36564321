// Plugin functions: server and world settings, explosions and sounds, weapon
// data and player classes (slots 15 to 51 except 23, 55 to 60, 71 to 74).
// See function_table.h for how a slot is added.
#include "plugins/function_table.h"

void FillSettingsSlots(PluginFuncs& /*funcs*/)
{
}
