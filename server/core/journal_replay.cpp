/*
 * Runs a recorded session again through a real server and reports the first pass in which it sends
 * something else than the journal holds. The files are compared with the recording first, then a
 * temporary folder is built and becomes the working directory. For each pass the clock and
 * CPassFeed are loaded with the recorded inputs, the server runs, and the digests gathered by
 * CSentCollector are compared with the recorded ones. The first pass covers the start-up, and the
 * last one also the shutdown when the session ended properly. Inputs are handed out in recorded
 * order, so a server that asks differently soon diverges.
 */
#include "core/journal_replay.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/console.h"
#include "core/server.h"
#include "journal/journal_format.h"
#include "journal/journal_reader.h"
#include "journal/sent_digest.h"
#include "net/network.h"
#include "platform/sha256.h"
#include "players/player.h"
#include "players/player_pool.h"
#include "plugins/plugin_manager.h"
#include "world/vehicle.h"

namespace {

namespace fs = std::filesystem;

// Files copied into the replay's folder (so that a plugin or the ban list
// writing them changes nothing of the original); larger ones are linked.
constexpr uintmax_t COPY_LIMIT_BYTES = 16u << 20;

// What the endpoint would have given during one pass.
class CPassFeed final : public INetworkReplay {
public:
    // Sorts one pass into queues by kind and drops what the previous pass left over. The message
    // queue holds pointers into pass, so that object must stay unchanged until DeliverPass has
    // run. Addresses are kept, because connections outlast a pass.
    void Load(const JournalPass& pass)
    {
        m_events.clear();
        m_pings.clear();
        m_bans.clear();
        m_console.clear();
        for (const JournalEvent& event : pass.events) {
            if (event.type == JR_VALUE)
                (event.valueKind == uint8_t(JournalValue::Ping) ? m_pings : m_bans).push_back(event.value);
            else if (event.type == JR_CONSOLE)
                m_console.push_back(event.bytes);
            else
                m_events.push_back(&event);
        }
    }
    // Replays addresses and messages in one sequence, so that a handler asking for an address sees
    // the one that held at that point of the recording.
    void DeliverPass(CNetwork& network) override
    {
        for (const JournalEvent* event : m_events) {
            if (event->type == JR_ADDRESS) {
                if (event->slot >= 0 && event->slot < CNetwork::MAX_CONNECTIONS)
                    m_aAddresses[event->slot] = event->address;
                continue;
            }
            const auto* payload = reinterpret_cast<const uint8_t*>(event->bytes.data());
            network.DispatchMessage(event->id, event->slot, event->receivedId, payload, int(event->bytes.size()));
            // The network library forgets a connection's address as it closes.
            if (event->id == CNetwork::FIRST_HANDLED_ID && event->slot >= 0 && event->slot < CNetwork::MAX_CONNECTIONS)
                m_aAddresses[event->slot] = 0;
        }
        // The pointers are dropped once used; a second call in the same pass delivers nothing.
        m_events.clear();
    }
    uint32_t PlayerAddress(int playerId) override
    {
        return playerId >= 0 && playerId < CNetwork::MAX_CONNECTIONS ? m_aAddresses[playerId] : 0;
    }
    // The player asked about is ignored: answers come back in the order they were recorded. Once
    // they run out the ping is -1, and IsBanned below then answers no.
    int PlayerPing(int) override { return int(Next(m_pings, -1)); }
    bool IsBanned(const char*) override { return Next(m_bans, 0) != 0; }
    const std::vector<std::string>& Console() const { return m_console; }

private:
    // Takes the oldest value off the queue, or gives the fallback without changing anything when
    // the queue is empty.
    static int64_t Next(std::deque<int64_t>& values, int64_t fallback)
    {
        if (values.empty())
            return fallback;
        const int64_t value = values.front();
        values.pop_front();
        return value;
    }
    std::vector<const JournalEvent*> m_events;
    std::deque<int64_t> m_pings, m_bans;
    std::vector<std::string> m_console;
    // Indexed by connection slot; 0 means that no address is known.
    uint32_t m_aAddresses[CNetwork::MAX_CONNECTIONS] = {};
};

// Takes what the replayed server sends.
class CSentCollector final : public IJournalRecorder {
public:
    // The empty methods are those for inputs and console lines. They come from the journal here,
    // so only what the server sends needs collecting.
    void OnMessage(int, int, int, const uint8_t*, int) override {}
    void OnConnectionAddress(int, uint32_t, uint16_t) override {}
    void OnValue(JournalValue, int64_t) override {}
    void OnSent(SendTarget target, int playerId, const BitWriter& message, int priority, int reliability) override
    {
        m_digest.Add(target, playerId, message, priority, reliability);
    }
    void OnConsoleLine(const char*) override {}
    CSentDigest& Digest() { return m_digest; }

private:
    CSentDigest m_digest;
};

std::string TargetText(const SentChain& chain, CServer* server)
{
    // The server can be gone by now, as the last pass is compared after the shutdown. The text
    // then has the player's number without a name.
    auto name = [server](int slot) {
        const CPlayerPool* pool = server ? server->GetPlayerPool() : nullptr;
        const CPlayer* player = pool ? pool->Get(slot) : nullptr;
        return player ? std::string(" '") + player->GetName() + "'" : std::string();
    };
    switch (SendTarget(chain.target)) {
    case SendTarget::Player:
        return chain.player < 0 ? "everybody" : "player " + std::to_string(chain.player) + name(chain.player);
    case SendTarget::AllExcept: return "everybody but player " + std::to_string(chain.player) + name(chain.player);
    case SendTarget::All: return "everybody";
    }
    return "?";
}

// The first chain that differs, in the journal's order, then the replay's.
bool FindDifference(const std::vector<SentChain>& recorded, const std::vector<SentChain>& now, SentChain& was,
                    SentChain& is)
{
    // Packs target, player and message id into one number; adding 1 to the player turns -1 into 0.
    // Target 1, player 3 and id 40 give 0x01040028. The id must stay below 65536, or it would run
    // into the player's bits.
    auto key = [](const SentChain& c) { return uint32_t(c.target) << 24 | uint32_t(uint8_t(c.player + 1)) << 16 | uint32_t(c.id); };
    // The maps serve the lookups only. The loops walk the vectors, which keeps the order in which
    // differences are reported.
    std::map<uint32_t, SentChain> nowByKey, recordedByKey;
    for (const SentChain& chain : now)
        nowByKey[key(chain)] = chain;
    for (const SentChain& chain : recorded)
        recordedByKey[key(chain)] = chain;
    for (const SentChain& chain : recorded) {
        const auto found = nowByKey.find(key(chain));
        // A chain the replay never sent is represented by a copy with count 0, so it differs from
        // any recorded count above 0.
        SentChain other = chain;
        other.count = 0;
        if (found != nowByKey.end())
            other = found->second;
        // Equal counts with unequal digests mean that the same number of messages went out with
        // other content.
        if (other.count != chain.count || other.digest != chain.digest) {
            was = chain;
            is = other;
            return true;
        }
    }
    // Reached only when every recorded chain matched; what can still differ is a chain the replay
    // sent in addition. was gets its target and id with count 0, so the report can name it.
    for (const SentChain& chain : now) {
        if (recordedByKey.count(key(chain)) == 0) {
            was = chain;
            was.count = 0;
            is = chain;
            return true;
        }
    }
    return false;
}

void Dump(CServer& server, uint64_t pass, const std::function<void(const std::string&)>& print)
{
    print("state after pass " + std::to_string(pass) + ", server time " + std::to_string(server.GetTime()) + " ms:");
    const CPlayerPool* pool = server.GetPlayerPool();
    print("  players: " + std::to_string(pool ? pool->GetCount() : 0));
    for (int slot = 0; pool && slot < MAX_PLAYERS; ++slot) {
        const CPlayer* player = pool->Get(slot);
        if (!player)
            continue;
        const Vector3& at = player->GetPosition();
        char line[256];
        std::snprintf(line, sizeof line,
                      "  %3d %-24s %s at (%.2f, %.2f, %.2f) health %u armour %u vehicle %u score %d", slot,
                      player->GetName(), player->m_bSpawned ? "spawned" : "not spawned", double(at.x), double(at.y),
                      double(at.z), unsigned(player->m_byHealth), unsigned(player->m_byArmour),
                      unsigned(player->m_usVehicle), int(player->m_nScore));
        print(line);
    }
    // Vehicles are counted by probing the ids 1 to 1000; without a vehicle pool the count stays 0.
    int vehicles = 0;
    if (CVehiclePool* pool = server.GetVehiclePool())
        for (int id = 1; id <= 1000; ++id)
            vehicles += pool->Get(id) ? 1 : 0;
    print("  vehicles: " + std::to_string(vehicles));
}

// Recorded files (plugins, scripts) that differ from those in the folder.
std::vector<std::string> DifferingFiles(const CJournalReader& reader, const std::string& folder)
{
    std::vector<std::string> differing;
    std::set<std::string> recordedScripts;
    for (const auto& line : reader.Header()) {
        if (line.first != "plugin" && line.first != "script")
            continue;
        // Split at the last blank, because a path may contain blanks itself: "plugins/my mod.so
        // ab12" gives the path "plugins/my mod.so" and the hash "ab12".
        const size_t space = line.second.rfind(' ');
        const std::string path = line.second.substr(0, space);
        const std::string hash = space == std::string::npos ? "" : line.second.substr(space + 1);
        if (line.first == "script")
            recordedScripts.insert(path);
        Sha256Digest digest;
        const bool readable = Sha256File(folder + "/" + path, digest);
        // A file that could not be read when recording and cannot be read now counts as unchanged.
        if (!readable && hash == "unreadable")
            continue;
        if (!readable)
            differing.push_back(path + " (missing)");
        else if (HexText(digest.data(), digest.size()) != hash)
            differing.push_back(path);
    }
    // A script the recording did not have would run too.
    std::error_code error;
    if (fs::is_directory(folder + "/scripts", error))
        for (const auto& entry : fs::recursive_directory_iterator(folder + "/scripts", error))
            if (entry.is_regular_file(error)) {
                // Made relative to the folder, since the header's paths are joined to that folder
                // above and the two have to compare equal.
                const std::string path = fs::relative(entry.path(), folder, error).string();
                if (!recordedScripts.count(path))
                    differing.push_back(path + " (not in the recording)");
            }
    // lua.cfg lies outside scripts/ but is looked up among the recorded scripts, so it needs a
    // test of its own.
    if (fs::exists(folder + "/lua.cfg", error) && !recordedScripts.count("lua.cfg"))
        differing.push_back("lua.cfg (not in the recording)");
    return differing;
}

// A folder of its own for the replayed server: the recorded configuration,
// the original's plugins, scripts and store.
std::string MakeReplayFolder(const CJournalReader& reader, const std::string& folder)
{
    // mkdtemp writes the final name into this array, so it cannot be a constant string. An empty
    // result tells the caller that no folder was made.
    char pattern[] = "/tmp/tazu-replay-XXXXXX";
    if (!mkdtemp(pattern))
        return "";
    const std::string dir = pattern;
    std::ofstream config(dir + "/server.cfg");
    for (const auto& line : reader.Header())
        if (line.first == "config")
            config << line.second << "\n";
    // Closed here so that the settings are on disk before the server reads them.
    config.close();
    std::error_code error;
    // Links are resolved from where they lie, so their targets must be absolute; a relative one
    // would point into the replay's folder.
    const fs::path source = fs::absolute(folder, error);
    // The build's own configuration file is read after server.cfg and would override the recorded
    // settings, so both variants stay out along with the original server.cfg.
    static const std::set<std::string> LEFT_OUT = {"server.cfg", "server32.cfg", "server64.cfg", "server_log.txt",
                                                   "journal"};
    for (const auto& entry : fs::directory_iterator(source, error)) {
        const std::string name = entry.path().filename().string();
        if (LEFT_OUT.count(name))
            continue;
        // Small regular files are copied. Larger ones, and directories other than plugins, become
        // links to the original.
        const fs::path target = fs::path(dir) / name;
        // Plugins are copied: a library loaded again from the same file
        // would keep the state it had.
        if (name == "plugins" && entry.is_directory(error))
            fs::copy(entry.path(), target, fs::copy_options::recursive, error);
        else if (entry.is_regular_file(error) && entry.file_size(error) <= COPY_LIMIT_BYTES)
            fs::copy_file(entry.path(), target, error);
        else
            fs::create_symlink(entry.path(), target, error);
    }
    return dir;
}

}  // namespace

// Returns early with the outcome still at its initial value when the journal or the folder cannot
// be opened. The outcome then changes at most once, to Refused, Diverged, Stopped or Matched.
ReplayResult ReplayJournal(const ReplayOptions& options, const std::function<void(const std::string&)>& print)
{
    ReplayResult result;
    // Lines given to say go into the report as well as to print; the state dump and the echoed
    // console lines use print alone.
    auto say = [&](const std::string& line) {
        result.report += line + "\n";
        print(line);
    };
    CJournalReader reader;
    if (!reader.Open(options.journal)) {
        say("tazu-replay: " + reader.Error());
        return result;
    }
    // Done before the folder is made, so a refusal leaves nothing to tidy up.
    const std::vector<std::string> differing = DifferingFiles(reader, options.folder);
    if (!differing.empty()) {
        std::string names;
        for (const std::string& name : differing)
            names += (names.empty() ? "" : ", ") + name;
        say("tazu-replay: refusing to replay, these differ from the recording: " + names);
        result.outcome = ReplayResult::Outcome::Refused;
        return result;
    }
    // "lua 42" sets TAZU_LUA_SEED to "42". It has to be in the environment before the plugins
    // start.
    const std::string seed = reader.HeaderValue("seed");
    if (seed.compare(0, 4, "lua ") == 0)
        setenv("TAZU_LUA_SEED", seed.c_str() + 4, 1);

    const std::string dir = MakeReplayFolder(reader, options.folder);
    char previous[4096];
    if (dir.empty() || !getcwd(previous, sizeof previous) || chdir(dir.c_str()) != 0) {
        say("tazu-replay: cannot prepare a folder to replay in");
        return result;
    }

    JournalPass pass;
    CReplayClock clock;
    CPassFeed feed;
    CSentCollector sent;
    // Declared after the clock, the feed and the collector it points to, so on return it is
    // destroyed before them.
    auto server = std::make_unique<CServer>(clock);
    server->SetReplay(&feed, &sent);
    // The plugin manager is not owned by the server, so it could still hold plugins from before.
    PluginManager().Reset();

    auto compare = [&](const JournalPass& recorded) {
        // Counts as no difference, so the replay of a crashed session can still end as matched.
        if (!recorded.complete)
            return true;  // the last pass before a crash: nothing to compare with
        SentChain was, is;
        const bool differs = FindDifference(recorded.sent, sent.Digest().Chains(), was, is);
        // Cleared on both outcomes, so the next pass is compared with its own messages only; was
        // and is are copies and remain valid.
        sent.Digest().Clear();
        if (!differs)
            return true;
        result.outcome = ReplayResult::Outcome::Diverged;
        result.divergedPass = recorded.number;
        result.divergedPlayer = was.player;
        result.divergedMessage = was.id;
        say("tazu-replay: pass " + std::to_string(recorded.number) + " differs: message " + std::to_string(was.id) +
            " to " + TargetText(was, server.get()) + ": the journal has " + std::to_string(was.count) +
            " such message(s), the replay sent " + std::to_string(is.count) +
            (was.count == is.count ? " with other content" : ""));
        return false;
    };

    bool ok = reader.NextPass(pass);
    if (ok) {
        // Clock and feed are loaded before the server is built, because the start-up belongs to
        // the first pass and already uses both.
        clock.Load(pass.ms, pass.us);
        feed.Load(pass);
        // Kept in a variable because argv stores only a pointer to its text. The limit is passed
        // as an option since it comes from the command line, not from the configuration.
        const std::string limit = reader.HeaderValue("maxplayers_limit");
        std::vector<const char*> argv = {"tazu-replay", "-allow-server-runas-root"};
        if (!limit.empty()) {
            argv.push_back("-maxplayers");
            argv.push_back(limit.c_str());
        }
        // The plugins are initialised only if the server was constructed; either failure ends the
        // replay before its first tick.
        ok = server->Construct(int(argv.size()), argv.data()) && PluginManager().OnServerInitialise();
        if (!ok)
            say("tazu-replay: the server did not start as recorded");
    }
    if (ok && options.afterConstruct)
        options.afterConstruct();
    // Without tick statistics, a replayed "status" says that no passes were measured.
    CConsole console(*server, nullptr);
    bool going = ok && compare(pass);
    bool shutDown = false;
    while (going) {
        // The start-up pass is not counted: with untilPass at 2 the server ticks twice, and with 0
        // it stops right after the start-up.
        if (result.passes >= options.untilPass) {
            result.outcome = ReplayResult::Outcome::Stopped;
            break;
        }
        // Saved because NextPass writes into pass, whose number may no longer be the old one after
        // a failed read.
        const uint64_t previousPass = pass.number;
        if (!reader.NextPass(pass)) {
            if (!reader.Error().empty())
                say("tazu-replay: after pass " + std::to_string(previousPass) + ": " + reader.Error());
            break;
        }
        clock.Load(pass.ms, pass.us);
        feed.Load(pass);
        server->Tick();
        ++result.passes;
        // The console reads its lines between passes, as the main loop has it.
        for (const std::string& line : feed.Console()) {
            print("> " + line);
            console.Run(line);
        }
        if (reader.Ended()) {
            // The last pass holds the shutdown as well.
            PluginManager().OnServerShutdown();
            // Destroyed before the comparison, so that anything sent while closing is still
            // counted in this pass. From here on the console's reference is dead, and the loop
            // ends below without using it.
            server.reset();
            shutDown = true;
        }
        going = compare(pass);
        if (reader.Ended())
            break;
    }
    // Still Failed after a good start means that no difference and no pass limit ended the loop. A
    // journal that stops early lands here too, with ended left false.
    if (ok && result.outcome == ReplayResult::Outcome::Failed) {
        result.outcome = ReplayResult::Outcome::Matched;
        result.ended = reader.Ended();
        say("tazu-replay: " + std::to_string(result.passes) + " passes replayed without a difference" +
            (reader.Ended() ? ", to the session's end" : ", to the end of the journal"));
    } else if (result.outcome == ReplayResult::Outcome::Stopped) {
        say("tazu-replay: stopped after pass " + std::to_string(pass.number) + ", no difference so far");
    }
    if (options.dump && server)
        Dump(*server, pass.number, print);
    // For every way out that left the server alive: a difference, the pass limit or a journal
    // without an end. Plugins hear of the shutdown only if the start succeeded.
    if (!shutDown && server) {
        if (ok)
            PluginManager().OnServerShutdown();
        server.reset();
    }
    // The working directory is restored before the folder is deleted. remove_all removes links
    // themselves, not what they point to, so the linked originals stay.
    if (chdir(previous) != 0)
        say("tazu-replay: cannot return to " + std::string(previous));
    std::error_code error;
    fs::remove_all(dir, error);
    return result;
}
