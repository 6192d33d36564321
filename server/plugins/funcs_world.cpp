// Plugin functions: the world key list, key binds, coordinate blips, radio
// streams (slots 52 to 54, 61 to 70) and entity existence (167). Pickups,
// objects and checkpoints have files of their own.
// See function_table.h for how a slot is added.
#include "plugins/function_table.h"

void FillWorldSlots(PluginFuncs& /*funcs*/)
{
}
