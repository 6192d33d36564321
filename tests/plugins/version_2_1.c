/* A test plugin built for interface version 2.1, which the server refuses.
 * It asks for a callback all the same, to show that a refused plugin is
 * never called. */
#include "tazu_plugin.h"

static void TAZU_CALL OnServerShutdown(void)
{
}

TAZU_EXPORT uint32_t TAZU_CALL TazuPluginInit(PluginFuncs* functions, PluginCallbacks* callbacks, PluginInfo* info)
{
    (void)functions;
    callbacks->OnServerShutdown = OnServerShutdown;
    info->apiMajorVersion = 2;
    info->apiMinorVersion = 1;
    return 1;
}
