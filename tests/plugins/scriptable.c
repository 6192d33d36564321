/*
 * The scriptable test plugin: records every callback and lets a test steer
 * it through the ScriptableApi it exports (see scriptable_api.h).
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "scriptable_api.h"

/* Every callback of this plugin ends in one shared state block. Most go through Record, which
   stores slot, integer arguments and a text line in the next free event, calls the test's hook and
   returns the scripted answer for that slot. The frame and performance callbacks go through
   Announce instead, which runs the hook but stores no event. TazuPluginInit resets the block,
   fills in the callback table and exports the block's address, so a test reads and changes the
   very memory the callbacks use. Nothing here takes a lock, so a test must not touch the block
   while a callback runs on another thread. */
static ScriptableApi g_api;

/* Stands in for a null string before it reaches a %s conversion, since C leaves printing a null
   pointer with %s undefined. The caller gets either its own pointer or a literal, so there is
   nothing to free. */
static const char* Str(const char* text)
{
    return text ? text : "(null)";
}

/* The first 64 bytes of data as hex digits. */
static void Hex(char* out, const uint8_t* data, size_t length)
{
    /* The caller's buffer must hold 129 chars: two digits for each of at most 64 bytes, plus the
       terminator. */
    static const char digits[] = "0123456789abcdef";
    size_t i;
    /* Longer data is cut without a mark in the text; S_OnClientData records the full length
       separately, so a test can still tell that 100 bytes came though only 64 are shown. */
    if (length > 64)
        length = 64;
    /* The data test sits in the loop condition so that a null pointer with a nonzero length is
       never read. */
    for (i = 0; data && i < length; ++i) {
        /* High half first, so the digits read in the usual order: byte 0x3f gives 3 from the shift
           and f from the mask. */
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 15];
    }
    /* Terminates after the last digit: 2 bytes end at index 4. Null data ends at index 0 and gives
       an empty string whatever the length says. */
    out[data ? 2 * length : 0] = '\0';
}

/* Runs the test's hook on an event that is not kept. */
static void Announce(int32_t slot, const char* text)
{
    /* The event lives on the stack, so a hook that wants to keep it must copy it; the pointer is
       dead once this function returns. */
    ScriptableEvent event;
    /* Clearing leaves argCount and all args at 0, so a hook sees defined values though these
       callbacks pass no arguments along. */
    memset(&event, 0, sizeof(event));
    event.slot = slot;
    snprintf(event.text, sizeof(event.text), "%s", text);
    /* The hook gets a null name buffer of size 0, and no answer is looked up because both callers
       return void. */
    if (g_api.hook)
        g_api.hook(g_api.hookContext, &g_api, &event, NULL, 0);
}

/* Records one event, runs the test's hook and gives the scripted answer. */
static uint8_t Record(int32_t slot, const int32_t* args, int32_t argCount, char* name, size_t nameSize,
                      const char* format, ...)
{
    /* Takes the event when the array is full, so that the hook still sees it. It is gone after the
       return, unlike an event in g_api.events. */
    ScriptableEvent scratch;
    ScriptableEvent* event = &scratch;
    va_list list;
    int32_t i;
    /* The index is taken and the count raised before the hook runs. If a server call made by the
       hook sets off another callback, that one nests here and gets the next entry instead of
       overwriting this one. With 512 entries used, the 513th event goes to scratch and
       droppedEvents becomes 1. */
    if (g_api.eventCount < SCRIPTABLE_MAX_EVENTS)
        event = &g_api.events[g_api.eventCount++];
    else
        ++g_api.droppedEvents;
    event->slot = slot;
    event->argCount = argCount;
    /* Writes all six entries, because scratch starts out uninitialised. With argCount 2, args[0]
       and args[1] are copied and args[2] to args[5] become 0. The caller's array must hold at
       least argCount values. */
    for (i = 0; i < SCRIPTABLE_MAX_ARGS; ++i)
        event->args[i] = i < argCount ? args[i] : 0;
    va_start(list, format);
    /* Text that does not fit is cut to 383 characters plus the terminator, so a very long chat
       message loses its tail. Callers pass player text as an argument and never as the format, so
       a percent sign in it is printed as it is. */
    vsnprintf(event->text, sizeof(event->text), format, list);
    va_end(list);
    /* The event is complete by now, so the hook can read all of it. If the hook rewrites name, the
       recorded text keeps the name as it arrived. */
    if (g_api.hook)
        g_api.hook(g_api.hookContext, &g_api, event, name, nameSize);
    /* Read after the hook, so a hook can decide the current call by changing answers[slot] and not
       just later ones. Callbacks that return void discard this value. */
    return g_api.answers[slot];
}

/* The pattern for the wrappers below: put the integer arguments into a zeroed array, then pass
   Record the callback's slot number, the argument count and a format. The slot number must match
   the callback's place in the table, since it also picks the answer returned. */
static uint8_t TAZU_CALL S_OnServerInitialise(void)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {0};
    return Record(0, args, 0, NULL, 0, "OnServerInitialise");
}

static void TAZU_CALL S_OnServerShutdown(void)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {0};
    (void)Record(1, args, 0, NULL, 0, "OnServerShutdown");
}

static void TAZU_CALL S_OnPluginBroadcast(uint32_t identifier, const char* text)
{
    /* An identifier above 2147483647 shows as negative in args but is printed unsigned in the
       text, so compare it after a cast back to uint32_t. */
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(identifier)};
    (void)Record(3, args, 1, NULL, 0, "OnPluginBroadcast %u %s", (unsigned)(identifier), Str(text));
}

/* The one callback that hands Record a writable buffer, so a hook can change the player's name in
   place within nameBufferSize. The strings appear only in the text; args holds just the buffer
   size. */
static uint8_t TAZU_CALL S_OnConnectionRequest(char* name, size_t nameBufferSize, const char* password, const char* address)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(nameBufferSize)};
    return Record(4, args, 1, name, nameBufferSize, "OnConnectionRequest %s %d %s %s", Str(name), (int)(nameBufferSize), Str(password), Str(address));
}

static void TAZU_CALL S_OnClientData(int32_t playerId, const uint8_t* data, size_t length)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(playerId), (int32_t)(length)};
    /* Sized for the limit in Hex, two digits for each of 64 bytes and the terminator; change both
       together. */
    char hex[2 * 64 + 1];
    Hex(hex, data, length);
    (void)Record(5, args, 2, NULL, 0, "OnClientData %d %d %s", (int)(playerId), (int)(length), hex);
}

static void TAZU_CALL S_OnPlayerConnect(int32_t playerId)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(playerId)};
    (void)Record(6, args, 1, NULL, 0, "OnPlayerConnect %d", (int)(playerId));
}

static void TAZU_CALL S_OnPlayerDisconnect(int32_t playerId, int32_t reason)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(playerId), (int32_t)(reason)};
    (void)Record(7, args, 2, NULL, 0, "OnPlayerDisconnect %d %d", (int)(playerId), (int)(reason));
}

static uint8_t TAZU_CALL S_OnPlayerRequestClass(int32_t playerId, int32_t classIndex)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(playerId), (int32_t)(classIndex)};
    return Record(8, args, 2, NULL, 0, "OnPlayerRequestClass %d %d", (int)(playerId), (int)(classIndex));
}

static uint8_t TAZU_CALL S_OnPlayerRequestSpawn(int32_t playerId)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(playerId)};
    return Record(9, args, 1, NULL, 0, "OnPlayerRequestSpawn %d", (int)(playerId));
}

static void TAZU_CALL S_OnPlayerSpawn(int32_t playerId)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(playerId)};
    (void)Record(10, args, 1, NULL, 0, "OnPlayerSpawn %d", (int)(playerId));
}

/* Uses four of the six argument entries, the most of any callback here. Player 3, killer 5, reason
   7 and body part 1 give args 3, 5, 7, 1 and the text "OnPlayerDeath 3 5 7 1". */
static void TAZU_CALL S_OnPlayerDeath(int32_t playerId, int32_t killerId, int32_t reason, int32_t bodyPart)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(playerId), (int32_t)(killerId), (int32_t)(reason), (int32_t)(bodyPart)};
    (void)Record(11, args, 4, NULL, 0, "OnPlayerDeath %d %d %d %d", (int)(playerId), (int)(killerId), (int)(reason), (int)(bodyPart));
}

static void TAZU_CALL S_OnPlayerUpdate(int32_t playerId, int32_t updateType)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(playerId), (int32_t)(updateType)};
    (void)Record(12, args, 2, NULL, 0, "OnPlayerUpdate %d %d", (int)(playerId), (int)(updateType));
}

static uint8_t TAZU_CALL S_OnPlayerRequestEnterVehicle(int32_t playerId, int32_t vehicleId, int32_t slotIndex)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(playerId), (int32_t)(vehicleId), (int32_t)(slotIndex)};
    return Record(13, args, 3, NULL, 0, "OnPlayerRequestEnterVehicle %d %d %d", (int)(playerId), (int)(vehicleId), (int)(slotIndex));
}

static void TAZU_CALL S_OnPlayerEnterVehicle(int32_t playerId, int32_t vehicleId, int32_t slotIndex)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(playerId), (int32_t)(vehicleId), (int32_t)(slotIndex)};
    (void)Record(14, args, 3, NULL, 0, "OnPlayerEnterVehicle %d %d %d", (int)(playerId), (int)(vehicleId), (int)(slotIndex));
}

static void TAZU_CALL S_OnPlayerExitVehicle(int32_t playerId, int32_t vehicleId)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(playerId), (int32_t)(vehicleId)};
    (void)Record(15, args, 2, NULL, 0, "OnPlayerExitVehicle %d %d", (int)(playerId), (int)(vehicleId));
}

static void TAZU_CALL S_OnPlayerNameChange(int32_t playerId, const char* oldName, const char* newName)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(playerId)};
    (void)Record(16, args, 1, NULL, 0, "OnPlayerNameChange %d %s %s", (int)(playerId), Str(oldName), Str(newName));
}

static void TAZU_CALL S_OnPlayerStateChange(int32_t playerId, int32_t oldState, int32_t newState)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(playerId), (int32_t)(oldState), (int32_t)(newState)};
    (void)Record(17, args, 3, NULL, 0, "OnPlayerStateChange %d %d %d", (int)(playerId), (int)(oldState), (int)(newState));
}

static void TAZU_CALL S_OnPlayerActionChange(int32_t playerId, int32_t oldAction, int32_t newAction)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(playerId), (int32_t)(oldAction), (int32_t)(newAction)};
    (void)Record(18, args, 3, NULL, 0, "OnPlayerActionChange %d %d %d", (int)(playerId), (int)(oldAction), (int)(newAction));
}

static void TAZU_CALL S_OnPlayerBurningChange(int32_t playerId, uint8_t isBurning)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(playerId), (int32_t)(isBurning)};
    (void)Record(19, args, 2, NULL, 0, "OnPlayerBurningChange %d %d", (int)(playerId), (int)(isBurning));
}

static void TAZU_CALL S_OnPlayerCrouchChange(int32_t playerId, uint8_t isCrouching)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(playerId), (int32_t)(isCrouching)};
    (void)Record(20, args, 2, NULL, 0, "OnPlayerCrouchChange %d %d", (int)(playerId), (int)(isCrouching));
}

static void TAZU_CALL S_OnPlayerKeysChange(int32_t playerId, uint32_t oldKeys, uint32_t newKeys)
{
    /* Key masks are cut to signed values in args while the text prints them unsigned: a mask with
       only the top bit set is -2147483648 in args and 2147483648 in the text. */
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(playerId), (int32_t)(oldKeys), (int32_t)(newKeys)};
    (void)Record(21, args, 3, NULL, 0, "OnPlayerKeysChange %d %u %u", (int)(playerId), (unsigned)(oldKeys), (unsigned)(newKeys));
}

static void TAZU_CALL S_OnPlayerBeginTyping(int32_t playerId)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(playerId)};
    (void)Record(22, args, 1, NULL, 0, "OnPlayerBeginTyping %d", (int)(playerId));
}

static void TAZU_CALL S_OnPlayerEndTyping(int32_t playerId)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(playerId)};
    (void)Record(23, args, 1, NULL, 0, "OnPlayerEndTyping %d", (int)(playerId));
}

static void TAZU_CALL S_OnPlayerAwayChange(int32_t playerId, uint8_t isAway)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(playerId), (int32_t)(isAway)};
    (void)Record(24, args, 2, NULL, 0, "OnPlayerAwayChange %d %d", (int)(playerId), (int)(isAway));
}

static uint8_t TAZU_CALL S_OnPlayerChat(int32_t playerId, const char* message)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(playerId)};
    return Record(25, args, 1, NULL, 0, "OnPlayerChat %d %s", (int)(playerId), Str(message));
}

static uint8_t TAZU_CALL S_OnPlayerCommand(int32_t playerId, const char* command)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(playerId)};
    return Record(26, args, 1, NULL, 0, "OnPlayerCommand %d %s", (int)(playerId), Str(command));
}

static uint8_t TAZU_CALL S_OnPlayerPrivateMessage(int32_t playerId, int32_t targetPlayerId, const char* message)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(playerId), (int32_t)(targetPlayerId)};
    return Record(27, args, 2, NULL, 0, "OnPlayerPrivateMessage %d %d %s", (int)(playerId), (int)(targetPlayerId), Str(message));
}

static void TAZU_CALL S_OnPlayerKeyBindDown(int32_t playerId, int32_t bindId)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(playerId), (int32_t)(bindId)};
    (void)Record(28, args, 2, NULL, 0, "OnPlayerKeyBindDown %d %d", (int)(playerId), (int)(bindId));
}

static void TAZU_CALL S_OnPlayerKeyBindUp(int32_t playerId, int32_t bindId)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(playerId), (int32_t)(bindId)};
    (void)Record(29, args, 2, NULL, 0, "OnPlayerKeyBindUp %d %d", (int)(playerId), (int)(bindId));
}

static void TAZU_CALL S_OnPlayerSpectate(int32_t playerId, int32_t targetPlayerId)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(playerId), (int32_t)(targetPlayerId)};
    (void)Record(30, args, 2, NULL, 0, "OnPlayerSpectate %d %d", (int)(playerId), (int)(targetPlayerId));
}

static void TAZU_CALL S_OnPlayerClientText(int32_t playerId, const char* text)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(playerId)};
    (void)Record(31, args, 1, NULL, 0, "OnPlayerClientText %d %s", (int)(playerId), Str(text));
}

static void TAZU_CALL S_OnVehicleUpdate(int32_t vehicleId, int32_t updateType)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(vehicleId), (int32_t)(updateType)};
    (void)Record(32, args, 2, NULL, 0, "OnVehicleUpdate %d %d", (int)(vehicleId), (int)(updateType));
}

static void TAZU_CALL S_OnVehicleExplode(int32_t vehicleId)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(vehicleId)};
    (void)Record(33, args, 1, NULL, 0, "OnVehicleExplode %d", (int)(vehicleId));
}

static void TAZU_CALL S_OnVehicleRespawn(int32_t vehicleId)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(vehicleId)};
    (void)Record(34, args, 1, NULL, 0, "OnVehicleRespawn %d", (int)(vehicleId));
}

/* From here to the checkpoint callbacks the object, pickup or checkpoint id comes first, so the
   player is args[1], not args[0] as in the player callbacks. */
static void TAZU_CALL S_OnObjectShot(int32_t objectId, int32_t playerId, int32_t weaponId)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(objectId), (int32_t)(playerId), (int32_t)(weaponId)};
    (void)Record(35, args, 3, NULL, 0, "OnObjectShot %d %d %d", (int)(objectId), (int)(playerId), (int)(weaponId));
}

static void TAZU_CALL S_OnObjectTouched(int32_t objectId, int32_t playerId)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(objectId), (int32_t)(playerId)};
    (void)Record(36, args, 2, NULL, 0, "OnObjectTouched %d %d", (int)(objectId), (int)(playerId));
}

static uint8_t TAZU_CALL S_OnPickupPickAttempt(int32_t pickupId, int32_t playerId)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(pickupId), (int32_t)(playerId)};
    return Record(37, args, 2, NULL, 0, "OnPickupPickAttempt %d %d", (int)(pickupId), (int)(playerId));
}

static void TAZU_CALL S_OnPickupPicked(int32_t pickupId, int32_t playerId)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(pickupId), (int32_t)(playerId)};
    (void)Record(38, args, 2, NULL, 0, "OnPickupPicked %d %d", (int)(pickupId), (int)(playerId));
}

static void TAZU_CALL S_OnPickupRespawn(int32_t pickupId)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(pickupId)};
    (void)Record(39, args, 1, NULL, 0, "OnPickupRespawn %d", (int)(pickupId));
}

static void TAZU_CALL S_OnCheckpointEntered(int32_t checkpointId, int32_t playerId)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(checkpointId), (int32_t)(playerId)};
    (void)Record(40, args, 2, NULL, 0, "OnCheckpointEntered %d %d", (int)(checkpointId), (int)(playerId));
}

static void TAZU_CALL S_OnCheckpointExited(int32_t checkpointId, int32_t playerId)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(checkpointId), (int32_t)(playerId)};
    (void)Record(41, args, 2, NULL, 0, "OnCheckpointExited %d %d", (int)(checkpointId), (int)(playerId));
}

/* The kind comes before the id, and the last argument is 1 for a deletion and 0 for a creation, so
   one slot covers both events. */
static void TAZU_CALL S_OnEntityCreatedOrDeleted(int32_t entityKind, int32_t entityId, uint8_t isDeleted)
{
    int32_t args[SCRIPTABLE_MAX_ARGS] = {(int32_t)(entityKind), (int32_t)(entityId), (int32_t)(isDeleted)};
    (void)Record(42, args, 3, NULL, 0, "OnEntityCreatedOrDeleted %d %d %d", (int)(entityKind), (int)(entityId), (int)(isDeleted));
}
static void TAZU_CALL S_OnServerFrame(float elapsedSeconds)
{
    /* Counter and time are updated before Announce, so a hook already sees the current frame in
       them. Storing frames as events would soon fill the array and push out the events a test
       looks for. */
    ++g_api.frameCount;
    g_api.lastElapsedSeconds = elapsedSeconds;
    Announce(2, "OnServerFrame");
}

static void TAZU_CALL S_OnPerformanceReport(size_t entryCount, const char** descriptions,
                                            const uint64_t* microseconds)
{
    (void)entryCount;
    (void)descriptions;
    (void)microseconds;
    /* Raised before the hook runs, as with the frame counter. The report's contents are not passed
       on, so a hook learns only that a report came. */
    ++g_api.performanceReports;
    Announce(43, "OnPerformanceReport");
}

TAZU_EXPORT uint32_t TAZU_CALL TazuPluginInit(PluginFuncs* functions, PluginCallbacks* callbacks, PluginInfo* info)
{
    /* Must come first: it clears the counters and leaves the hook null, and would wipe any field
       set before it. */
    memset(&g_api, 0, sizeof(g_api));
    g_api.version = SCRIPTABLE_API_VERSION;
    g_api.pluginId = (int32_t)info->pluginId;
    g_api.funcs = functions;
    g_api.callbacks = callbacks;
    /* Sets each answer to 1, which works through memset because an answer is a single byte. It has
       to follow the clearing above, or every yes/no callback would answer 0. */
    memset(g_api.answers, 1, sizeof(g_api.answers));
    /* This and the lookup below are asked during the entry point on purpose, as a later call would
       not show what a plugin sees while it is still loading. A test can compare idFoundAtInit with
       pluginId. */
    g_api.countAtInit = functions->GetPluginCount();
    g_api.idFoundAtInit = functions->FindPlugin(info->name);

    /* Each wrapper carries its own slot number, so the order of these assignments does not matter,
       but a wrapper put in the wrong field would record under the wrong slot. */
    callbacks->OnServerInitialise = S_OnServerInitialise;
    callbacks->OnServerShutdown = S_OnServerShutdown;
    callbacks->OnServerFrame = S_OnServerFrame;
    callbacks->OnPluginBroadcast = S_OnPluginBroadcast;
    callbacks->OnConnectionRequest = S_OnConnectionRequest;
    callbacks->OnClientData = S_OnClientData;
    callbacks->OnPlayerConnect = S_OnPlayerConnect;
    callbacks->OnPlayerDisconnect = S_OnPlayerDisconnect;
    callbacks->OnPlayerRequestClass = S_OnPlayerRequestClass;
    callbacks->OnPlayerRequestSpawn = S_OnPlayerRequestSpawn;
    callbacks->OnPlayerSpawn = S_OnPlayerSpawn;
    callbacks->OnPlayerDeath = S_OnPlayerDeath;
    callbacks->OnPlayerUpdate = S_OnPlayerUpdate;
    callbacks->OnPlayerRequestEnterVehicle = S_OnPlayerRequestEnterVehicle;
    callbacks->OnPlayerEnterVehicle = S_OnPlayerEnterVehicle;
    callbacks->OnPlayerExitVehicle = S_OnPlayerExitVehicle;
    callbacks->OnPlayerNameChange = S_OnPlayerNameChange;
    callbacks->OnPlayerStateChange = S_OnPlayerStateChange;
    callbacks->OnPlayerActionChange = S_OnPlayerActionChange;
    callbacks->OnPlayerBurningChange = S_OnPlayerBurningChange;
    callbacks->OnPlayerCrouchChange = S_OnPlayerCrouchChange;
    callbacks->OnPlayerKeysChange = S_OnPlayerKeysChange;
    callbacks->OnPlayerBeginTyping = S_OnPlayerBeginTyping;
    callbacks->OnPlayerEndTyping = S_OnPlayerEndTyping;
    callbacks->OnPlayerAwayChange = S_OnPlayerAwayChange;
    callbacks->OnPlayerChat = S_OnPlayerChat;
    callbacks->OnPlayerCommand = S_OnPlayerCommand;
    callbacks->OnPlayerPrivateMessage = S_OnPlayerPrivateMessage;
    callbacks->OnPlayerKeyBindDown = S_OnPlayerKeyBindDown;
    callbacks->OnPlayerKeyBindUp = S_OnPlayerKeyBindUp;
    callbacks->OnPlayerSpectate = S_OnPlayerSpectate;
    callbacks->OnPlayerClientText = S_OnPlayerClientText;
    callbacks->OnVehicleUpdate = S_OnVehicleUpdate;
    callbacks->OnVehicleExplode = S_OnVehicleExplode;
    callbacks->OnVehicleRespawn = S_OnVehicleRespawn;
    callbacks->OnObjectShot = S_OnObjectShot;
    callbacks->OnObjectTouched = S_OnObjectTouched;
    callbacks->OnPickupPickAttempt = S_OnPickupPickAttempt;
    callbacks->OnPickupPicked = S_OnPickupPicked;
    callbacks->OnPickupRespawn = S_OnPickupRespawn;
    callbacks->OnCheckpointEntered = S_OnCheckpointEntered;
    callbacks->OnCheckpointExited = S_OnCheckpointExited;
    callbacks->OnEntityCreatedOrDeleted = S_OnEntityCreatedOrDeleted;
    callbacks->OnPerformanceReport = S_OnPerformanceReport;
    /* Exports the static block itself, which stays at one address while the library is loaded.
       That is what lets a test set answers and the hook after this function has returned. */
    functions->SetPluginExports(g_api.pluginId, &g_api, sizeof(g_api));
    info->apiMajorVersion = TAZU_PLUGIN_API_MAJOR;
    info->apiMinorVersion = TAZU_PLUGIN_API_MINOR;
    return 1;
}
