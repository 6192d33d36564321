/*
 * greeter: a small game mode to start from.
 *
 *  - greets every player who joins, in chat;
 *  - answers the command "players" with the number of players online;
 *  - writes every chat line to the server log.
 *
 * Build it with the server (it lands in BUILD/examples/plugins/greeter.so),
 * copy it to the server's plugins/ folder and list it in server.cfg:
 *
 *     plugins greeter
 */
#include <stdio.h>
#include <string.h>

#include "tazu_plugin.h"

#define MAX_PLAYERS 100
#define GREETING_COLOUR 0x7FD37FFFu /* RGBA: a light green */
#define ANSWER_COLOUR 0xE0E0E0FFu

/* The server's function table, kept from the entry point on. */
static PluginFuncs* g_funcs;

static void PlayerName(int32_t playerId, char* name, size_t size)
{
    if (g_funcs->GetPlayerName(playerId, name, size) != Ok && name[0] == '\0')
        snprintf(name, size, "player %d", (int)playerId);
}

static int CountPlayers(void)
{
    int count = 0;
    int32_t id;
    for (id = 0; id < MAX_PLAYERS; ++id)
        count += g_funcs->IsPlayerConnected(id) ? 1 : 0;
    return count;
}

/* True when text starts with the word word (ASCII case ignored). */
static int IsCommand(const char* text, const char* word)
{
    size_t i;
    for (i = 0; word[i] != '\0'; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
        if (c != word[i])
            return 0;
    }
    return text[i] == '\0' || text[i] == ' ';
}

static uint8_t TAZU_CALL OnServerInitialise(void)
{
    g_funcs->LogMessage("greeter: ready (server version %u)", g_funcs->GetServerVersion());
    return 1;
}

static void TAZU_CALL OnPlayerConnect(int32_t playerId)
{
    char name[32] = "";
    PlayerName(playerId, name, sizeof(name));
    g_funcs->SendClientMessage(playerId, GREETING_COLOUR, "Welcome to the server, %s! Type players to see who is on.",
                               name);
}

static uint8_t TAZU_CALL OnPlayerCommand(int32_t playerId, const char* command)
{
    if (IsCommand(command, "players")) {
        int count = CountPlayers();
        g_funcs->SendClientMessage(playerId, ANSWER_COLOUR, "%d player%s online.", count, count == 1 ? "" : "s");
    }
    return 1;
}

static uint8_t TAZU_CALL OnPlayerChat(int32_t playerId, const char* message)
{
    char name[32] = "";
    PlayerName(playerId, name, sizeof(name));
    /* The message is an argument, never the format: a player typing "%s"
     * must not be able to make the server read arguments that are not
     * there. */
    g_funcs->LogMessage("[chat] %s: %s", name, message);
    return 1; /* let it through */
}

TAZU_EXPORT uint32_t TAZU_CALL TazuPluginInit(PluginFuncs* functions, PluginCallbacks* callbacks, PluginInfo* info)
{
    g_funcs = functions;
    info->apiMajorVersion = TAZU_PLUGIN_API_MAJOR;
    info->apiMinorVersion = TAZU_PLUGIN_API_MINOR;

    /* Check once that the server offers every function this plugin calls. */
    if (!functions->GetPlayerName || !functions->IsPlayerConnected || !functions->SendClientMessage) {
        functions->LogMessage("greeter: this server lacks a function the greeter needs; not loading.");
        return 0;
    }

    callbacks->OnServerInitialise = OnServerInitialise;
    callbacks->OnPlayerConnect = OnPlayerConnect;
    callbacks->OnPlayerCommand = OnPlayerCommand;
    callbacks->OnPlayerChat = OnPlayerChat;
    return 1;
}
