#pragma once
#include <cstddef>
#include <cstdint>

#include "tazu_plugin.h"

namespace tazu_lua {

// Sets every slot of the record to its Lua dispatcher.
void FillCallbacks(PluginCallbacks* callbacks);
// The callback name of a slot, or null.
const char* CallbackName(size_t slot);
// Reads the settings and loads the scripts (OnServerInitialise).
void LoadScripts();

struct Script;
// Warns once for each global function of the script whose name starts with
// "On" (any case) and is no callback, with the nearest callback's name.
void WarnTypos(Script& script);
// Brings a reloaded script up to date: its OnServerInitialise, then its
// OnPlayerConnect for every player already on the server.
void RaiseAfterReload(Script& script);

// OnPluginBroadcast's identifier for a line typed on the server console
// that the server itself does not know ("TCSC"); the text is the line.
constexpr uint32_t CONSOLE_LINE_IDENTIFIER = TAZU_CONSOLE_BROADCAST;

}  // namespace tazu_lua
