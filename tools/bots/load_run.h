#pragma once
// One load run: the bots join (a few per second, as players arrive), settle
// (the server streams them in to each other), run for the measured window,
// then leave. Worker threads each drive a share
// of the bots; the calling thread prints the progress line and, when asked,
// samples a server process's CPU time and memory over the window.
#include <cstdint>
#include <functional>

#include "bots/bot.h"
#include "bots/load_stats.h"

struct RunOptions {
    BotOptions bots;
    double durationSeconds = 30.0;   // the measured window
    double joinTimeoutSeconds = 60.0;
    double joinPerSecond = 25.0;     // connection starts per second
    double settleSeconds = 3.0;      // after the last join, before the window opens
    int threads = 4;
    bool progress = true;            // the live line on standard error
    // Called as the measured window opens (true) and closes (false).
    std::function<void(bool)> onWindow;
};

// A process's use of the machine over the measured window.
struct ProcessFigures {
    bool measured = false;
    double cpuPercent = 0.0;   // of one core
    long rssKiB = 0;           // the largest resident set seen
};

struct RunResult {
    CLoadStats stats;
    int bots = 0;
    double windowSeconds = 0.0;
    ProcessFigures process;
};

// `pid` > 0: the process whose CPU and memory to measure.
RunResult RunLoad(const RunOptions& options, int pid);
