// Plugin functions: vehicles and handling rules (slots 168 to 225).
// See function_table.h for how a slot is added.
#include "plugins/function_table.h"

void FillVehicleSlots(PluginFuncs& /*funcs*/)
{
}
