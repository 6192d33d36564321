#pragma once
#include <cstddef>

#include "tazu_plugin.h"

namespace tazu_lua {

// Sets every slot of the record to its Lua dispatcher.
void FillCallbacks(PluginCallbacks* callbacks);
// The callback name of a slot, or null.
const char* CallbackName(size_t slot);
// Reads the settings and loads the scripts (OnServerInitialise).
void LoadScripts();

}  // namespace tazu_lua
