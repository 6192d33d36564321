// Plugin functions: checkpoints and spheres (slots 242 to 254).
// See function_table.h for how a slot is added, entity_funcs.h for the shape
// of a slot that works on one entity.
#include "plugins/function_table.h"

void FillCheckpointSlots(PluginFuncs& /*funcs*/)
{
}
