/* A test plugin that accepts the load and wants no events at all. */
#include "tazu_plugin.h"

TAZU_EXPORT uint32_t TAZU_CALL TazuPluginInit(PluginFuncs* functions, PluginCallbacks* callbacks, PluginInfo* info)
{
    (void)functions;
    (void)callbacks;
    info->apiMajorVersion = TAZU_PLUGIN_API_MAJOR;
    info->apiMinorVersion = TAZU_PLUGIN_API_MINOR;
    return 1;
}
