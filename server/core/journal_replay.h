#pragma once
// Runs a recorded session again: the server's own construction and main
// loop, in this process, without a network, on the journal's clock
// readings, with the plugins and scripts of the current folder (refused
// when one differs from the recording). Each pass is fed the messages,
// connection addresses, pings and ban answers the journal holds, and the
// operator's console lines run after the pass that read them; what the
// server sends is compared with the journal's digest, and the replay stops
// at the first pass that differs, naming the player and the message.
#include <cstdint>
#include <functional>
#include <string>

struct ReplayOptions {
    std::string journal;             // the first part's path
    std::string folder = ".";        // where plugins/, scripts/, store/ are
    uint64_t untilPass = UINT64_MAX; // stop after this pass
    bool dump = false;               // print the state where the replay stops
    // Runs once the server is built and before the first pass is fed (tests
    // change a handler here).
    std::function<void()> afterConstruct;
};

struct ReplayResult {
    enum class Outcome { Matched, Diverged, Stopped, Refused, Failed };
    Outcome outcome = Outcome::Failed;
    uint64_t passes = 0;          // passes run
    uint64_t divergedPass = 0;
    int divergedPlayer = -1;      // -1: a message to everybody
    int divergedMessage = -1;
    bool ended = false;           // the journal holds the session's end
    std::string report;           // what was printed about the outcome
};

// `print` gets the replay's own lines (the server's lines go to its output
// routine as always).
ReplayResult ReplayJournal(const ReplayOptions& options, const std::function<void(const std::string&)>& print);
