#pragma once
// The parts of the world family of plugin functions, one file each; the
// family's FillWorldSlots (funcs_world.cpp) runs them all.
#include "tazu_plugin.h"

void FillWorldTableSlots(PluginFuncs& funcs);  // funcs_world_tables.cpp: key binds, blips, radio (61 to 70)
