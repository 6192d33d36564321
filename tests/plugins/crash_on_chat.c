/* A test plugin with a fault: a chat line "crash" makes the server die of
 * SIGSEGV, as a faulty plugin's stray pointer would (raised, so that the
 * sanitizer builds see the same signal rather than stopping at the stray
 * write themselves). Everything else it lets through. */
#include <signal.h>

#include "tazu_plugin.h"

static PluginFuncs* g_funcs;

static uint8_t TAZU_CALL OnPlayerChat(int32_t playerId, const char* message)
{
    if (message && message[0] == 'c' && message[1] == 'r' && message[2] == 'a' && message[3] == 's' &&
        message[4] == 'h' && message[5] == '\0') {
        g_funcs->LogMessage("crash_on_chat: player %d asked for it", (int)playerId);
        raise(SIGSEGV);
    }
    return 1;
}

TAZU_EXPORT uint32_t TAZU_CALL TazuPluginInit(PluginFuncs* functions, PluginCallbacks* callbacks, PluginInfo* info)
{
    g_funcs = functions;
    callbacks->OnPlayerChat = OnPlayerChat;
    info->apiMajorVersion = TAZU_PLUGIN_API_MAJOR;
    info->apiMinorVersion = TAZU_PLUGIN_API_MINOR;
    return 1;
}
