// tazu-lua: the plugin that hosts Lua scripts (lua_host.h).
#include "lua_callbacks.h"
#include "lua_marshal.h"

TAZU_EXPORT uint32_t TAZU_CALL TazuPluginInit(PluginFuncs* functions, PluginCallbacks* callbacks, PluginInfo* info)
{
    info->apiMajorVersion = TAZU_PLUGIN_API_MAJOR;
    info->apiMinorVersion = TAZU_PLUGIN_API_MINOR;
    tazu_lua::g_pFuncs = functions;
    tazu_lua::FillCallbacks(callbacks);
    return 1;
}
