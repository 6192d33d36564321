// tazu-replay: runs a recorded session (journal/SESSION.tzj) again in this
// process, from the server's folder (its plugins/, scripts/ and store/):
//
//   tazu-replay [--until PASS] [--dump] [--folder DIR] FILE
//   tazu-replay --corpus FUZZ_DIR FILE
//
// It prints the server's console and log lines as the session made them,
// and stops at the first pass whose messages differ from the recording,
// naming the pass, the player and the message. --until stops after that
// pass; --dump prints the players and vehicles where the replay stopped.
// --corpus replays nothing: it turns the journal's client messages into
// seed inputs of the handler fuzz targets that fuzz/CMakeLists.txt lists,
// FUZZ_DIR/corpus/TARGET/journal-NNNN (each player's messages of the
// target's identifiers, in order, as the joined and spawned player; its
// join request from the connection that has not joined).
//
// Exit status: 0 when the replay matched (or stopped as asked), 1 when it
// differed, 2 for a usage error, 3 when it refused (a plugin or script
// differs) or could not run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/journal_replay.h"
#include "journal/journal_format.h"
#include "journal/journal_reader.h"
#include "net/network.h"
#include "shared/message_ids.h"

namespace {

constexpr size_t MESSAGES_PER_SEED = 64;   // what the fuzz target reads of one input
constexpr size_t SEEDS_PER_TARGET = 40;
constexpr uint8_t FLAG_SPAWNED = 8;       // the joined player is spawned first
constexpr uint8_t FLAG_NOT_JOINED = 1;    // sent by the connection that has not joined

struct FuzzTarget {
    std::string name;
    bool anyId = false;
    std::vector<int> ids;
};

// The handler targets of fuzz/CMakeLists.txt: "NAME|handlers_fuzz.cpp|IDS".
std::vector<FuzzTarget> ReadTargets(const std::string& fuzzDir)
{
    std::vector<FuzzTarget> targets;
    std::ifstream file(fuzzDir + "/CMakeLists.txt");
    std::string line;
    while (std::getline(file, line)) {
        const size_t open = line.find('"'), close = line.rfind('"');
        if (open == std::string::npos || close <= open || line.find("|handlers_fuzz.cpp|") == std::string::npos)
            continue;
        const std::string entry = line.substr(open + 1, close - open - 1);
        FuzzTarget target;
        target.name = entry.substr(0, entry.find('|'));
        const std::string ids = entry.substr(entry.rfind('|') + 1);
        target.anyId = ids == "any";
        std::stringstream list(ids);
        std::string id;
        while (!target.anyId && std::getline(list, id, ','))
            target.ids.push_back(std::atoi(id.c_str()));
        targets.push_back(target);
    }
    return targets;
}

int WriteCorpus(const std::string& fuzzDir, const std::string& journal)
{
    const std::vector<FuzzTarget> targets = ReadTargets(fuzzDir);
    if (targets.empty()) {
        std::fprintf(stderr, "tazu-replay: no handler targets in %s/CMakeLists.txt\n", fuzzDir.c_str());
        return 3;
    }
    CJournalReader reader;
    if (!reader.Open(journal)) {
        std::fprintf(stderr, "tazu-replay: %s\n", reader.Error().c_str());
        return 3;
    }
    // Each player's messages after its join, in order, until it leaves.
    std::map<int, std::vector<std::pair<int, std::string>>> open;
    std::vector<std::vector<std::pair<int, std::string>>> sessions;
    JournalPass pass;
    while (reader.NextPass(pass))
        for (const JournalEvent& event : pass.events) {
            if (event.type != JR_MESSAGE || event.slot < 0)
                continue;
            if (event.id == MSG_JOIN_REQUEST) {
                open[event.slot].clear();
                open[event.slot].emplace_back(event.id, event.bytes);
            } else if (event.id == CNetwork::FIRST_HANDLED_ID) {
                if (!open[event.slot].empty()) {
                    open[event.slot].emplace_back(event.id, event.bytes);
                    sessions.push_back(open[event.slot]);
                }
                open.erase(event.slot);
            } else if (event.id != CNetwork::FIRST_HANDLED_ID + 1) {
                open[event.slot].emplace_back(event.id, event.bytes);
            }
        }
    for (auto& left : open)
        if (!left.second.empty())
            sessions.push_back(left.second);

    for (const FuzzTarget& target : targets) {
        std::set<std::string> seeds;
        for (const auto& session : sessions) {
            std::string seed;
            size_t count = 0;
            auto flush = [&] {
                if (count > 0 && seeds.size() < SEEDS_PER_TARGET)
                    seeds.insert(seed);
                seed.clear();
                count = 0;
            };
            for (const auto& message : session) {
                int selector = message.first;
                if (!target.anyId) {
                    selector = -1;
                    for (size_t i = 0; i < target.ids.size(); ++i)
                        if (target.ids[i] == message.first)
                            selector = int(i);
                    if (selector < 0)
                        continue;
                    seed += char(selector);
                } else {
                    seed += char(selector >> 8);
                    seed += char(selector);
                }
                const size_t length = message.second.size() < 0xFFFF ? message.second.size() : 0xFFFF;
                // A join comes from the connection that has not joined yet.
                seed += char(message.first == MSG_JOIN_REQUEST ? FLAG_NOT_JOINED : FLAG_SPAWNED);
                seed += char(length >> 8);
                seed += char(length);
                seed.append(message.second, 0, length);
                if (++count == MESSAGES_PER_SEED)
                    flush();
            }
            flush();
        }
        const std::string folder = fuzzDir + "/corpus/" + target.name;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        int n = 0;
        for (const std::string& seed : seeds) {
            char name[32];
            std::snprintf(name, sizeof name, "/journal-%04d", ++n);
            std::ofstream(folder + name, std::ios::binary) << seed;
        }
        std::printf("%s: %d seeds\n", target.name.c_str(), n);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    ReplayOptions options;
    std::string corpus;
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
        } else if (arg == "--corpus" && i + 1 < argc) {
            corpus = argv[++i];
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
        std::fprintf(stderr, "usage: tazu-replay [--until PASS] [--dump] [--folder DIR] FILE\n"
                             "       tazu-replay --corpus FUZZ_DIR FILE\n");
        return 2;
    }
    if (!corpus.empty())
        return WriteCorpus(corpus, options.journal);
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
