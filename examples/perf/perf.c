/*
 * perf: how long the server's ticks take, for owners.
 *
 * The server calls OnServerFrame at the end of every main-loop pass with the
 * seconds since the previous pass. A pass is the tick's work plus the
 * loop's pause of 5 ms, so the tick is the frame's duration less that pause
 * (a machine that is short of CPU adds the time it kept the server waiting).
 * The CPU time the server's main thread used in the pass is the tick's work
 * alone, whatever else the machine runs. Every 30 seconds (or every
 * TAZU_PERF_SECONDS) the plugin writes to the log
 *
 *     perf: 6000 frames, tick p50 0.112 ms p99 0.480 ms max 1.905 ms, cpu p50 0.100 ms p99 0.390 ms max 1.2 ms
 *       | Streaming 12345 us, ...
 *
 * with the microseconds per category of the server's latest performance
 * report (which comes every 30 seconds), and a last line at shutdown.
 *
 * Build it with the server (BUILD/examples/plugins/perf.so), copy it to the
 * server's plugins/ folder and list it in server.cfg:
 *
 *     plugins perf
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "tazu_plugin.h"

#define LOOP_PAUSE_SECONDS 0.005
#define MAX_FRAMES 65536 /* 30 s of 5 ms passes, with room to spare */
#define MAX_COUNTERS 16

static PluginFuncs* g_funcs;
static float g_frames[MAX_FRAMES];
static float g_cpu[MAX_FRAMES];
static size_t g_frameCount;
static size_t g_framesSeen; /* including those past MAX_FRAMES */
static float g_maxTick;
static float g_maxCpu;
static double g_lastCpu = -1.0;
static double g_sinceReport;
static double g_reportEvery = 30.0;

static size_t g_counterCount;
static char g_counterNames[MAX_COUNTERS][48];
static uint64_t g_counterValues[MAX_COUNTERS];

static int CompareFloats(const void* a, const void* b)
{
    const float x = *(const float*)a, y = *(const float*)b;
    return x < y ? -1 : x > y ? 1 : 0;
}

/* Of the sorted values. */
static float Percentile(const float* values, double fraction)
{
    size_t rank;
    if (g_frameCount == 0)
        return 0.0f;
    rank = (size_t)(fraction * (double)g_frameCount + 0.999999);
    if (rank < 1)
        rank = 1;
    if (rank > g_frameCount)
        rank = g_frameCount;
    return values[rank - 1];
}

static double ThreadCpuSeconds(void)
{
    struct timespec t;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0)
        return -1.0;
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void Report(void)
{
    char counters[1024] = "";
    size_t used = 0, i;
    if (g_framesSeen == 0)
        return;
    qsort(g_frames, g_frameCount, sizeof g_frames[0], CompareFloats);
    qsort(g_cpu, g_frameCount, sizeof g_cpu[0], CompareFloats);
    for (i = 0; i < g_counterCount && used < sizeof counters; ++i) {
        int n = snprintf(counters + used, sizeof counters - used, "%s%s %llu us", i ? ", " : " | ",
                         g_counterNames[i], (unsigned long long)g_counterValues[i]);
        if (n < 0)
            break;
        used += (size_t)n;
    }
    g_funcs->LogMessage("perf: %lu frames, tick p50 %.3f ms p99 %.3f ms max %.3f ms, cpu p50 %.3f ms p99 %.3f ms "
                        "max %.3f ms%s",
                        (unsigned long)g_framesSeen, Percentile(g_frames, 0.50) * 1000.0,
                        Percentile(g_frames, 0.99) * 1000.0, g_maxTick * 1000.0, Percentile(g_cpu, 0.50) * 1000.0,
                        Percentile(g_cpu, 0.99) * 1000.0, g_maxCpu * 1000.0, counters);
    g_frameCount = 0;
    g_framesSeen = 0;
    g_maxTick = 0.0f;
    g_maxCpu = 0.0f;
}

static void TAZU_CALL OnServerFrame(float elapsedSeconds)
{
    float tick = elapsedSeconds - (float)LOOP_PAUSE_SECONDS;
    const double cpuNow = ThreadCpuSeconds();
    const float cpu = g_lastCpu >= 0.0 && cpuNow >= g_lastCpu ? (float)(cpuNow - g_lastCpu) : 0.0f;
    g_lastCpu = cpuNow;
    if (tick < 0.0f)
        tick = 0.0f;
    if (g_frameCount < MAX_FRAMES) {
        g_frames[g_frameCount] = tick;
        g_cpu[g_frameCount] = cpu;
        ++g_frameCount;
    }
    ++g_framesSeen;
    if (tick > g_maxTick)
        g_maxTick = tick;
    if (cpu > g_maxCpu)
        g_maxCpu = cpu;
    g_sinceReport += elapsedSeconds;
    if (g_sinceReport >= g_reportEvery) {
        g_sinceReport = 0.0;
        Report();
    }
}

static void TAZU_CALL OnPerformanceReport(size_t entryCount, const char** descriptions, const uint64_t* microseconds)
{
    size_t i;
    g_counterCount = 0;
    for (i = 0; i < entryCount && g_counterCount < MAX_COUNTERS; ++i) {
        if (!descriptions[i] || strcmp(descriptions[i], "unused") == 0)
            continue;
        snprintf(g_counterNames[g_counterCount], sizeof g_counterNames[0], "%s", descriptions[i]);
        g_counterValues[g_counterCount++] = microseconds[i];
    }
}

static void TAZU_CALL OnServerShutdown(void)
{
    Report();
}

TAZU_EXPORT uint32_t TAZU_CALL TazuPluginInit(PluginFuncs* functions, PluginCallbacks* callbacks, PluginInfo* info)
{
    const char* every = getenv("TAZU_PERF_SECONDS");
    g_funcs = functions;
    info->apiMajorVersion = TAZU_PLUGIN_API_MAJOR;
    info->apiMinorVersion = TAZU_PLUGIN_API_MINOR;
    if (!functions->LogMessage)
        return 0;
    if (every && atof(every) >= 1.0)
        g_reportEvery = atof(every);
    callbacks->OnServerFrame = OnServerFrame;
    callbacks->OnPerformanceReport = OnPerformanceReport;
    callbacks->OnServerShutdown = OnServerShutdown;
    return 1;
}
