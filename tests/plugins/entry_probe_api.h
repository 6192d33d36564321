/*
 * What the entry-point probe (entry_probe.cpp) saw: every slot of the
 * function table called once from inside TazuPluginInit with zero or null
 * arguments, and two calls with real ones. Exported through
 * SetPluginExports.
 */
#ifndef TAZU_TEST_ENTRY_PROBE_API_H
#define TAZU_TEST_ENTRY_PROBE_API_H

#include <stdint.h>

#include "tazu_plugin.h"

#define ENTRY_PROBE_SLOTS (TAZU_PLUGIN_FUNC_COUNT + 1)

typedef struct {
    int32_t called;  /* 0 when the slot was null */
    int64_t integer; /* integer results; pointers as 0 (null) or 1 */
    double real;     /* float and double results */
    int32_t error;   /* GetLastFunctionError right after the call */
} EntryProbeCall;

typedef struct {
    EntryProbeCall slots[ENTRY_PROBE_SLOTS]; /* index = slot number */
    int32_t setServerNameResult;             /* SetServerName("Probe") */
    int32_t sendClientMessageResult;         /* SendClientMessage(-1, ..., "hi") */
} EntryProbe;

#endif
