/* A test plugin that stops the server from its first frame and logs each
 * step of the life cycle it sees. */
#include "tazu_plugin.h"

static PluginFuncs* g_funcs;
static int g_nFrames;

static uint8_t TAZU_CALL OnServerInitialise(void)
{
    g_funcs->LogMessage("stop_on_frame: initialise");
    return 1;
}

static void TAZU_CALL OnServerFrame(float elapsedSeconds)
{
    (void)elapsedSeconds;
    if (++g_nFrames == 1) {
        g_funcs->LogMessage("stop_on_frame: stopping");
        g_funcs->StopServer();
    }
}

static void TAZU_CALL OnServerShutdown(void)
{
    g_funcs->LogMessage("stop_on_frame: shutdown after %d frame(s)", g_nFrames);
}

TAZU_EXPORT uint32_t TAZU_CALL TazuPluginInit(PluginFuncs* functions, PluginCallbacks* callbacks, PluginInfo* info)
{
    g_funcs = functions;
    callbacks->OnServerInitialise = OnServerInitialise;
    callbacks->OnServerFrame = OnServerFrame;
    callbacks->OnServerShutdown = OnServerShutdown;
    info->apiMajorVersion = TAZU_PLUGIN_API_MAJOR;
    info->apiMinorVersion = TAZU_PLUGIN_API_MINOR;
    return 1;
}
