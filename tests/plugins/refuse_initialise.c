/* A test plugin that loads but refuses OnServerInitialise, saying so in the
 * log first. */
#include "tazu_plugin.h"

static PluginFuncs* g_funcs;

static uint8_t TAZU_CALL OnServerInitialise(void)
{
    g_funcs->LogMessage("refuse_initialise: refusing");
    return 0;
}

TAZU_EXPORT uint32_t TAZU_CALL TazuPluginInit(PluginFuncs* functions, PluginCallbacks* callbacks, PluginInfo* info)
{
    g_funcs = functions;
    callbacks->OnServerInitialise = OnServerInitialise;
    info->apiMajorVersion = TAZU_PLUGIN_API_MAJOR;
    info->apiMinorVersion = TAZU_PLUGIN_API_MINOR;
    return 1;
}
