// tazu-replay: runs a recorded session (journal/SESSION.tzj) again in this
// process, from the server's folder (its plugins/, scripts/ and store/):
//
//   tazu-replay [--until PASS] [--dump] [--folder DIR] FILE
//
// It prints the server's console and log lines as the session made them,
// and stops at the first pass whose messages differ from the recording,
// naming the pass, the player and the message. --until stops after that
// pass; --dump prints the players and vehicles where the replay stopped.
// Exit status: 0 when the replay matched (or stopped as asked), 1 when it
// differed, 2 for a usage error, 3 when it refused (a plugin or script
// differs) or could not run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/journal_replay.h"

int main(int argc, char** argv)
{
    ReplayOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--until" && i + 1 < argc) {
            char* end = nullptr;
            options.untilPass = std::strtoull(argv[++i], &end, 10);
            if (!end || *end != '\0') {
                std::fprintf(stderr, "tazu-replay: --until needs a pass number\n");
                return 2;
            }
        } else if (arg == "--dump") {
            options.dump = true;
        } else if (arg == "--folder" && i + 1 < argc) {
            options.folder = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && options.journal.empty()) {
            options.journal = arg;
        } else {
            options.journal.clear();
            break;
        }
    }
    if (options.journal.empty()) {
        std::fprintf(stderr, "usage: tazu-replay [--until PASS] [--dump] [--folder DIR] FILE\n");
        return 2;
    }
    const ReplayResult result = ReplayJournal(options, [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
    switch (result.outcome) {
    case ReplayResult::Outcome::Matched:
    case ReplayResult::Outcome::Stopped: return 0;
    case ReplayResult::Outcome::Diverged: return 1;
    default: return 3;
    }
}
