/* A plugin author's first file: the header and the usual entry point. Built
   by the PluginHeader tests as strict C99 and as strict C++11, every warning
   an error, so the header keeps its promise to both. */
#include "tazu_plugin.h"

static PluginFuncs* g_funcs;

static void TAZU_CALL OnPlayerConnect(int32_t playerId)
{
    g_funcs->SendClientMessage(playerId, 0xFFFFFFFFu, "Hello, player %d!", (int)playerId);
}

TAZU_EXPORT uint32_t TAZU_CALL TazuPluginInit(PluginFuncs* functions, PluginCallbacks* callbacks, PluginInfo* info)
{
    g_funcs = functions;
    callbacks->OnPlayerConnect = OnPlayerConnect;
    info->apiMajorVersion = TAZU_PLUGIN_API_MAJOR;
    info->apiMinorVersion = TAZU_PLUGIN_API_MINOR;
    return 1;
}
