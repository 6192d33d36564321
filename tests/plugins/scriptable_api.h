/*
 * The control panel of the scriptable test plugin (scriptable.c), shared by
 * the plugin and the tests.
 *
 * The plugin sets every callback, records each one it receives (except the
 * frame and performance callbacks, which it only counts; the hook still
 * sees them) and exports one
 * ScriptableApi through SetPluginExports. A test finds it with
 *
 *     int id = funcs->FindPlugin("scriptable");
 *     size_t size = 0;
 *     ScriptableApi* api = (ScriptableApi*)funcs->GetPluginExports(id, &size);
 *
 * and then reads the events, sets the answers to the yes/no callbacks, or
 * sets a hook that the plugin calls from inside every callback (after
 * recording it and before answering): the hook may call any server function
 * through api->funcs, so it acts as the plugin itself would.
 *
 * Several copies of the library under other file names are separate plugins,
 * each with its own ScriptableApi.
 */
#ifndef TAZU_TEST_SCRIPTABLE_API_H
#define TAZU_TEST_SCRIPTABLE_API_H

#include <stddef.h>
#include <stdint.h>

#include "tazu_plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SCRIPTABLE_API_VERSION 1
#define SCRIPTABLE_MAX_EVENTS 512
#define SCRIPTABLE_TEXT_SIZE 384
#define SCRIPTABLE_MAX_ARGS 6

typedef struct ScriptableEvent {
    int32_t slot;                        /* the callback's slot, 0 to 43 */
    int32_t argCount;                    /* integer arguments, in order */
    int32_t args[SCRIPTABLE_MAX_ARGS];   /* ids, codes, flags (0/1); sizes cut to 32 bits */
    char text[SCRIPTABLE_TEXT_SIZE];     /* "OnPlayerChat 3 hello": name, then every
                                            argument, strings as they came (a null
                                            string as "(null)") */
} ScriptableEvent;

struct ScriptableApi;

/* Called inside every callback. name/nameSize are the writable name
 * buffer of OnConnectionRequest (null elsewhere). */
typedef void (*ScriptableHook)(void* context, struct ScriptableApi* api, const ScriptableEvent* event,
                               char* name, size_t nameSize);

typedef struct ScriptableApi {
    uint32_t version;                               /* SCRIPTABLE_API_VERSION */
    int32_t pluginId;                               /* as given in TazuPluginInit */
    PluginFuncs* funcs;                             /* the table the plugin received */
    PluginCallbacks* callbacks;                     /* the plugin's own callback record */
    uint8_t answers[TAZU_PLUGIN_CALLBACK_COUNT];    /* the answer to each yes/no callback;
                                                       all 1 at load */
    int32_t countAtInit;                            /* GetPluginCount() inside TazuPluginInit */
    int32_t idFoundAtInit;                          /* FindPlugin(own name) inside it */
    int32_t frameCount;                             /* OnServerFrame calls */
    float lastElapsedSeconds;                       /* its last argument */
    int32_t performanceReports;                     /* OnPerformanceReport calls */
    int32_t eventCount;                             /* events[0 .. eventCount - 1] */
    int32_t droppedEvents;                          /* received after the buffer filled */
    ScriptableEvent events[SCRIPTABLE_MAX_EVENTS];
    ScriptableHook hook;                            /* null: none */
    void* hookContext;
} ScriptableApi;

#ifdef __cplusplus
}
#endif

#endif
