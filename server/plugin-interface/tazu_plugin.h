/*
 * tazu_plugin.h - the binary interface between the Tazu server and its
 * plugins. This one header is all a plugin needs; it is plain C (C99 or
 * later, or C++) and depends only on <stdint.h> and <stddef.h>.
 *
 * A plugin is a shared library in the server's "plugins/" folder, listed by
 * name (without ".so") on the "plugins" line of the server configuration.
 * It exports one function:
 *
 *     TAZU_EXPORT uint32_t TAZU_CALL TazuPluginInit(PluginFuncs* functions,
 *                                                   PluginCallbacks* callbacks,
 *                                                   PluginInfo* info)
 *     {
 *         info->apiMajorVersion = TAZU_PLUGIN_API_MAJOR;
 *         info->apiMinorVersion = TAZU_PLUGIN_API_MINOR;
 *         callbacks->OnPlayerConnect = MyOnPlayerConnect;
 *         g_funcs = functions;
 *         return 1;
 *     }
 *
 * Return nonzero to accept the load, 0 to refuse it. The three pointers stay
 * valid for the life of the process. The callback record arrives zeroed: set
 * the callbacks you want, a null pointer means "not interested". You may
 * change your own callback pointers later; the server reads them at every
 * event. Set apiMajorVersion/apiMinorVersion to the version this header
 * declares (2.0); any other version is refused.
 *
 * While TazuPluginInit runs the server object does not exist yet: use only
 * GetServerVersion (slot 1), the plugin registry (slots 3 to 7),
 * BroadcastToPlugins, GetTimeMilliseconds, LogMessage and
 * GetLastFunctionError (slots 8 to 11) there. Every other function does
 * nothing then: it sets the last error RequestFailed and returns its failure
 * value (RequestFailed itself for the functions that return their code).
 * Everything is usable from OnServerInitialise on.
 *
 * Shutdown: OnServerShutdown comes first; then the server removes every
 * player, raising OnPlayerDisconnect (and the other leave callbacks) for
 * each. A plugin must not free in OnServerShutdown what those callbacks
 * still use.
 *
 * Threads: every callback runs on the server's main thread, and every
 * function must be called from it (from inside a callback).
 *
 * Layout: fixed records of 32-bit fields, tables of function pointers and
 * NUL-terminated 8-bit strings. Pointers and sizes (size_t) are as wide as
 * the build (32 or 64 bits); all other fields keep their width. On 32-bit x86
 * every function and callback uses the cdecl convention (TAZU_CALL). The
 * slot order of both tables is the interface and never changes; the static
 * assertions at the end of this file pin every size and slot offset.
 *
 * Conventions of the functions:
 *   - Every function except GetLastFunctionError sets one process-wide last
 *     error, once per call and last (after any callbacks the call raised):
 *     Ok on success or a TazuError code. Read it right after the call you
 *     are interested in.
 *   - Actions return their TazuError code. Getters return the value, or the
 *     failure value named in their comment; tell a failure from a real 0 or
 *     -1 by GetLastFunctionError. Yes/no queries return 0 or 1 (0 on
 *     failure). Out-parameter getters skip null out pointers and, on
 *     failure, write 0 to the others unless their comment says otherwise.
 *   - Text getters take a buffer and its size: a null buffer gives
 *     NullPointer and nothing is written; otherwise at most size - 1
 *     characters are copied and the text is always NUL-terminated; the
 *     result is Ok when it fit, else OutputTruncated (also for size 0, which
 *     writes nothing).
 *   - Text setters store at most the field size - 1 characters and report
 *     InputTooLong when the text was longer (the cut text is still used
 *     unless the comment says otherwise).
 *   - Formatted text (SendClientMessage, SendGameMessage, LogMessage,
 *     BroadcastToPlugins) is printf-style; a result of 8192 characters or
 *     more is cut to 8191, used as cut and reported as InputTooLong. A null
 *     format gives NullPointer and nothing happens.
 *   - Entity ids: players 0 to 99, vehicles 1 to 1000, objects 0 to 2999,
 *     pickups and checkpoints 0 to 1999, plugins 0 to count - 1. An id out of
 *     range or naming nothing gives NotFound. Where a function takes -1 for a
 *     player id it means every player. An entity that is being deleted is
 *     still found; its setters then do nothing.
 *   - "Clamped" arguments are silently limited to the stated range.
 *   - When several checks fail, the code of the first one listed is given.
 *   - Functions that list no NullPointer error do not check their pointers:
 *     pass valid ones.
 *
 * Entities a callback names stay valid for the whole callback, even if the
 * plugin deletes them inside it; later plugins are then not told about an
 * entity that is being deleted, and the event that raised the callback goes
 * no further for it: no later callback of the same event names it and no
 * effect is applied to or by it (a pickup deleted in OnPickupPickAttempt is
 * not taken). Only its deletion is still reported.
 */
#ifndef TAZU_PLUGIN_H
#define TAZU_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

/* The interface version this header describes. */
#define TAZU_PLUGIN_API_MAJOR 2
#define TAZU_PLUGIN_API_MINOR 0

/* The name under which the server looks the entry point up. */
#define TAZU_PLUGIN_ENTRY_NAME "TazuPluginInit"

#if defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
#define TAZU_CALL __attribute__((cdecl))
#elif defined(_M_IX86)
#define TAZU_CALL __cdecl
#else
#define TAZU_CALL
#endif

#ifdef __cplusplus
#define TAZU_EXTERN_C extern "C"
#else
#define TAZU_EXTERN_C
#endif

#if defined(_WIN32)
#define TAZU_EXPORT TAZU_EXTERN_C __declspec(dllexport)
#else
#define TAZU_EXPORT TAZU_EXTERN_C __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Error codes: the last error and the result of every action. The values are
 * part of the interface, and so are the names: they are unprefixed, so a
 * plugin should not declare names of its own that equal them.
 */
typedef enum TazuError {
    Ok = 0,              /* success */
    NotFound = 1,        /* the id names no player, vehicle, pickup, object,
                            checkpoint, plugin, key bind, radio stream or blip */
    OutputTruncated = 2, /* a text result did not fit; the buffer holds it cut */
    InputTooLong = 3,    /* a text argument was longer than its field, or a
                            formatted text reached 8192 characters */
    OutOfRange = 4,      /* a number outside its range, or an invalid kind,
                            option, model, weapon or rule */
    NullPointer = 5,     /* a required pointer was null */
    NoFreeSlot = 6,      /* a create function found its table full */
    NameRejected = 7,    /* a player name that is not valid or is in use */
    RequestFailed = 8    /* the server refused the request */
} TazuError;

/* Describes one plugin; 48 bytes on every build. */
typedef struct PluginInfo {
    uint32_t structSize;      /* 48, set by the server */
    uint32_t pluginId;        /* this plugin's id, set by the server */
    char name[32];            /* the name the plugin was listed under (at most
                                 31 characters); the plugin may overwrite it in
                                 TazuPluginInit; FindPlugin compares with it */
    uint32_t pluginValue;     /* the plugin's own; 0 before TazuPluginInit */
    uint16_t apiMajorVersion; /* set by the plugin: TAZU_PLUGIN_API_MAJOR */
    uint16_t apiMinorVersion; /* set by the plugin: TAZU_PLUGIN_API_MINOR */
} PluginInfo;

/* Filled by GetServerSettings; 144 bytes on every build. */
typedef struct ServerSettings {
    uint32_t structSize;  /* neither read nor written by the server */
    char serverName[128]; /* NUL-terminated */
    uint32_t maxPlayers;
    uint32_t port;
    uint32_t flags;       /* always 0 */
} ServerSettings;

/*
 * The identifier of OnPluginBroadcast when the server hands on an operator
 * console line that is none of its own commands ("TCSC"): the text is the
 * line as typed (at most 255 characters, no control characters), so a plugin
 * can offer console commands of its own, e.g. "lua reload".
 */
#define TAZU_CONSOLE_BROADCAST 0x54435343u

/*
 * The identifier of OnPluginBroadcast with the server's network traffic
 * ("TSTN"), raised once a second of server time when server.cfg has
 * "plugin_net_stats 1" (never otherwise). The text is space-separated
 * name=value fields, totals since the server started, each a decimal
 * unsigned 64-bit number:
 *     bytes_in=N bytes_out=N messages_in=N messages_out=N
 * Messages and bytes are those handed to and taken from the network
 * library (its own framing, acknowledgements and file transfers are not
 * included); a message to several players counts once for each. The totals
 * only grow, so a rate is the difference of two broadcasts and a missed one
 * loses nothing. Later versions may add fields: skip names you do not know.
 */
#define TAZU_NET_STATS_BROADCAST 0x5453544Eu

/*
 * The callbacks, in slot order: X(slot, result, name, parameters). A uint8_t
 * result is a yes/no answer (nonzero yes). Every plugin that set a callback
 * is called, in load order, also after another plugin answered 0 (except for
 * OnServerInitialise): the event goes ahead only if no plugin answered 0. Strings are owned by the server
 * and valid only during the call. No player is -1.
 */
#define TAZU_CALLBACKS(X) \
    /* 0: Once, when the server is complete and before the main loop; every function is \
       usable from here on. Return 0 to refuse: later plugins are not asked and the \
       server exits with status 1. */ \
    X(0, uint8_t, OnServerInitialise, (void)) \
    /* 1: Once, after the main loop has ended and before the server is taken down; \
       OnPlayerDisconnect follows for every player still on, so keep what it needs. */ \
    X(1, void, OnServerShutdown, (void)) \
    /* 2: At the end of every main-loop pass, with the seconds since the previous pass. */ \
    X(2, void, OnServerFrame, (float elapsedSeconds)) \
    /* 3: When any plugin calls BroadcastToPlugins; every plugin gets it, the sender \
       included. The server itself raises it with TAZU_CONSOLE_BROADCAST and the whole \
       line for an operator console line that is none of its own commands, and with \
       TAZU_NET_STATS_BROADCAST once a second when plugin_net_stats is 1. */ \
    X(3, void, OnPluginBroadcast, (uint32_t identifier, const char* text)) \
    /* 4: A client asks to join under name, a writable buffer of nameBufferSize (24) \
       bytes: the player joins under the name it holds afterwards. password is what the \
       client sent, address its IPv4 address as "a.b.c.d". Return 0 to refuse. */ \
    X(4, uint8_t, OnConnectionRequest, (char* name, size_t nameBufferSize, const char* password, const char* address)) \
    /* 5: The player's client sent script data (at most 4095 bytes). */ \
    X(5, void, OnClientData, (int32_t playerId, const uint8_t* data, size_t length)) \
    /* 6: A player has joined and holds its slot. */ \
    X(6, void, OnPlayerConnect, (int32_t playerId)) \
    /* 7: A player is leaving (it is already being removed); reason is the disconnect \
       reason. */ \
    X(7, void, OnPlayerDisconnect, (int32_t playerId, int32_t reason)) \
    /* 8: The player looks at another class: the class index when class selection is on, \
       else the requested offset. The answer is not used. */ \
    X(8, uint8_t, OnPlayerRequestClass, (int32_t playerId, int32_t classIndex)) \
    /* 9: The player asks to spawn. Return 0 to refuse. */ \
    X(9, uint8_t, OnPlayerRequestSpawn, (int32_t playerId)) \
    /* 10: The player has spawned. */ \
    X(10, void, OnPlayerSpawn, (int32_t playerId)) \
    /* 11: The player died; killerId is -1 when no connected player killed it; reason is \
       the weapon or cause, bodyPart the body part hit. */ \
    X(11, void, OnPlayerDeath, (int32_t playerId, int32_t killerId, int32_t reason, int32_t bodyPart)) \
    /* 12: A synchronisation update was applied: 0 on foot, 1 aiming, 2 driver, 3 \
       passenger. */ \
    X(12, void, OnPlayerUpdate, (int32_t playerId, int32_t updateType)) \
    /* 13: The player asks to enter a vehicle (slotIndex 0 driver, n + 1 passenger seat \
       n). Return 0 to refuse. */ \
    X(13, uint8_t, OnPlayerRequestEnterVehicle, (int32_t playerId, int32_t vehicleId, int32_t slotIndex)) \
    /* 14: The player has been placed in the vehicle. */ \
    X(14, void, OnPlayerEnterVehicle, (int32_t playerId, int32_t vehicleId, int32_t slotIndex)) \
    /* 15: The player has been taken out of the vehicle. */ \
    X(15, void, OnPlayerExitVehicle, (int32_t playerId, int32_t vehicleId)) \
    /* 16: The player's name was changed (SetPlayerName). */ \
    X(16, void, OnPlayerNameChange, (int32_t playerId, const char* oldName, const char* newName)) \
    /* 17: The server set the player's state (also to the value it had). */ \
    X(17, void, OnPlayerStateChange, (int32_t playerId, int32_t oldState, int32_t newState)) \
    /* 18: The player's action code changed. */ \
    X(18, void, OnPlayerActionChange, (int32_t playerId, int32_t oldAction, int32_t newAction)) \
    /* 19: The player caught fire (1) or stopped burning (0). */ \
    X(19, void, OnPlayerBurningChange, (int32_t playerId, uint8_t isBurning)) \
    /* 20: The player crouched (1) or stood up (0). */ \
    X(20, void, OnPlayerCrouchChange, (int32_t playerId, uint8_t isCrouching)) \
    /* 21: The player's 16-bit key word changed. */ \
    X(21, void, OnPlayerKeysChange, (int32_t playerId, uint32_t oldKeys, uint32_t newKeys)) \
    /* 22: The player started typing. */ \
    X(22, void, OnPlayerBeginTyping, (int32_t playerId)) \
    /* 23: The player stopped typing. */ \
    X(23, void, OnPlayerEndTyping, (int32_t playerId)) \
    /* 24: 1 when nothing came from the player for more than 4 seconds, 0 at its next \
       update. */ \
    X(24, void, OnPlayerAwayChange, (int32_t playerId, uint8_t isAway)) \
    /* 25: The player sent a chat line (at most 511 characters). Return 0 to suppress it. */ \
    X(25, uint8_t, OnPlayerChat, (int32_t playerId, const char* message)) \
    /* 26: The player sent a command line (at most 511 characters); the server does \
       nothing else with it. The text is exactly what the client sent: the server \
       neither adds nor strips a leading '/', so a plugin that accepts both forms \
       skips one itself. The answer is not used. */ \
    X(26, uint8_t, OnPlayerCommand, (int32_t playerId, const char* command)) \
    /* 27: The player sends a private message to a connected player. Return 0 to suppress \
       it. */ \
    X(27, uint8_t, OnPlayerPrivateMessage, (int32_t playerId, int32_t targetPlayerId, const char* message)) \
    /* 28: The player pressed a registered key bind. */ \
    X(28, void, OnPlayerKeyBindDown, (int32_t playerId, int32_t bindId)) \
    /* 29: The player released a key bind registered with its release flag. */ \
    X(29, void, OnPlayerKeyBindUp, (int32_t playerId, int32_t bindId)) \
    /* 30: The player's spectate target changed (-1: nobody). */ \
    X(30, void, OnPlayerSpectate, (int32_t playerId, int32_t targetPlayerId)) \
    /* 31: The player's client sent a free text (at most 15000 bytes). */ \
    X(31, void, OnPlayerClientText, (int32_t playerId, const char* text)) \
    /* 32: 0 a driver update was applied, 1 an update arrived while nobody drove it, 2 \
       position, 4 health, 5 colours, 6 rotation set by a plugin. */ \
    X(32, void, OnVehicleUpdate, (int32_t vehicleId, int32_t updateType)) \
    /* 33: The vehicle blew up. */ \
    X(33, void, OnVehicleExplode, (int32_t vehicleId)) \
    /* 34: The vehicle respawned (in its next update after the respawn). */ \
    X(34, void, OnVehicleRespawn, (int32_t vehicleId)) \
    /* 35: The player reports having shot the object. */ \
    X(35, void, OnObjectShot, (int32_t objectId, int32_t playerId, int32_t weaponId)) \
    /* 36: The player reports having touched the object. */ \
    X(36, void, OnObjectTouched, (int32_t objectId, int32_t playerId)) \
    /* 37: A player in range claims the pickup. Return 0 to refuse. */ \
    X(37, uint8_t, OnPickupPickAttempt, (int32_t pickupId, int32_t playerId)) \
    /* 38: The pickup was taken and its effect applied. */ \
    X(38, void, OnPickupPicked, (int32_t pickupId, int32_t playerId)) \
    /* 39: Reserved: never raised by this server version. */ \
    X(39, void, OnPickupRespawn, (int32_t pickupId)) \
    /* 40: The player entered the checkpoint or sphere. */ \
    X(40, void, OnCheckpointEntered, (int32_t checkpointId, int32_t playerId)) \
    /* 41: The player left the checkpoint or sphere. */ \
    X(41, void, OnCheckpointExited, (int32_t checkpointId, int32_t playerId)) \
    /* 42: An entity was created (0) or destroyed (1): kind 1 vehicle, 2 object, 3 \
       pickup, 4 radio stream (id is the stream id minus 11), 7 coordinate blip, 8 \
       checkpoint or sphere. A plugin that deletes the entity inside its creation \
       callback ends that callback: later plugins hear of its deletion only. */ \
    X(42, void, OnEntityCreatedOrDeleted, (int32_t entityKind, int32_t entityId, uint8_t isDeleted)) \
    /* 43: Every 30 seconds: microseconds the main loop spent per category since the last \
       report (entryCount 8). */ \
    X(43, void, OnPerformanceReport, (size_t entryCount, const char** descriptions, const uint64_t* microseconds))

/*
 * The server functions, in slot order: X(slot, result, name, parameters).
 * Each comment says what the function does, its failure value (for getters)
 * and its error codes in the order they are checked.
 */
#define TAZU_FUNCS(X) \
    /* ---- Registry, clock, log and messages ---- */ \
    /* 1: The server's version number, 67000 (joining clients are compared with it). */ \
    X(1, uint32_t, GetServerVersion, (void)) \
    /* 2: Fills settings with the server name, the maximum number of players and the \
       port; flags is 0 and structSize is left as the caller set it. Errors: NullPointer. */ \
    X(2, int32_t, GetServerSettings, (ServerSettings* settings)) \
    /* 3: Stores a pointer and size as plugin pluginId's exports, for other plugins to \
       find with GetPluginExports; any plugin may set any plugin's exports. Errors: \
       NotFound (id not 0 to count - 1). */ \
    X(3, int32_t, SetPluginExports, (int32_t pluginId, const void* exports, size_t exportsSize)) \
    /* 4: The number of loaded plugins (ids are 0 to count - 1); counts the caller \
       already during its TazuPluginInit. */ \
    X(4, int32_t, GetPluginCount, (void)) \
    /* 5: Copies the first min(info->structSize, 48) bytes of plugin pluginId's \
       PluginInfo into info (set structSize first; the copy overwrites it with 48). \
       Errors: NullPointer, NotFound. */ \
    X(5, int32_t, GetPluginInfo, (int32_t pluginId, PluginInfo* info)) \
    /* 6: The lowest plugin id whose PluginInfo name equals name (at most 32 characters \
       compared, ASCII case ignored), or -1. Last error Ok (NullPointer for a null name). */ \
    X(6, int32_t, FindPlugin, (const char* name)) \
    /* 7: Plugin pluginId's export pointer, its size written to *exportsSize (0 on \
       failure) unless exportsSize is null. Failure value: null. Errors: NotFound. */ \
    X(7, const void*, GetPluginExports, (int32_t pluginId, size_t* exportsSize)) \
    /* 8: Formats the text and raises OnPluginBroadcast(identifier, text) on every \
       plugin, the caller included, in load order. Errors: NullPointer, InputTooLong. */ \
    X(8, int32_t, BroadcastToPlugins, (uint32_t identifier, const char* format, ...)) \
    /* 9: Milliseconds of a monotonic clock; only differences are meaningful. */ \
    X(9, uint64_t, GetTimeMilliseconds, (void)) \
    /* 10: Formats the text and writes it to the console and the log (which keep at most \
       511 characters of a line); the result is never read as a format again. Errors: \
       NullPointer, InputTooLong. */ \
    X(10, int32_t, LogMessage, (const char* format, ...)) \
    /* 11: The code the last other function call left; reading it changes nothing. */ \
    X(11, int32_t, GetLastFunctionError, (void)) \
    /* 12: Sends length bytes of script data to the player, or to every player for -1. \
       Errors: NullPointer (data, checked first), NotFound (a player id other than -1 \
       that names no player), OutOfRange (a length that does not fit in 32 bits). */ \
    X(12, int32_t, SendClientData, (int32_t playerId, const void* data, size_t length)) \
    /* 13: Formats the text and sends it as a chat line in colour (RGBA, red in the top \
       byte) to the player, or to every player for -1; a cut text is still sent. Errors: \
       NullPointer, NotFound, InputTooLong. */ \
    X(13, int32_t, SendClientMessage, (int32_t playerId, uint32_t colour, const char* format, ...)) \
    /* 14: As SendClientMessage, as an on-screen game message of the given type. Errors: \
       NullPointer, NotFound, InputTooLong. */ \
    X(14, int32_t, SendGameMessage, (int32_t playerId, int32_t type, const char* format, ...)) \
    /* ---- Server settings and options ---- */ \
    /* 15: Sets the server name (the command line's name suffix is appended) and sends it \
       to every player. Errors: NullPointer, InputTooLong (128 characters or more; the \
       first 127 are used). */ \
    X(15, int32_t, SetServerName, (const char* name)) \
    /* 16: Copies the server name. Errors: NullPointer, OutputTruncated. */ \
    X(16, int32_t, GetServerName, (char* buffer, size_t bufferSize)) \
    /* 17: Sets the maximum number of players: 0 becomes 1, a value above the server's \
       cap becomes the cap. Errors: OutOfRange (above 100 read as unsigned, so every \
       negative value too; 100 is then applied). */ \
    X(17, int32_t, SetMaxPlayers, (int32_t maxPlayers)) \
    /* 18: The maximum number of players. Failure value: 0. */ \
    X(18, int32_t, GetMaxPlayers, (void)) \
    /* 19: Sets the join password. Errors: NullPointer, InputTooLong (64 characters or \
       more; the first 63 are used). */ \
    X(19, int32_t, SetServerPassword, (const char* password)) \
    /* 20: Copies the join password. Errors: NullPointer, OutputTruncated. */ \
    X(20, int32_t, GetServerPassword, (char* buffer, size_t bufferSize)) \
    /* 21: Sets the game mode text that server browsers show; nothing is sent to players. \
       Errors: NullPointer, InputTooLong (64 characters or more; the first 63 are used). */ \
    X(21, int32_t, SetGameModeText, (const char* text)) \
    /* 22: Copies the game mode text. Errors: NullPointer, OutputTruncated. */ \
    X(22, int32_t, GetGameModeText, (char* buffer, size_t bufferSize)) \
    /* 23: Asks the server to stop: the main loop ends after the current pass and the \
       normal shutdown follows. Always Ok. */ \
    X(23, int32_t, StopServer, (void)) \
    /* 24: Sets server option 0 to 21: 0 to 14 and 19 to 21 are world flags sent to every \
       player when they change; 15 join and leave announcements, 16 death announcements, \
       17 initial value of player option bit 0x0100, 18 class selection. Errors: \
       OutOfRange (option not 0 to 21). */ \
    X(24, int32_t, SetServerOption, (int32_t option, uint8_t enabled)) \
    /* 25: The option's current value. Errors: OutOfRange (option not 0 to 21). */ \
    X(25, uint8_t, GetServerOption, (int32_t option)) \
    /* ---- World settings ---- */ \
    /* 26: Stores the world bounds (defaults 1550, -2350, 1950, -1950); players receive \
       them when they join, players already connected do not. Always Ok. */ \
    X(26, int32_t, SetWorldBounds, (float maxX, float minX, float maxY, float minY)) \
    /* 27: The four stored world bounds. Always Ok. */ \
    X(27, int32_t, GetWorldBounds, (float* maxX, float* minX, float* maxY, float* minY)) \
    /* 28: Stores seven client effect values and sends them to every player (defaults \
       4096, 2048, 2.0, 3.0, 0xC8C8C8, 4000, 2000). Always Ok. */ \
    X(28, int32_t, SetClientEffectSettings, (int32_t value1, int32_t value2, float value3, float value4, uint32_t value5, int32_t value6, int32_t value7)) \
    /* 29: The seven client effect values. Always Ok. */ \
    X(29, int32_t, GetClientEffectSettings, (int32_t* value1, int32_t* value2, float* value3, float* value4, uint32_t* value5, int32_t* value6, int32_t* value7)) \
    /* 30: Sets the game clock's rate in real milliseconds per game minute, clamped to \
       0..65535; the clock counts on from now and every player gets the time. Always Ok. */ \
    X(30, int32_t, SetTimeRate, (int32_t millisecondsPerMinute)) \
    /* 31: The game clock's rate. Failure value: 0. */ \
    X(31, int32_t, GetTimeRate, (void)) \
    /* 32: Sets the game hour, clamped to 0..255, and sends the time to every player. \
       Always Ok. */ \
    X(32, int32_t, SetHour, (int32_t hour)) \
    /* 33: The game hour. Failure value: 0. */ \
    X(33, int32_t, GetHour, (void)) \
    /* 34: Sets the game minute, clamped to 0..255, and sends the time to every player. \
       Always Ok. */ \
    X(34, int32_t, SetMinute, (int32_t minute)) \
    /* 35: The game minute. Failure value: 0. */ \
    X(35, int32_t, GetMinute, (void)) \
    /* 36: Sets the weather, clamped to 0..255, and sends it to every player. Always Ok. */ \
    X(36, int32_t, SetWeather, (int32_t weather)) \
    /* 37: The weather. Failure value: 0. */ \
    X(37, int32_t, GetWeather, (void)) \
    /* 38: Sets the gravity and sends the world settings to every player. Always Ok. */ \
    X(38, int32_t, SetGravity, (float gravity)) \
    /* 39: The gravity. */ \
    X(39, float, GetGravity, (void)) \
    /* 40: Sets the game speed and sends the world settings to every player. Always Ok. */ \
    X(40, int32_t, SetGameSpeed, (float speed)) \
    /* 41: The game speed. */ \
    X(41, float, GetGameSpeed, (void)) \
    /* 42: Sets the water level and sends the world settings to every player. Always Ok. */ \
    X(42, int32_t, SetWaterLevel, (float level)) \
    /* 43: The water level. */ \
    X(43, float, GetWaterLevel, (void)) \
    /* 44: Sets the maximum flight height and sends the world settings to every player. \
       Always Ok. */ \
    X(44, int32_t, SetMaxHeight, (float height)) \
    /* 45: The maximum flight height. */ \
    X(45, float, GetMaxHeight, (void)) \
    /* 46: Clamps value to 0..65535, stores its low 8 bits as the world byte and sends \
       the world settings to every player (300 stores 44). Always Ok. */ \
    X(46, int32_t, SetWorldByte, (int32_t value)) \
    /* 47: The world byte. Failure value: 0. */ \
    X(47, int32_t, GetWorldByte, (void)) \
    /* 48: Sets the height above which unused vehicles are respawned; nothing is sent. \
       Always Ok. */ \
    X(48, int32_t, SetVehicleRespawnHeight, (float height)) \
    /* 49: The vehicle respawn height (default 200.0). */ \
    X(49, float, GetVehicleRespawnHeight, (void)) \
    /* ---- Explosions and sounds ---- */ \
    /* 50: An explosion of type 0 to 11 at (x, y, z) for the players near it (cells \
       within about 150 units) who see the world; responsiblePlayerId -1 for none. \
       Errors: OutOfRange (type above 11, checked first), NotFound (a player id other \
       than -1 that names no player). */ \
    X(50, int32_t, CreateExplosion, (int32_t world, int32_t type, float x, float y, float z, int32_t responsiblePlayerId, uint8_t flag)) \
    /* 51: Plays sound soundId at (x, y, z) for the players near it (about 200 units) who \
       see the world, or for every player who sees the world when a coordinate is NaN. \
       Errors: OutOfRange (soundId above 9941 and outside 50000 to 99999). */ \
    X(51, int32_t, PlaySound, (int32_t world, int32_t soundId, float x, float y, float z)) \
    /* ---- World key list ---- */ \
    /* 52: Adds the key of four values (each cut to 16 bits) to the world key list; a new \
       key is sent to every player. Always Ok. */ \
    X(52, int32_t, AddWorldKey, (int32_t a, int32_t b, int32_t c, int32_t d)) \
    /* 53: Removes the key if present and tells every player. Always Ok. */ \
    X(53, int32_t, RemoveWorldKey, (int32_t a, int32_t b, int32_t c, int32_t d)) \
    /* 54: Removes every world key and tells every player. Always Ok. */ \
    X(54, int32_t, ClearWorldKeys, (void)) \
    /* ---- Weapon data (weapons 0 to 33, fields 1 to 25) ---- */ \
    /* 55: Changes field 1 to 25 of weapon 0 to 33 (stored as an integer for fields 1, 3 \
       to 6, 14 and 22 to 25, else as a float) and tells every player. Errors: OutOfRange \
       (weapon or field). */ \
    X(55, int32_t, SetWeaponDataValue, (int32_t weapon, int32_t field, double value)) \
    /* 56: The changed value of the field, else its default, else 0.0 for an invalid \
       weapon or field. Last error always Ok. */ \
    X(56, double, GetWeaponDataValue, (int32_t weapon, int32_t field)) \
    /* 57: Returns the field to its default and tells every player. Always Ok. */ \
    X(57, int32_t, ResetWeaponDataValue, (int32_t weapon, int32_t field)) \
    /* 58: Whether the field holds a changed value. */ \
    X(58, uint8_t, IsWeaponDataValueModified, (int32_t weapon, int32_t field)) \
    /* 59: Returns every field of the weapon to its default and tells every player. \
       Always Ok. */ \
    X(59, int32_t, ResetWeaponData, (int32_t weapon)) \
    /* 60: Returns every weapon to its defaults and tells every player. Always Ok. */ \
    X(60, int32_t, ResetAllWeaponData, (void)) \
    /* ---- Key binds (ids 0 to 49) ---- */ \
    /* 61: The lowest key bind id whose three keys are all 0, or -1. Failure value: -1. \
       Last error always Ok. */ \
    X(61, int32_t, FindFreeKeyBind, (void)) \
    /* 62: Key bind bindId's release flag and three keys (an unused bind yields zeros). \
       Errors: NotFound (id not 0 to 49; the outputs are left untouched). */ \
    X(62, int32_t, GetKeyBind, (int32_t bindId, uint8_t* onRelease, int32_t* key1, int32_t* key2, int32_t* key3)) \
    /* 63: Sets key bind bindId; changed binds are sent to every player once per main- \
       loop pass, just before OnServerFrame. Errors: OutOfRange (id not 0 to 49). */ \
    X(63, int32_t, SetKeyBind, (int32_t bindId, uint8_t onRelease, int32_t key1, int32_t key2, int32_t key3)) \
    /* 64: Clears key bind bindId (keys 0, release flag clear), sent as SetKeyBind. \
       Errors: NotFound (id not 0 to 49). */ \
    X(64, int32_t, RemoveKeyBind, (int32_t bindId)) \
    /* 65: Clears all 50 key binds and tells every player at once. Always Ok. */ \
    X(65, int32_t, RemoveAllKeyBinds, (void)) \
    /* ---- Coordinate blips (ids 0 to 99) ---- */ \
    /* 66: Creates coordinate blip blipId (0 to 99; -1 takes the lowest unused id; a blip \
       already there is destroyed first) for every player who sees its world; scale and \
       sprite travel as 8 bits. Returns the id. Failure value: -1. Errors: NoFreeSlot \
       (none unused, or blipId outside -1 and 0 to 99). */ \
    X(66, int32_t, CreateCoordBlip, (int32_t blipId, int32_t world, float x, float y, float z, int32_t scale, uint32_t colour, int32_t sprite)) \
    /* 67: Destroys the blip for every player; raises OnEntityCreatedOrDeleted (kind 7, \
       deleted). Errors: NotFound (id not 0 to 99 or unused). */ \
    X(67, int32_t, DestroyCoordBlip, (int32_t blipId)) \
    /* 68: The blip's stored values. Errors: NotFound (id not 0 to 99 or unused; the \
       outputs are left untouched). */ \
    X(68, int32_t, GetCoordBlip, (int32_t blipId, int32_t* world, float* x, float* y, float* z, int32_t* scale, uint32_t* colour, int32_t* sprite)) \
    /* ---- Radio streams (ids 11 to 30) ---- */ \
    /* 69: Adds or replaces radio stream streamId (11 to 30): name cut to 23 characters, \
       url kept whole; every player is told; raises OnEntityCreatedOrDeleted (kind 4, id \
       streamId - 11). Errors: OutOfRange (streamId, checked first), NullPointer (name or \
       url). */ \
    X(69, int32_t, AddRadioStream, (int32_t streamId, const char* name, const char* url, uint8_t flag)) \
    /* 70: Removes the radio stream and tells every player; raises \
       OnEntityCreatedOrDeleted (kind 4, id streamId - 11, deleted). Errors: NotFound (id \
       not 11 to 30, or no such stream). */ \
    X(70, int32_t, RemoveRadioStream, (int32_t streamId)) \
    /* ---- Player classes and class selection ---- */ \
    /* 71: Appends a player class (the three ammunition values clamped to 0..65535) and \
       returns its index. Failure value: -1. Errors: OutOfRange (team, skin or a weapon \
       not below 256), NoFreeSlot (50 classes exist). */ \
    X(71, int32_t, AddPlayerClass, (int32_t team, uint32_t colour, int32_t skin, float x, float y, float z, float angle, int32_t weapon1, int32_t ammo1, int32_t weapon2, int32_t ammo2, int32_t weapon3, int32_t ammo3)) \
    /* 72: Where players stand during class selection (sanitised). Always Ok. */ \
    X(72, int32_t, SetClassSelectionPlayerPosition, (float x, float y, float z)) \
    /* 73: Where the class-selection camera stands (sanitised). Always Ok. */ \
    X(73, int32_t, SetClassSelectionCameraPosition, (float x, float y, float z)) \
    /* 74: The point the class-selection camera looks at (sanitised). Always Ok. */ \
    X(74, int32_t, SetClassSelectionCameraLookAt, (float x, float y, float z)) \
    /* ---- Players: administration, addresses and bans ---- */ \
    /* 75: Whether the player is logged in as administrator. Errors: NotFound. */ \
    X(75, uint8_t, IsPlayerAdmin, (int32_t playerId)) \
    /* 76: Sets or clears the player's administrator flag; nothing is sent. Errors: \
       NotFound. */ \
    X(76, int32_t, SetPlayerAdmin, (int32_t playerId, uint8_t isAdmin)) \
    /* 77: Copies the player's IPv4 address as "a.b.c.d"; a non-empty buffer is cleared \
       before the id is checked. Errors: NullPointer, NotFound, OutputTruncated. */ \
    X(77, int32_t, GetPlayerIP, (int32_t playerId, char* buffer, size_t bufferSize)) \
    /* 78: Copies the player's first client identifier; buffer cleared first as in \
       GetPlayerIP. Errors: NullPointer, NotFound, OutputTruncated. */ \
    X(78, int32_t, GetPlayerUniqueId, (int32_t playerId, char* buffer, size_t bufferSize)) \
    /* 79: Copies the player's second client identifier; buffer cleared first as in \
       GetPlayerIP. Errors: NullPointer, NotFound, OutputTruncated. */ \
    X(79, int32_t, GetPlayerUniqueId2, (int32_t playerId, char* buffer, size_t bufferSize)) \
    /* 80: Kicks the player: the client is told, the player leaves with reason 2 \
       (OnPlayerDisconnect) and the connection is closed. Errors: NotFound. */ \
    X(80, int32_t, KickPlayer, (int32_t playerId)) \
    /* 81: Adds the player's address to the ban list, then kicks it as KickPlayer (the \
       client is told it is banned). The ban covers the address: every other player \
       connected from it is removed the same way. Errors: NotFound. */ \
    X(81, int32_t, BanPlayer, (int32_t playerId)) \
    /* 82: Bans an address: the network refuses it and it is appended to the ban file. \
       The address is a dotted IPv4 address; "*" may stand for a whole byte and then \
       for every byte after it ("1.2.*.*"). A ban covers the address: every player \
       connected from it is kicked. Errors: NullPointer, InputTooLong (more than 15 \
       characters), OutOfRange (anything else that is no such address); nothing is \
       banned or written then. */ \
    X(82, int32_t, AddAddressBan, (const char* address)) \
    /* 83: Lifts a ban: the network accepts the address again and the ban file is \
       rewritten without it; 1 when the file held the address. Errors: NullPointer. */ \
    X(83, uint8_t, RemoveAddressBan, (const char* address)) \
    /* 84: Whether the address is banned. Errors: NullPointer. */ \
    X(84, uint8_t, IsAddressBanned, (const char* address)) \
    /* 85: The lowest player id whose name equals name exactly (case-sensitive), or -1. \
       Failure value: -1. Last error Ok (NullPointer for a null name). */ \
    X(85, int32_t, FindPlayerByName, (const char* name)) \
    /* ---- Players: lookup, name and state ---- */ \
    /* 86: 1 when the id names a connected player; never reports an error. */ \
    X(86, uint8_t, IsPlayerConnected, (int32_t playerId)) \
    /* 87: Whether player playerId is streamed in for player viewerId. Errors: NotFound \
       (either id). */ \
    X(87, uint8_t, IsPlayerStreamedForPlayer, (int32_t playerId, int32_t viewerId)) \
    /* 88: The player's 32-bit key (slot and reuse count) as clients know it. Failure \
       value: 0. Errors: NotFound. */ \
    X(88, uint32_t, GetPlayerKey, (int32_t playerId)) \
    /* 89: Copies the player's name. Errors: NullPointer, NotFound, OutputTruncated. */ \
    X(89, int32_t, GetPlayerName, (int32_t playerId, char* buffer, size_t bufferSize)) \
    /* 90: Renames the player (validated like a joining name); every player is told and \
       OnPlayerNameChange follows. Errors: NullPointer, NotFound, InputTooLong (24 \
       characters or more; nothing is changed), NameRejected (not a valid name, or in use \
       in any letter case). */ \
    X(90, int32_t, SetPlayerName, (int32_t playerId, const char* name)) \
    /* ---- Players: options and worlds ---- */ \
    /* 91: The player's state. Failure value: 0. Errors: NotFound. */ \
    X(91, int32_t, GetPlayerState, (int32_t playerId)) \
    /* 92: Sets or clears player option 0 to 9; a change is sent to the player. Errors: \
       NotFound, OutOfRange (option not 0 to 9). */ \
    X(92, int32_t, SetPlayerOption, (int32_t playerId, int32_t option, uint8_t enabled)) \
    /* 93: The player option's value. Errors: NotFound, OutOfRange (option not 0 to 9). */ \
    X(93, uint8_t, GetPlayerOption, (int32_t playerId, int32_t option)) \
    /* 94: Moves the player to another world (0 or below becomes 1); blips and streaming \
       follow. Errors: NotFound. */ \
    X(94, int32_t, SetPlayerWorld, (int32_t playerId, int32_t world)) \
    /* 95: The player's world. Failure value: 0. Errors: NotFound. */ \
    X(95, int32_t, GetPlayerWorld, (int32_t playerId)) \
    /* 96: Sets the player's secondary world (0 means none); blips and streaming follow. \
       Errors: NotFound. */ \
    X(96, int32_t, SetPlayerSecondaryWorld, (int32_t playerId, int32_t world)) \
    /* 97: The player's secondary world. Failure value: 0. Errors: NotFound. */ \
    X(97, int32_t, GetPlayerSecondaryWorld, (int32_t playerId)) \
    /* 98: The player's private world, 10000 plus the player id. Failure value: 0. \
       Errors: NotFound. */ \
    X(98, int32_t, GetPlayerPrivateWorld, (int32_t playerId)) \
    /* 99: Whether the player sees entities of that world. Errors: NotFound. */ \
    X(99, uint8_t, IsPlayerWorldVisible, (int32_t playerId, int32_t world)) \
    /* ---- Players: class, team, skin, colour and spawning ---- */ \
    /* 100: The player's class index. Failure value: 0. Errors: NotFound. */ \
    X(100, int32_t, GetPlayerClassIndex, (int32_t playerId)) \
    /* 101: Sets the player's team (below 256) and tells the player and those who see it. \
       Errors: OutOfRange (checked before the id), NotFound. */ \
    X(101, int32_t, SetPlayerTeam, (int32_t playerId, int32_t team)) \
    /* 102: The player's team. Failure value: 0. Errors: NotFound. */ \
    X(102, int32_t, GetPlayerTeam, (int32_t playerId)) \
    /* 103: Sets the player's skin (below 256) and tells the player and those who see it. \
       Errors: OutOfRange (checked before the id), NotFound. */ \
    X(103, int32_t, SetPlayerSkin, (int32_t playerId, int32_t skin)) \
    /* 104: The player's skin. Failure value: 0. Errors: NotFound. */ \
    X(104, int32_t, GetPlayerSkin, (int32_t playerId)) \
    /* 105: Sets the player's colour (low 24 bits, RGB) and tells every player. Errors: \
       NotFound. */ \
    X(105, int32_t, SetPlayerColour, (int32_t playerId, uint32_t colour)) \
    /* 106: The player's colour. Failure value: 0. Errors: NotFound. */ \
    X(106, uint32_t, GetPlayerColour, (int32_t playerId)) \
    /* 107: Whether the player is spawned. Errors: NotFound. */ \
    X(107, uint8_t, IsPlayerSpawned, (int32_t playerId)) \
    /* 108: Spawns the player unless it is spawned already or still downloading store \
       files. Errors: NotFound. */ \
    X(108, int32_t, ForcePlayerSpawn, (int32_t playerId)) \
    /* 109: Sends the player back to class selection. Errors: NotFound. */ \
    X(109, int32_t, ForcePlayerClassSelection, (int32_t playerId)) \
    /* 110: ForcePlayerClassSelection for every connected player, in id order. Always Ok. */ \
    X(110, int32_t, ForceAllPlayersClassSelection, (void)) \
    /* ---- Players: money, score, code and ping ---- */ \
    /* 111: Whether the player is typing. Errors: NotFound. */ \
    X(111, uint8_t, IsPlayerTyping, (int32_t playerId)) \
    /* 112: Adds amount to the player's money (32-bit wrap-around) and tells the player. \
       Errors: NotFound. */ \
    X(112, int32_t, GivePlayerMoney, (int32_t playerId, int32_t amount)) \
    /* 113: Sets the player's money and tells the player. Errors: NotFound. */ \
    X(113, int32_t, SetPlayerMoney, (int32_t playerId, int32_t money)) \
    /* 114: The player's money. Failure value: 0. Errors: NotFound. */ \
    X(114, int32_t, GetPlayerMoney, (int32_t playerId)) \
    /* 115: Sets the player's score; nothing is sent (clients read scores from the \
       scoreboard). Errors: NotFound. */ \
    X(115, int32_t, SetPlayerScore, (int32_t playerId, int32_t score)) \
    /* 116: The player's score. Failure value: 0. Errors: NotFound. */ \
    X(116, int32_t, GetPlayerScore, (int32_t playerId)) \
    /* 117: Sets the player's code (low 8 bits) and tells the player. Errors: NotFound. */ \
    X(117, int32_t, SetPlayerCode, (int32_t playerId, int32_t value)) \
    /* 118: The player's code. Failure value: 0. Errors: NotFound. */ \
    X(118, int32_t, GetPlayerCode, (int32_t playerId)) \
    /* 119: The player's most recent ping in milliseconds, -1 when unknown. Failure \
       value: 0. Errors: NotFound. */ \
    X(119, int32_t, GetPlayerLastPing, (int32_t playerId)) \
    /* 120: A 64-bit value the player's client reported, returned unchanged as a double. \
       Failure value: 0.0. Errors: NotFound. */ \
    X(120, double, GetPlayerClientValue, (int32_t playerId)) \
    /* ---- Players: health, movement and appearance ---- */ \
    /* 121: Sets the player's health: truncated to an integer, low 8 bits kept (100.9 \
       gives 100, 300 gives 44, -1 gives 255); tells the player. Errors: NotFound. */ \
    X(121, int32_t, SetPlayerHealth, (int32_t playerId, float health)) \
    /* 122: The player's health. Failure value: 0.0. Errors: NotFound. */ \
    X(122, float, GetPlayerHealth, (int32_t playerId)) \
    /* 123: As SetPlayerHealth for the armour. Errors: NotFound. */ \
    X(123, int32_t, SetPlayerArmour, (int32_t playerId, float armour)) \
    /* 124: The player's armour. Failure value: 0.0. Errors: NotFound. */ \
    X(124, float, GetPlayerArmour, (int32_t playerId)) \
    /* 125: Sets the player's level (low 8 bits) and tells the player. Errors: NotFound. */ \
    X(125, int32_t, SetPlayerLevel, (int32_t playerId, int32_t value)) \
    /* 126: The player's level. Failure value: 0. Errors: NotFound. */ \
    X(126, int32_t, GetPlayerLevel, (int32_t playerId)) \
    /* 127: Moves the player (sanitised), taking it out of any vehicle \
       (OnPlayerExitVehicle) and putting it on foot (OnPlayerStateChange, OnPlayerUpdate \
       with 0). Errors: NotFound. */ \
    X(127, int32_t, SetPlayerPosition, (int32_t playerId, float x, float y, float z)) \
    /* 128: The player's position. Errors: NotFound. */ \
    X(128, int32_t, GetPlayerPosition, (int32_t playerId, float* x, float* y, float* z)) \
    /* 129: Sets the player's velocity and tells the player. Errors: NotFound. */ \
    X(129, int32_t, SetPlayerVelocity, (int32_t playerId, float x, float y, float z)) \
    /* 130: The player's velocity. Errors: NotFound. */ \
    X(130, int32_t, GetPlayerVelocity, (int32_t playerId, float* x, float* y, float* z)) \
    /* 131: Adds (x, y, z) to the player's velocity and tells the player. Errors: \
       NotFound. */ \
    X(131, int32_t, AddPlayerVelocity, (int32_t playerId, float x, float y, float z)) \
    /* 132: Sets the player's heading and tells the player. Errors: NotFound. */ \
    X(132, int32_t, SetPlayerHeading, (int32_t playerId, float heading)) \
    /* 133: The player's heading. Failure value: 0.0. Errors: NotFound. */ \
    X(133, float, GetPlayerHeading, (int32_t playerId)) \
    /* 134: Fades the player's alpha (clamped to 0..255) over fadeTime milliseconds \
       (clamped to 0..50000). Errors: NotFound. */ \
    X(134, int32_t, SetPlayerAlpha, (int32_t playerId, int32_t alpha, int32_t fadeTime)) \
    /* 135: The player's alpha. Failure value: 0. Errors: NotFound. */ \
    X(135, int32_t, GetPlayerAlpha, (int32_t playerId)) \
    /* 136: The direction the player aims in. Errors: NotFound. */ \
    X(136, int32_t, GetPlayerAimDirection, (int32_t playerId, float* x, float* y, float* z)) \
    /* 137: The point the player aims at. Errors: NotFound. */ \
    X(137, int32_t, GetPlayerAimPosition, (int32_t playerId, float* x, float* y, float* z)) \
    /* 138: Whether the player is burning. Errors: NotFound. */ \
    X(138, uint8_t, IsPlayerBurning, (int32_t playerId)) \
    /* 139: Whether the player is crouching. Errors: NotFound. */ \
    X(139, uint8_t, IsPlayerCrouching, (int32_t playerId)) \
    /* 140: The player's action code. Failure value: 0. Errors: NotFound. */ \
    X(140, int32_t, GetPlayerAction, (int32_t playerId)) \
    /* 141: The player's 16-bit key word. Failure value: 0. Errors: NotFound. */ \
    X(141, int32_t, GetPlayerKeys, (int32_t playerId)) \
    /* ---- Players: vehicles ---- */ \
    /* 142: Puts the player into the vehicle: slotIndex 0 is the driver's seat, n + 1 \
       passenger seat n; makeRoom empties an occupied seat first; warp places at once. \
       Errors: NotFound (player or vehicle), OutOfRange (slotIndex above 8), \
       RequestFailed. */ \
    X(142, int32_t, PutPlayerInVehicle, (int32_t playerId, int32_t vehicleId, int32_t slotIndex, uint8_t makeRoom, uint8_t warp)) \
    /* 143: Takes the player out of the vehicle it is in or entering (as \
       SetPlayerPosition at its current position). Errors: NotFound. */ \
    X(143, int32_t, RemovePlayerFromVehicle, (int32_t playerId)) \
    /* 144: The player's vehicle entry state (0 none, 3 seated). Failure value: 0. \
       Errors: NotFound. */ \
    X(144, int32_t, GetPlayerEntryState, (int32_t playerId)) \
    /* 145: The player's seat: 0 driver, n + 1 passenger seat n, -1 outside any vehicle. \
       Failure value: 0. Errors: NotFound. */ \
    X(145, int32_t, GetPlayerVehicleSlot, (int32_t playerId)) \
    /* 146: The vehicle the player is in or entering, 0 for none. Failure value: 0. \
       Errors: NotFound. */ \
    X(146, int32_t, GetPlayerVehicleId, (int32_t playerId)) \
    /* ---- Players: weapons ---- */ \
    /* 147: Gives the player a weapon and arms it: weapons 0 to 34 and 36, or 100 to 249 \
       when that custom weapon is loaded; slots 0 and 1 always hold ammunition 1, other \
       slots add ammo to the same weapon's ammunition. Errors: NotFound, OutOfRange \
       (weapon not valid). */ \
    X(147, int32_t, GivePlayerWeapon, (int32_t playerId, int32_t weapon, int32_t ammo)) \
    /* 148: Puts the weapon with ammo (at most 50000) into its slot and arms it; tells \
       the player. Errors: NotFound, OutOfRange (weapon not valid, as GivePlayerWeapon). */ \
    X(148, int32_t, SetPlayerWeapon, (int32_t playerId, int32_t weapon, int32_t ammo)) \
    /* 149: The weapon in the player's hand. Failure value: 0. Errors: NotFound. */ \
    X(149, int32_t, GetPlayerWeapon, (int32_t playerId)) \
    /* 150: The ammunition of the weapon in hand. Failure value: 0. Errors: NotFound. */ \
    X(150, int32_t, GetPlayerAmmo, (int32_t playerId)) \
    /* 151: Selects weapon slot 0 to 9 and tells the player. Errors: NotFound, OutOfRange \
       (slot not 0 to 9). */ \
    X(151, int32_t, SetPlayerWeaponSlot, (int32_t playerId, int32_t slot)) \
    /* 152: The selected weapon slot. Failure value: 0. Errors: NotFound. */ \
    X(152, int32_t, GetPlayerWeaponSlot, (int32_t playerId)) \
    /* 153: The weapon in weapon slot slot. Failure value: 0. Errors: NotFound, \
       OutOfRange (slot not 0 to 9). */ \
    X(153, int32_t, GetPlayerWeaponAtSlot, (int32_t playerId, int32_t slot)) \
    /* 154: The ammunition in weapon slot slot. Failure value: 0. Errors: NotFound, \
       OutOfRange (slot not 0 to 9). */ \
    X(154, int32_t, GetPlayerAmmoAtSlot, (int32_t playerId, int32_t slot)) \
    /* 155: Removes the weapon if its slot holds it (fists are selected when it was in \
       hand); the player is told in either case. Errors: NotFound. */ \
    X(155, int32_t, RemovePlayerWeapon, (int32_t playerId, int32_t weapon)) \
    /* 156: Removes every weapon of the player and tells the player. Errors: NotFound. */ \
    X(156, int32_t, RemoveAllPlayerWeapons, (int32_t playerId)) \
    /* ---- Players: camera, animation, spectating and redirection ---- */ \
    /* 157: Fixes the player's camera at (x, y, z) (sanitised) looking at (lookX, lookY, \
       lookZ). Errors: NotFound. */ \
    X(157, int32_t, SetPlayerCamera, (int32_t playerId, float x, float y, float z, float lookX, float lookY, float lookZ)) \
    /* 158: Gives the player its own camera back. Errors: NotFound. */ \
    X(158, int32_t, RestorePlayerCamera, (int32_t playerId)) \
    /* 159: Whether the player's camera is fixed by SetPlayerCamera. Errors: NotFound. */ \
    X(159, uint8_t, IsPlayerCameraLocked, (int32_t playerId)) \
    /* 160: Plays an animation on the player for the player and those who see it. Errors: \
       NotFound. */ \
    X(160, int32_t, SetPlayerAnimation, (int32_t playerId, int32_t group, int32_t animation)) \
    /* 161: The vehicle the player stands on, or -1. Failure value: 0. Errors: NotFound. */ \
    X(161, int32_t, GetPlayerStandingVehicle, (int32_t playerId)) \
    /* 162: The object the player stands on, or -1. Failure value: 0. Errors: NotFound. */ \
    X(162, int32_t, GetPlayerStandingObject, (int32_t playerId)) \
    /* 163: Whether the player has sent nothing for more than 4 seconds. Errors: \
       NotFound. */ \
    X(163, uint8_t, IsPlayerAway, (int32_t playerId)) \
    /* 164: The player the player spectates, or -1. Failure value: 0. Errors: NotFound. */ \
    X(164, int32_t, GetPlayerSpectateTarget, (int32_t playerId)) \
    /* 165: Makes the player spectate targetId (-1 for nobody); a target in another world \
       (or the player itself) means nobody; a change raises OnPlayerSpectate and tells \
       the player. Errors: NotFound (the player, or a target other than -1 that names no \
       player). */ \
    X(165, int32_t, SetPlayerSpectateTarget, (int32_t playerId, int32_t targetId)) \
    /* 166: Tells the player's client to connect to another server (address, port, three \
       texts; a null text travels as empty). Errors: NotFound, NullPointer (address). */ \
    X(166, int32_t, SendPlayerToServer, (int32_t playerId, const char* address, int32_t port, const char* text1, const char* text2, const char* text3)) \
    /* ---- Entity existence ---- */ \
    /* 167: Whether an entity exists: kind 1 vehicle, 2 object, 3 pickup, 4 radio stream \
       (entityId is the stream id, 11 to 30), 7 coordinate blip, 8 checkpoint. Errors: \
       OutOfRange (any other kind). */ \
    X(167, uint8_t, EntityExists, (int32_t entityKind, int32_t entityId)) \
    /* ---- Vehicles ---- */ \
    /* 168: Creates a vehicle and returns its id (1 to 1000); raises \
       OnEntityCreatedOrDeleted. Failure value: -1. Errors: OutOfRange (model not valid, \
       checked first), NoFreeSlot. */ \
    X(168, int32_t, CreateVehicle, (int32_t model, int32_t world, float x, float y, float z, float angle, int32_t colour1, int32_t colour2)) \
    /* 169: Deletes the vehicle, at once or when the last callback holding it returns. \
       Errors: NotFound. */ \
    X(169, int32_t, DeleteVehicle, (int32_t vehicleId)) \
    /* 170: Sets vehicle option 0 to 5. Errors: NotFound, OutOfRange (option not 0 to 5). */ \
    X(170, int32_t, SetVehicleOption, (int32_t vehicleId, int32_t option, uint8_t enabled)) \
    /* 171: The vehicle option's value. Errors: NotFound, OutOfRange (option not 0 to 5). */ \
    X(171, uint8_t, GetVehicleOption, (int32_t vehicleId, int32_t option)) \
    /* 172: The player who simulates the vehicle, 255 for nobody. Failure value: 0. \
       Errors: NotFound. */ \
    X(172, int32_t, GetVehicleSyncer, (int32_t vehicleId)) \
    /* 173: The vehicle's synchronisation mode. Failure value: 0. Errors: NotFound. */ \
    X(173, int32_t, GetVehicleSyncMode, (int32_t vehicleId)) \
    /* 174: Whether the vehicle is streamed in for the player. Errors: NotFound (vehicle \
       or player). */ \
    X(174, uint8_t, IsVehicleStreamedForPlayer, (int32_t vehicleId, int32_t playerId)) \
    /* 175: Moves the vehicle to another world. Errors: NotFound. */ \
    X(175, int32_t, SetVehicleWorld, (int32_t vehicleId, int32_t world)) \
    /* 176: The vehicle's world. Failure value: 0. Errors: NotFound. */ \
    X(176, int32_t, GetVehicleWorld, (int32_t vehicleId)) \
    /* 177: The vehicle's model. Failure value: 0. Errors: NotFound. */ \
    X(177, int32_t, GetVehicleModel, (int32_t vehicleId)) \
    /* 178: The player in seat 0 (driver) or 1 to 8 (passenger seat n - 1), 255 when \
       empty. Failure value: 0. Errors: NotFound, OutOfRange (seat not 0 to 8). */ \
    X(178, int32_t, GetVehicleOccupant, (int32_t vehicleId, int32_t seat)) \
    /* 179: Respawns the vehicle; OnVehicleRespawn follows in the next tick. Errors: \
       NotFound. */ \
    X(179, int32_t, RespawnVehicle, (int32_t vehicleId)) \
    /* 180: Sets the vehicle's extra byte (low 8 bits). Errors: NotFound. */ \
    X(180, int32_t, SetVehicleExtra, (int32_t vehicleId, int32_t value)) \
    /* 181: The vehicle's extra byte. Failure value: 0. Errors: NotFound. */ \
    X(181, int32_t, GetVehicleExtra, (int32_t vehicleId)) \
    /* 182: Blows the vehicle up; a wrecked vehicle stays as it is (still Ok). Errors: \
       NotFound. */ \
    X(182, int32_t, ExplodeVehicle, (int32_t vehicleId)) \
    /* 183: Whether the vehicle is wrecked. Errors: NotFound. */ \
    X(183, uint8_t, IsVehicleWrecked, (int32_t vehicleId)) \
    /* 184: Moves the vehicle (sanitised); removeOccupants takes the occupants out. \
       Errors: NotFound. */ \
    X(184, int32_t, SetVehiclePosition, (int32_t vehicleId, float x, float y, float z, uint8_t removeOccupants)) \
    /* 185: The vehicle's position. Errors: NotFound. */ \
    X(185, int32_t, GetVehiclePosition, (int32_t vehicleId, float* x, float* y, float* z)) \
    /* 186: Sets the vehicle's rotation quaternion. Errors: NotFound. */ \
    X(186, int32_t, SetVehicleRotation, (int32_t vehicleId, float x, float y, float z, float w)) \
    /* 187: Sets the vehicle's rotation from Euler angles in radians. Errors: NotFound. */ \
    X(187, int32_t, SetVehicleRotationEuler, (int32_t vehicleId, float x, float y, float z)) \
    /* 188: The vehicle's rotation quaternion. Errors: NotFound. */ \
    X(188, int32_t, GetVehicleRotation, (int32_t vehicleId, float* x, float* y, float* z, float* w)) \
    /* 189: The vehicle's rotation as Euler angles in radians. Errors: NotFound. */ \
    X(189, int32_t, GetVehicleRotationEuler, (int32_t vehicleId, float* x, float* y, float* z)) \
    /* 190: Replaces (add 0) or adds to (add 1) the vehicle's speed, in the vehicle's own \
       frame when relative is set; the simulating player is told (without one the value \
       is only stored). Errors: NotFound. */ \
    X(190, int32_t, SetVehicleSpeed, (int32_t vehicleId, float x, float y, float z, uint8_t add, uint8_t relative)) \
    /* 191: The vehicle's speed, in the vehicle's own frame when relative is set. Errors: \
       NotFound. */ \
    X(191, int32_t, GetVehicleSpeed, (int32_t vehicleId, float* x, float* y, float* z, uint8_t relative)) \
    /* 192: As SetVehicleSpeed for the turn speed. Errors: NotFound. */ \
    X(192, int32_t, SetVehicleTurnSpeed, (int32_t vehicleId, float x, float y, float z, uint8_t add, uint8_t relative)) \
    /* 193: As GetVehicleSpeed for the turn speed. Errors: NotFound. */ \
    X(193, int32_t, GetVehicleTurnSpeed, (int32_t vehicleId, float* x, float* y, float* z, uint8_t relative)) \
    /* 194: Sets where the vehicle respawns (sanitised; nothing is sent). Errors: \
       NotFound. */ \
    X(194, int32_t, SetVehicleSpawnPosition, (int32_t vehicleId, float x, float y, float z)) \
    /* 195: The vehicle's respawn position. Errors: NotFound. */ \
    X(195, int32_t, GetVehicleSpawnPosition, (int32_t vehicleId, float* x, float* y, float* z)) \
    /* 196: Sets the vehicle's respawn rotation quaternion. Errors: NotFound. */ \
    X(196, int32_t, SetVehicleSpawnRotation, (int32_t vehicleId, float x, float y, float z, float w)) \
    /* 197: Sets the vehicle's respawn rotation from Euler angles in radians. Errors: \
       NotFound. */ \
    X(197, int32_t, SetVehicleSpawnRotationEuler, (int32_t vehicleId, float x, float y, float z)) \
    /* 198: The vehicle's respawn rotation quaternion. Errors: NotFound. */ \
    X(198, int32_t, GetVehicleSpawnRotation, (int32_t vehicleId, float* x, float* y, float* z, float* w)) \
    /* 199: The vehicle's respawn rotation as Euler angles in radians. Errors: NotFound. */ \
    X(199, int32_t, GetVehicleSpawnRotationEuler, (int32_t vehicleId, float* x, float* y, float* z)) \
    /* 200: Milliseconds without use after which the vehicle respawns; 0 turns that off. \
       Errors: NotFound. */ \
    X(200, int32_t, SetVehicleIdleRespawnTime, (int32_t vehicleId, int32_t milliseconds)) \
    /* 201: The idle respawn time in milliseconds. Failure value: 0. Errors: NotFound. */ \
    X(201, int32_t, GetVehicleIdleRespawnTime, (int32_t vehicleId)) \
    /* 202: Sets the vehicle's health. Errors: NotFound. */ \
    X(202, int32_t, SetVehicleHealth, (int32_t vehicleId, float health)) \
    /* 203: The vehicle's health. Failure value: 0.0. Errors: NotFound. */ \
    X(203, float, GetVehicleHealth, (int32_t vehicleId)) \
    /* 204: Sets the vehicle's two colours. Errors: NotFound. */ \
    X(204, int32_t, SetVehicleColours, (int32_t vehicleId, int32_t colour1, int32_t colour2)) \
    /* 205: The vehicle's two colours (both outputs zeroed first). Errors: NullPointer \
       (either pointer, checked first; nothing written), NotFound. */ \
    X(205, int32_t, GetVehicleColours, (int32_t vehicleId, int32_t* colour1, int32_t* colour2)) \
    /* 206: Sets the 2-bit status of part part (bits 2 x part and 2 x part + 1 of the \
       damage word, shift modulo 32); the simulating player is told. Errors: NotFound. */ \
    X(206, int32_t, SetVehiclePartStatus, (int32_t vehicleId, int32_t part, int32_t status)) \
    /* 207: The 2-bit status of the part. Failure value: 0. Errors: NotFound. */ \
    X(207, int32_t, GetVehiclePartStatus, (int32_t vehicleId, int32_t part)) \
    /* 208: As SetVehiclePartStatus for tyre tyre (bits 2 x tyre + 22 and 2 x tyre + 23). \
       Errors: NotFound. */ \
    X(208, int32_t, SetVehicleTyreStatus, (int32_t vehicleId, int32_t tyre, int32_t status)) \
    /* 209: The 2-bit status of the tyre. Failure value: 0. Errors: NotFound. */ \
    X(209, int32_t, GetVehicleTyreStatus, (int32_t vehicleId, int32_t tyre)) \
    /* 210: Sets the 32-bit damage word; a change is sent to the simulating player. \
       Errors: NotFound. */ \
    X(210, int32_t, SetVehicleDamage, (int32_t vehicleId, uint32_t damage)) \
    /* 211: The vehicle's damage word. Failure value: 0. Errors: NotFound. */ \
    X(211, uint32_t, GetVehicleDamage, (int32_t vehicleId)) \
    /* 212: Sets the vehicle's radio station (low 8 bits, at most 30); a change is sent \
       to the occupants. Errors: NotFound. */ \
    X(212, int32_t, SetVehicleRadio, (int32_t vehicleId, int32_t station)) \
    /* 213: The vehicle's radio station. Failure value: 0. Errors: NotFound. */ \
    X(213, int32_t, GetVehicleRadio, (int32_t vehicleId)) \
    /* 214: The vehicle's two auxiliary values. Errors: NotFound. */ \
    X(214, int32_t, GetVehicleAuxPair, (int32_t vehicleId, float* first, float* second)) \
    /* ---- Vehicle handling rules (rules 1 to 33) ---- */ \
    /* 215: Clears every model and vehicle handling rule and tells every player. Always \
       Ok. */ \
    X(215, int32_t, ResetAllHandling, (void)) \
    /* 216: Whether the model has its own value for rule 1 to 33 (the model is not \
       checked). Errors: OutOfRange (rule). */ \
    X(216, uint8_t, ModelHandlingRuleExists, (int32_t model, int32_t rule)) \
    /* 217: Sets handling rule 1 to 33 for every vehicle of the model and tells every \
       player. Errors: OutOfRange (model or rule). */ \
    X(217, int32_t, SetModelHandlingRule, (int32_t model, int32_t rule, double value)) \
    /* 218: The model's value for the rule, else the model's default. Failure value: 0.0. \
       Errors: OutOfRange (rule, or model). */ \
    X(218, double, GetModelHandlingRule, (int32_t model, int32_t rule)) \
    /* 219: Removes the model's value for the rule and tells every player. Errors: \
       OutOfRange (rule, or model). */ \
    X(219, int32_t, ResetModelHandlingRule, (int32_t model, int32_t rule)) \
    /* 220: Removes every rule of the model and tells every player. Errors: OutOfRange \
       (model). */ \
    X(220, int32_t, ResetModelHandling, (int32_t model)) \
    /* 221: Whether the vehicle has its own value for rule 1 to 33. Errors: NotFound, \
       OutOfRange (rule). */ \
    X(221, uint8_t, VehicleHandlingRuleExists, (int32_t vehicleId, int32_t rule)) \
    /* 222: Sets the vehicle's own value for the rule and tells those who see it. Errors: \
       NotFound, OutOfRange (rule). */ \
    X(222, int32_t, SetVehicleHandlingRule, (int32_t vehicleId, int32_t rule, double value)) \
    /* 223: The vehicle's own value for the rule, else as GetModelHandlingRule for its \
       model. Failure value: 0.0. Errors: NotFound, OutOfRange (rule). */ \
    X(223, double, GetVehicleHandlingRule, (int32_t vehicleId, int32_t rule)) \
    /* 224: Removes the vehicle's own value for the rule. Errors: NotFound, OutOfRange \
       (rule). */ \
    X(224, int32_t, ResetVehicleHandlingRule, (int32_t vehicleId, int32_t rule)) \
    /* 225: Removes all the vehicle's own rule values. Errors: NotFound. */ \
    X(225, int32_t, ResetVehicleHandling, (int32_t vehicleId)) \
    /* ---- Pickups (ids 0 to 1999) ---- */ \
    /* 226: Creates a pickup and returns its id (0 to 1999); the model is not checked. \
       Failure value: -1. Errors: NoFreeSlot. */ \
    X(226, int32_t, CreatePickup, (int32_t model, int32_t world, int32_t quantity, float x, float y, float z, int32_t alpha, uint8_t automatic)) \
    /* 227: Deletes the pickup. Errors: NotFound. */ \
    X(227, int32_t, DeletePickup, (int32_t pickupId)) \
    /* 228: Whether the pickup is streamed in for the player. Errors: NotFound (pickup or \
       player). */ \
    X(228, uint8_t, IsPickupStreamedForPlayer, (int32_t pickupId, int32_t playerId)) \
    /* 229: Moves the pickup to another world. Errors: NotFound. */ \
    X(229, int32_t, SetPickupWorld, (int32_t pickupId, int32_t world)) \
    /* 230: The pickup's world. Failure value: 0. Errors: NotFound. */ \
    X(230, int32_t, GetPickupWorld, (int32_t pickupId)) \
    /* 231: Sets the pickup's alpha, clamped to 0..255. Errors: NotFound. */ \
    X(231, int32_t, SetPickupAlpha, (int32_t pickupId, int32_t alpha)) \
    /* 232: The pickup's alpha. Failure value: 0. Errors: NotFound. */ \
    X(232, int32_t, GetPickupAlpha, (int32_t pickupId)) \
    /* 233: Sets whether the pickup is taken by walking into it. Errors: NotFound. */ \
    X(233, int32_t, SetPickupAutomatic, (int32_t pickupId, uint8_t automatic)) \
    /* 234: Whether the pickup is automatic. Errors: NotFound. */ \
    X(234, uint8_t, IsPickupAutomatic, (int32_t pickupId)) \
    /* 235: Milliseconds after which a taken pickup comes back; 0 disables that. Errors: \
       NotFound. */ \
    X(235, int32_t, SetPickupRespawnDelay, (int32_t pickupId, int32_t milliseconds)) \
    /* 236: The pickup's respawn delay, 0 when it does not come back. Failure value: 0. \
       Errors: NotFound. */ \
    X(236, int32_t, GetPickupRespawnDelay, (int32_t pickupId)) \
    /* 237: Gives the pickup a new key, so clients treat it as a new pickup. Errors: \
       NotFound. */ \
    X(237, int32_t, RefreshPickup, (int32_t pickupId)) \
    /* 238: Moves the pickup (sanitised). Errors: NotFound. */ \
    X(238, int32_t, SetPickupPosition, (int32_t pickupId, float x, float y, float z)) \
    /* 239: The pickup's position. Errors: NotFound. */ \
    X(239, int32_t, GetPickupPosition, (int32_t pickupId, float* x, float* y, float* z)) \
    /* 240: The pickup's model. Failure value: 0. Errors: NotFound. */ \
    X(240, int32_t, GetPickupModel, (int32_t pickupId)) \
    /* 241: The pickup's quantity. Failure value: 0. Errors: NotFound. */ \
    X(241, int32_t, GetPickupQuantity, (int32_t pickupId)) \
    /* ---- Checkpoints and spheres (ids 0 to 1999) ---- */ \
    /* 242: Creates a checkpoint (isSphere 0) or sphere for ownerId (-1 for no owner), \
       colour components clamped to 0..255; returns its id (0 to 1999). Failure value: \
       -1. Errors: NotFound (ownerId not -1 and naming no player), NoFreeSlot. */ \
    X(242, int32_t, CreateCheckpoint, (int32_t ownerId, int32_t world, uint8_t isSphere, float x, float y, float z, int32_t red, int32_t green, int32_t blue, int32_t alpha, float radius)) \
    /* 243: Deletes the checkpoint. Errors: NotFound. */ \
    X(243, int32_t, DeleteCheckpoint, (int32_t checkpointId)) \
    /* 244: Whether the checkpoint is streamed in for the player. Errors: NotFound \
       (checkpoint or player). */ \
    X(244, uint8_t, IsCheckpointStreamedForPlayer, (int32_t checkpointId, int32_t playerId)) \
    /* 245: Whether the checkpoint is a sphere. Errors: NotFound. */ \
    X(245, uint8_t, IsCheckpointSphere, (int32_t checkpointId)) \
    /* 246: Moves the checkpoint to another world. Errors: NotFound. */ \
    X(246, int32_t, SetCheckpointWorld, (int32_t checkpointId, int32_t world)) \
    /* 247: The checkpoint's world. Failure value: 0. Errors: NotFound. */ \
    X(247, int32_t, GetCheckpointWorld, (int32_t checkpointId)) \
    /* 248: Sets the checkpoint's colour, components clamped to 0..255. Errors: NotFound. */ \
    X(248, int32_t, SetCheckpointColour, (int32_t checkpointId, int32_t red, int32_t green, int32_t blue, int32_t alpha)) \
    /* 249: The checkpoint's colour components (every non-null output is zeroed first). \
       Errors: NotFound. */ \
    X(249, int32_t, GetCheckpointColour, (int32_t checkpointId, int32_t* red, int32_t* green, int32_t* blue, int32_t* alpha)) \
    /* 250: Moves the checkpoint (sanitised). Errors: NotFound. */ \
    X(250, int32_t, SetCheckpointPosition, (int32_t checkpointId, float x, float y, float z)) \
    /* 251: The checkpoint's position. Errors: NotFound. */ \
    X(251, int32_t, GetCheckpointPosition, (int32_t checkpointId, float* x, float* y, float* z)) \
    /* 252: Sets the checkpoint's radius. Errors: NotFound. */ \
    X(252, int32_t, SetCheckpointRadius, (int32_t checkpointId, float radius)) \
    /* 253: The checkpoint's radius. Failure value: 0.0. Errors: NotFound. */ \
    X(253, float, GetCheckpointRadius, (int32_t checkpointId)) \
    /* 254: The checkpoint's owner, or -1 for none. Failure value: 0. Errors: NotFound. */ \
    X(254, int32_t, GetCheckpointOwner, (int32_t checkpointId)) \
    /* ---- Objects (ids 0 to 2999) ---- */ \
    /* 255: Creates an object and returns its id (0 to 2999); the model is not checked. \
       Failure value: -1. Errors: NoFreeSlot. */ \
    X(255, int32_t, CreateObject, (int32_t model, int32_t world, float x, float y, float z, int32_t alpha)) \
    /* 256: Deletes the object. Errors: NotFound. */ \
    X(256, int32_t, DeleteObject, (int32_t objectId)) \
    /* 257: Whether the object is streamed in for the player. Errors: NotFound (object or \
       player). */ \
    X(257, uint8_t, IsObjectStreamedForPlayer, (int32_t objectId, int32_t playerId)) \
    /* 258: The object's model. Failure value: 0. Errors: NotFound. */ \
    X(258, int32_t, GetObjectModel, (int32_t objectId)) \
    /* 259: Moves the object to another world. Errors: NotFound. */ \
    X(259, int32_t, SetObjectWorld, (int32_t objectId, int32_t world)) \
    /* 260: The object's world. Failure value: 0. Errors: NotFound. */ \
    X(260, int32_t, GetObjectWorld, (int32_t objectId)) \
    /* 261: Fades the object's alpha (clamped to 0..255) over duration milliseconds. \
       Errors: NotFound. */ \
    X(261, int32_t, SetObjectAlpha, (int32_t objectId, int32_t alpha, int32_t duration)) \
    /* 262: The object's alpha. Failure value: 0. Errors: NotFound. */ \
    X(262, int32_t, GetObjectAlpha, (int32_t objectId)) \
    /* 263: Moves the object to (x, y, z) over duration milliseconds. Errors: NotFound. */ \
    X(263, int32_t, MoveObjectTo, (int32_t objectId, float x, float y, float z, int32_t duration)) \
    /* 264: Moves the object by (dx, dy, dz) over duration milliseconds. Errors: \
       NotFound. */ \
    X(264, int32_t, MoveObjectBy, (int32_t objectId, float dx, float dy, float dz, int32_t duration)) \
    /* 265: Places the object at (x, y, z) at once. Errors: NotFound. */ \
    X(265, int32_t, SetObjectPosition, (int32_t objectId, float x, float y, float z)) \
    /* 266: The object's current position (also while it moves). Errors: NotFound. */ \
    X(266, int32_t, GetObjectPosition, (int32_t objectId, float* x, float* y, float* z)) \
    /* 267: Rotates the object to the quaternion over duration milliseconds. Errors: \
       NotFound. */ \
    X(267, int32_t, RotateObjectTo, (int32_t objectId, float x, float y, float z, float w, int32_t duration)) \
    /* 268: Rotates the object to Euler angles (radians) over duration milliseconds. \
       Errors: NotFound. */ \
    X(268, int32_t, RotateObjectToEuler, (int32_t objectId, float x, float y, float z, int32_t duration)) \
    /* 269: Rotates the object by the quaternion over duration milliseconds. Errors: \
       NotFound. */ \
    X(269, int32_t, RotateObjectBy, (int32_t objectId, float x, float y, float z, float w, int32_t duration)) \
    /* 270: Rotates the object by Euler angles (radians) over duration milliseconds. \
       Errors: NotFound. */ \
    X(270, int32_t, RotateObjectByEuler, (int32_t objectId, float x, float y, float z, int32_t duration)) \
    /* 271: The object's current rotation quaternion. Errors: NotFound. */ \
    X(271, int32_t, GetObjectRotation, (int32_t objectId, float* x, float* y, float* z, float* w)) \
    /* 272: The object's current rotation as Euler angles in radians. Errors: NotFound. */ \
    X(272, int32_t, GetObjectRotationEuler, (int32_t objectId, float* x, float* y, float* z)) \
    /* 273: Sets report flag A (0x01), relayed to clients. Errors: NotFound. */ \
    X(273, int32_t, SetObjectReportFlagA, (int32_t objectId, uint8_t enabled)) \
    /* 274: Whether report flag A is set. Errors: NotFound. */ \
    X(274, uint8_t, IsObjectReportFlagA, (int32_t objectId)) \
    /* 275: Sets report flag B (0x02), relayed to clients. Errors: NotFound. */ \
    X(275, int32_t, SetObjectReportFlagB, (int32_t objectId, uint8_t enabled)) \
    /* 276: Whether report flag B is set. Errors: NotFound. */ \
    X(276, uint8_t, IsObjectReportFlagB, (int32_t objectId))

#define TAZU_DECLARE_SLOT_(slot, result, name, params) result(TAZU_CALL* name) params;

/* One per plugin: 360 bytes on 64-bit builds, 180 on 32-bit builds. The
 * server zeroes it and sets structSize before TazuPluginInit. */
typedef struct PluginCallbacks {
    uint32_t structSize;
    TAZU_CALLBACKS(TAZU_DECLARE_SLOT_)
} PluginCallbacks;

/* The one table of server functions, shared by all plugins and never changed
 * by the server after start-up: 2216 bytes on 64-bit builds, 1108 on 32-bit
 * builds. A slot the server does not provide is null. */
typedef struct PluginFuncs {
    uint32_t structSize;
    TAZU_FUNCS(TAZU_DECLARE_SLOT_)
} PluginFuncs;

#define TAZU_PLUGIN_CALLBACK_COUNT 44
#define TAZU_PLUGIN_FUNC_COUNT 276

/* The entry point every plugin exports (see the top of this file). */
typedef uint32_t(TAZU_CALL* TazuPluginInitFn)(PluginFuncs* functions, PluginCallbacks* callbacks, PluginInfo* info);
TAZU_EXPORT uint32_t TAZU_CALL TazuPluginInit(PluginFuncs* functions, PluginCallbacks* callbacks, PluginInfo* info);

#ifdef __cplusplus
}
#endif

/* Layout checks: compiled into every plugin and into the server. */
#if defined(__cplusplus)
#define TAZU_STATIC_ASSERT_(cond, what) static_assert(cond, what)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define TAZU_STATIC_ASSERT_(cond, what) _Static_assert(cond, what)
#else
/* C99 has no static assertion: an array of negative size fails the build
   instead. The declaration may repeat, so every check can use the one name. */
#define TAZU_STATIC_ASSERT_(cond, what) extern char tazu_layout_check_[(cond) ? 1 : -1]
#endif

TAZU_STATIC_ASSERT_(sizeof(void*) == 4 || sizeof(void*) == 8, "32-bit or 64-bit build");
TAZU_STATIC_ASSERT_(sizeof(size_t) == sizeof(void*), "size_t is pointer-wide");
TAZU_STATIC_ASSERT_(sizeof(PluginInfo) == 48, "PluginInfo is 48 bytes");
TAZU_STATIC_ASSERT_(offsetof(PluginInfo, pluginId) == 4, "PluginInfo.pluginId");
TAZU_STATIC_ASSERT_(offsetof(PluginInfo, name) == 8, "PluginInfo.name");
TAZU_STATIC_ASSERT_(offsetof(PluginInfo, pluginValue) == 40, "PluginInfo.pluginValue");
TAZU_STATIC_ASSERT_(offsetof(PluginInfo, apiMajorVersion) == 44, "PluginInfo.apiMajorVersion");
TAZU_STATIC_ASSERT_(offsetof(PluginInfo, apiMinorVersion) == 46, "PluginInfo.apiMinorVersion");
TAZU_STATIC_ASSERT_(sizeof(ServerSettings) == 144, "ServerSettings is 144 bytes");
TAZU_STATIC_ASSERT_(offsetof(ServerSettings, serverName) == 4, "ServerSettings.serverName");
TAZU_STATIC_ASSERT_(offsetof(ServerSettings, maxPlayers) == 132, "ServerSettings.maxPlayers");
TAZU_STATIC_ASSERT_(offsetof(ServerSettings, port) == 136, "ServerSettings.port");
TAZU_STATIC_ASSERT_(offsetof(ServerSettings, flags) == 140, "ServerSettings.flags");
TAZU_STATIC_ASSERT_(sizeof(PluginCallbacks) == (sizeof(void*) == 8 ? 360 : 180), "PluginCallbacks size");
TAZU_STATIC_ASSERT_(sizeof(PluginFuncs) == (sizeof(void*) == 8 ? 2216 : 1108), "PluginFuncs size");

/* Callback slot s sits after the size field (padded to pointer width on
 * 64-bit builds): at (s + 1) pointer widths. Function slot k at k widths. */
#define TAZU_CHECK_CALLBACK_SLOT_(slot, result, name, params) \
    TAZU_STATIC_ASSERT_(offsetof(PluginCallbacks, name) == ((slot) + 1) * sizeof(void*), "callback slot of " #name);
#define TAZU_CHECK_FUNC_SLOT_(slot, result, name, params) \
    TAZU_STATIC_ASSERT_(offsetof(PluginFuncs, name) == (slot) * sizeof(void*), "function slot of " #name);
TAZU_CALLBACKS(TAZU_CHECK_CALLBACK_SLOT_)
TAZU_FUNCS(TAZU_CHECK_FUNC_SLOT_)

#endif /* TAZU_PLUGIN_H */
