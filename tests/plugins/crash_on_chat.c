/* A test plugin with a fault: a chat line "crash" makes it write through a
 * null pointer, so that the server dies of SIGSEGV as a faulty plugin would
 * make it. Everything else it lets through. */
#include "tazu_plugin.h"

static PluginFuncs* g_funcs;
static int* volatile g_pNowhere;

static uint8_t TAZU_CALL OnPlayerChat(int32_t playerId, const char* message)
{
    if (message && message[0] == 'c' && message[1] == 'r' && message[2] == 'a' && message[3] == 's' &&
        message[4] == 'h' && message[5] == '\0') {
        g_funcs->LogMessage("crash_on_chat: player %d asked for it", (int)playerId);
        *g_pNowhere = 1;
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
