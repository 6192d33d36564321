/* A test plugin that takes console lines handed to the plugins: it logs each
 * one, and "stall MS" makes it sleep inside the callback for MS milliseconds,
 * as a plugin stuck in a slow call would. */
#define _POSIX_C_SOURCE 199309L
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "tazu_plugin.h"

static PluginFuncs* g_funcs;

static void TAZU_CALL OnPluginBroadcast(uint32_t identifier, const char* text)
{
    if (identifier != TAZU_CONSOLE_BROADCAST || !text)
        return;
    g_funcs->LogMessage("console_stall: heard '%s'", text);
    if (strncmp(text, "stall ", 6) == 0) {
        const long ms = strtol(text + 6, NULL, 10);
        struct timespec pause;
        pause.tv_sec = ms / 1000;
        pause.tv_nsec = (ms % 1000) * 1000000L;
        while (nanosleep(&pause, &pause) != 0) {
        }
        g_funcs->LogMessage("console_stall: awake after %ld ms", ms);
    }
}

TAZU_EXPORT uint32_t TAZU_CALL TazuPluginInit(PluginFuncs* functions, PluginCallbacks* callbacks, PluginInfo* info)
{
    g_funcs = functions;
    callbacks->OnPluginBroadcast = OnPluginBroadcast;
    info->apiMajorVersion = TAZU_PLUGIN_API_MAJOR;
    info->apiMinorVersion = TAZU_PLUGIN_API_MINOR;
    return 1;
}
