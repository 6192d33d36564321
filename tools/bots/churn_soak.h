#pragma once
// The long soak of a real server process: tazu-server (with the perf
// plugin) runs from a temporary folder with a small store while up to N bots
// join, play, chat and leave in churn, some of them downloading the store,
// and a query client asks the server-browser questions all the time. Every
// minute one line gives the server's resident memory, open file descriptors,
// CPU and the perf plugin's tick figures for that minute, with what the
// clients did; the last line sums it up.
#include <string>

struct ChurnSoakOptions {
    std::string serverPath;      // empty: next to this program's folder
    std::string perfPlugin;      // empty: BUILD/examples/plugins/perf.so
    double minutes = 60.0;
    int bots = 100;
    double rateHz = 20.0;
    double chatSeconds = 15.0;   // each bot chats about this often
    double lifeMinSeconds = 30.0, lifeMaxSeconds = 150.0;  // a bot's stay
    int downloadOneIn = 8;       // this share of the joins fetches the store
    double queriesPerSecond = 20.0;
    bool keep = false;           // leave the server's folder behind
};

// 0 when the server stayed up and answered throughout, 1 otherwise.
int RunChurnSoak(const ChurnSoakOptions& options);
