// Plugin functions: players and address bans (slots 75 to 166).
// See function_table.h for how a slot is added.
#include "plugins/function_table.h"

void FillPlayerSlots(PluginFuncs& /*funcs*/)
{
}
