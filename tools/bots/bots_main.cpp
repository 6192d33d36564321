// tazu-bots: up to 200 headless clients in one process against a server
// (127.0.0.1:8192 unless told otherwise). Each bot connects, joins under its
// own name, selects a class, spawns, and walks a small circle or stands still
// while it sends its synchronisation at a fixed rate; optionally it chats.
// It prints join times, reports sent and relays received per second, relay
// latency, gaps in the relayed sequence, disconnects and refusals; --json
// prints the same as one JSON object. It stops by itself: the bots join (for
// at most --join-timeout seconds), run for --duration seconds and leave.
//
// --compare runs the same load against tazu-bare-relay and then against
// tazu-server (both started here, on a free loopback port, from the build
// directory or --bare / --server), with their CPU time and resident memory
// from /proc, and prints both rows and their ratios. With --floor it first
// runs tazu-udp-floor (the same fan-out over plain UDP, its own clients) for
// a third row, and each row's CPU cost per relay in nanoseconds. With --mode drive the
// bots drive cars the server's cars plugin (examples/cars) makes for them;
// --compare then runs only tazu-server, with that plugin, as the bare relay
// has no cars.
//
// Exit status: 0 when every bot joined and none was disconnected, 1
// otherwise, 2 for a usage error.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bots/load_run.h"
#include "bots/proc_usage.h"
#include "bots/web_watchers.h"

namespace {

constexpr int MAX_BOTS = 200;

// Filled by ParseOptions alone. An empty path means that the comparison looks for the program or
// plugin relative to this executable, and a pid of 0 means that no process was named.
struct Options {
    RunOptions run;
    bool json = false;
    bool compare = false;
    std::string serverPath;
    std::string barePath;
    std::string perfPlugin;
    std::string carsPlugin;
    bool keep = false;  // --compare: leave the servers' folders (logs) behind
    bool floor = false;  // --compare: the plain-UDP floor first
    std::string floorPath;
    bool web = false;   // --compare --web: tazu-server without, then with tazu-web
    std::string webPlugin;
    int watchers = 5;
    int pid = 0;  // an already running server to measure
};

// Goes to stderr, so that standard output carries nothing but results.
void Usage()
{
    std::fprintf(stderr,
                 "usage: tazu-bots [HOST [PORT]] [options]\n"
                 "  --bots N            clients, 1 to %d (default 10)\n"
                 "  --rate HZ           synchronisation reports per second per bot, 1 to 100 (default 20)\n"
                 "  --duration S        measured seconds after everybody joined, 1 to 3600 (default 30)\n"
                 "  --join-timeout S    longest wait for everybody to join (default 60)\n"
                 "  --join-rate N       connections started per second (default 25)\n"
                 "  --settle S          wait after the last join before measuring (default 3)\n"
                 "  --mode walk|stand|drive  what the bots do once spawned (default walk); drive:\n"
                 "                      get into the car the cars plugin made and drive a circle\n"
                 "  --spread            one bot every 400 m (nobody in view); default: all within 60 m\n"
                 "  --chat S            each bot chats about every S seconds (default: never)\n"
                 "  --password TEXT     the server's password\n"
                 "  --magic HEX         the join magic (default %08X)\n"
                 "  --threads N         worker threads (default 4)\n"
                 "  --pid PID           measure this server process's CPU and memory too\n"
                 "  --json              one JSON object instead of the text report\n"
                 "  --quiet             no progress line\n"
                 "  --compare           bare relay, then tazu-server, on a free loopback port\n"
                 "  --floor             --compare: tazu-udp-floor first (plain UDP, no RakNet)\n"
                 "  --floor-tool PATH   tazu-udp-floor for --floor (default: beside this program)\n"
                 "  --server PATH       tazu-server for --compare (default: next to this program's folder)\n"
                 "  --bare PATH         tazu-bare-relay for --compare (default: beside this program)\n"
                 "  --keep              --compare: keep the servers' temporary folders and logs\n"
                 "  --perf-plugin PATH  plugin giving the server's tick figures in --compare\n"
                 "                      (default: BUILD/examples/plugins/perf.so when present)\n"
                 "  --cars-plugin PATH  plugin giving each player a car, for --compare --mode drive\n"
                 "                      (default: BUILD/examples/plugins/cars.so)\n"
                 "  --web               --compare: tazu-server without, then with the web admin and\n"
                 "                      --watchers WebSocket watchers of its map, instead of the bare relay\n"
                 "  --web-plugin PATH   the web admin (default: BUILD/plugins/tazu-web.so)\n"
                 "  --watchers N        map watchers for --web, 0 to 50 (default 5)\n",
                 MAX_BOTS, JOIN_MAGIC_CODE);
}

bool ParseNumber(const char* text, double low, double high, double& out)
{
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // The range test is written in the negative so that NaN fails it as well. Trailing characters
    // fail too: "20x" is not read as 20. The output is left untouched on failure.
    if (!end || *end != '\0' || !(v >= low && v <= high))
        return false;
    out = v;
    return true;
}

// Goes through the arguments once; later options overwrite earlier ones. Returning false makes
// main print the usage text. It does not check options against each other: --floor without
// --compare, for instance, is accepted and has no effect.
bool ParseOptions(int argc, char** argv, Options& options)
{
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        double v = 0;
        // Consumes the next argument and leaves the value in v. With no argument left it returns
        // false without moving on, so the caller reports a usage error.
        auto number = [&](double low, double high) { return hasValue && ParseNumber(argv[++i], low, high, v); };
        if (arg == "--bots") {
            if (!number(1, MAX_BOTS))
                return false;
            // Fractions are cut off: 10.7 gives 10 bots.
            options.run.bots.bots = int(v);
        } else if (arg == "--rate") {
            if (!number(1, 100))
                return false;
            options.run.bots.rateHz = v;
        } else if (arg == "--duration") {
            if (!number(1, 3600))
                return false;
            options.run.durationSeconds = v;
        } else if (arg == "--join-timeout") {
            if (!number(1, 600))
                return false;
            options.run.joinTimeoutSeconds = v;
        } else if (arg == "--settle") {
            if (!number(0, 600))
                return false;
            options.run.settleSeconds = v;
        } else if (arg == "--join-rate") {
            if (!number(1, 1000))
                return false;
            options.run.joinPerSecond = v;
        } else if (arg == "--threads") {
            if (!number(1, 64))
                return false;
            options.run.threads = int(v);
        } else if (arg == "--chat") {
            if (!number(0.1, 3600))
                return false;
            options.run.bots.chatSeconds = v;
        } else if (arg == "--pid") {
            if (!number(1, 1e9))
                return false;
            // The process is measured but not started or stopped by this program; main just passes
            // the number to RunLoad.
            options.pid = int(v);
        } else if (arg == "--mode" && hasValue) {
            // Options that take text test hasValue in their condition. Without a value they match
            // no branch and end in the last else as an error.
            const std::string mode = argv[++i];
            if (mode == "walk")
                options.run.bots.mode = BotMode::Walk;
            else if (mode == "stand")
                options.run.bots.mode = BotMode::Stand;
            else if (mode == "drive")
                options.run.bots.mode = BotMode::Drive;
            else
                return false;
        } else if (arg == "--magic" && hasValue) {
            char* end = nullptr;
            // Read as hexadecimal, with or without 0x in front. An unsigned long may be wider than
            // 32 bits, so the limit is tested before the value is narrowed.
            const unsigned long magic = std::strtoul(argv[++i], &end, 16);
            if (!end || *end != '\0' || magic > 0xFFFFFFFFul)
                return false;
            options.run.bots.magic = uint32_t(magic);
        } else if (arg == "--password" && hasValue) {
            options.run.bots.password = argv[++i];
        } else if (arg == "--server" && hasValue) {
            options.serverPath = argv[++i];
        } else if (arg == "--floor-tool" && hasValue) {
            options.floorPath = argv[++i];
        } else if (arg == "--floor") {
            options.floor = true;
        } else if (arg == "--bare" && hasValue) {
            options.barePath = argv[++i];
        } else if (arg == "--perf-plugin" && hasValue) {
            options.perfPlugin = argv[++i];
        } else if (arg == "--cars-plugin" && hasValue) {
            options.carsPlugin = argv[++i];
        } else if (arg == "--spread") {
            options.run.bots.spread = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--quiet") {
            options.run.progress = false;
        } else if (arg == "--compare") {
            options.compare = true;
        } else if (arg == "--keep") {
            options.keep = true;
        } else if (arg == "--web") {
            options.web = true;
        } else if (arg == "--web-plugin" && hasValue) {
            options.webPlugin = argv[++i];
        } else if (arg == "--watchers") {
            if (!number(0, 50))
                return false;
            options.watchers = int(v);
        } else if (!arg.empty() && arg[0] != '-' && positional == 0) {
            // The first bare word is the host and the second the port. A third one, or an unknown
            // option, falls through to the final else.
            options.run.bots.host = arg;
            ++positional;
        } else if (!arg.empty() && arg[0] != '-' && positional == 1) {
            if (!ParseNumber(arg.c_str(), 1, 65535, v))
                return false;
            options.run.bots.port = uint16_t(v);
            ++positional;
        } else {
            return false;
        }
    }
    return true;
}

// ---- Figures ----

struct Row {
    // Names the target in both output forms; RunTarget or main sets it together with the result.
    std::string target;
    RunResult result;
    // From the perf plugin's reports: the pass less its pause, and the main
    // thread's CPU time per pass.
    double tickP50Ms = -1, tickP99Ms = -1, tickMaxMs = -1;
    // The value -1 stands for no report. The printers look at tickP50Ms to decide whether to show
    // tick figures at all, so ReadTickFigures sets the medians only when it found a complete
    // report.
    double cpuP50Ms = -1, cpuP99Ms = -1, cpuMaxMs = -1;
};

// Derived from a RunResult each time it is needed and not stored. Times are in milliseconds, rates
// are per second of the measured window.
struct Figures {
    int joined, notJoined, refused;
    double joinP50, joinP99, joinMax;
    double sentPerSecond, relaysPerSecond;
    double relayP50, relayP99, relayMax;
};

Figures Summarise(RunResult& r)
{
    CLoadStats& s = r.stats;
    Figures f{};
    f.joined = int(s.joinMs.size());
    for (const auto& [reason, count] : s.refusals)
        f.refused += count;
    f.notJoined = r.bots - f.joined - f.refused;
    f.joinP50 = Percentile(s.joinMs, 0.50);
    f.joinP99 = Percentile(s.joinMs, 0.99);
    f.joinMax = Percentile(s.joinMs, 1.0);
    // A run without a measured window has length 0; dividing by 1 instead keeps the rates finite.
    const double window = r.windowSeconds > 0 ? r.windowSeconds : 1.0;
    f.sentPerSecond = double(s.sent) / window;
    f.relaysPerSecond = double(s.relays) / window;
    // The latency statistics are in microseconds, the figures in milliseconds.
    f.relayP50 = s.latency.PercentileUs(0.50) / 1000.0;
    f.relayP99 = s.latency.PercentileUs(0.99) / 1000.0;
    f.relayMax = double(s.latency.MaxUs()) / 1000.0;
    return f;
}

// Puts a backslash before quotes and backslashes and drops control characters, so a line break in
// a name vanishes from the output.
std::string JsonEscape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        // The cast matters where char is signed: bytes of UTF-8 text would be negative there and
        // would be dropped as control characters.
        if (static_cast<unsigned char>(c) >= 0x20)
            out += c;
    }
    return out;
}

// Prints one object without a line end, so that callers can place it in an array or finish the
// line themselves. CPU, memory and tick fields are left out when they were not measured, and
// readers of the JSON must expect that.
void PrintJsonRow(Row& row, const Options& options)
{
    const Figures f = Summarise(row.result);
    const CLoadStats& s = row.result.stats;
    std::printf("{\"target\":\"%s\",\"bots\":%d,\"rate_hz\":%g,\"spread\":%s,\"window_s\":%.2f,"
                "\"joined\":%d,\"not_joined\":%d,\"join_ms\":{\"p50\":%.1f,\"p99\":%.1f,\"max\":%.1f},"
                "\"sent_per_s\":%.0f,\"relays_per_s\":%.0f,\"relay_ms\":{\"p50\":%.3f,\"p99\":%.3f,\"max\":%.3f},"
                "\"relay_gaps\":%llu,\"relays_late\":%llu,\"chat_sent\":%llu,\"chat_received\":%llu,"
                "\"disconnects\":%d,\"refusals\":{",
                JsonEscape(row.target).c_str(), row.result.bots, options.run.bots.rateHz,
                options.run.bots.spread ? "true" : "false", row.result.windowSeconds, f.joined, f.notJoined,
                f.joinP50, f.joinP99, f.joinMax, f.sentPerSecond, f.relaysPerSecond, f.relayP50, f.relayP99,
                f.relayMax, (unsigned long long)s.gaps, (unsigned long long)s.late, (unsigned long long)s.chatSent,
                (unsigned long long)s.chatReceived, s.disconnects);
    // Puts a comma before each entry but the first; with no refusals the object stays empty.
    bool first = true;
    for (const auto& [reason, count] : s.refusals) {
        std::printf("%s\"%s\":%d", first ? "" : ",", JsonEscape(reason).c_str(), count);
        first = false;
    }
    std::printf("}");
    if (row.result.process.measured)
        std::printf(",\"cpu_percent\":%.1f,\"rss_kib\":%ld", row.result.process.cpuPercent,
                    row.result.process.rssKiB);
    if (row.tickP50Ms >= 0)
        std::printf(",\"tick_ms\":{\"p50\":%.3f,\"p99\":%.3f,\"max\":%.3f},\"tick_cpu_ms\":{\"p50\":%.3f,"
                    "\"p99\":%.3f,\"max\":%.3f}",
                    row.tickP50Ms, row.tickP99Ms, row.tickMaxMs, row.cpuP50Ms, row.cpuP99Ms, row.cpuMaxMs);
    std::printf("}");
}

void PrintTextRow(Row& row)
{
    const Figures f = Summarise(row.result);
    const CLoadStats& s = row.result.stats;
    std::printf("%s: %d bots, measured %.1f s\n", row.target.c_str(), row.result.bots, row.result.windowSeconds);
    std::printf("  joined         %d (not joined %d, refused %d)\n", f.joined, f.notJoined, f.refused);
    for (const auto& [reason, count] : s.refusals)
        std::printf("    refused: %s x%d\n", reason.c_str(), count);
    std::printf("  join time      p50 %.1f ms  p99 %.1f ms  max %.1f ms\n", f.joinP50, f.joinP99, f.joinMax);
    std::printf("  sent           %.0f reports/s\n", f.sentPerSecond);
    std::printf("  relays         %.0f /s  (gaps %llu, late %llu)\n", f.relaysPerSecond,
                (unsigned long long)s.gaps, (unsigned long long)s.late);
    std::printf("  relay latency  p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", f.relayP50, f.relayP99, f.relayMax);
    // Leaves the chat line out of runs in which no bot chatted during the window.
    if (s.chatSent > 0)
        std::printf("  chat           %llu sent, %llu lines received\n", (unsigned long long)s.chatSent,
                    (unsigned long long)s.chatReceived);
    std::printf("  disconnects    %d\n", s.disconnects);
    if (row.result.process.measured)
        std::printf("  server         CPU %.1f %% of one core, RSS %.1f MiB\n", row.result.process.cpuPercent,
                    double(row.result.process.rssKiB) / 1024.0);
    if (row.tickP50Ms >= 0)
        std::printf("  server tick    p50 %.3f ms  p99 %.3f ms  max %.3f ms (CPU p50 %.3f ms  p99 %.3f ms  max %.3f ms)\n",
                    row.tickP50Ms, row.tickP99Ms, row.tickMaxMs, row.cpuP50Ms, row.cpuP99Ms, row.cpuMaxMs);
}

double Ratio(double a, double b)
{
    // A base of zero gives 0 and not infinity, which would not be valid JSON.
    return b > 0 ? a / b : 0.0;
}

// CPU time per relay received, in nanoseconds: a process's cost of one relay.
double NsPerRelay(double cpuPercent, double relaysPerSecond)
{
    // CPU percent is of one core, so 50 % is half a second of CPU time per second. At 100000
    // relays per second that makes 0.5e9 / 100000 = 5000 ns each.
    return relaysPerSecond > 0 ? cpuPercent / 100.0 * 1e9 / relaysPerSecond : 0.0;
}

// The floor's row as tazu-udp-floor printed it (one JSON object), and the
// few figures the comparison uses.
struct FloorRow {
    // Kept word for word, because the JSON report prints the floor's own object as its first row.
    std::string json;
    double cpuPercent = 0, relaysPerSecond = 0, relayP50 = 0, relayP99 = 0, datagramsPerSecond = 0;
};

// A plain text search, enough for the known one-line output. It takes the first match, so for a
// key that can occur in several nested objects the caller must cut the text first. A missing key
// gives 0, just like a real zero.
double JsonNumber(const std::string& json, const char* key)
{
    const std::string quoted = std::string("\"") + key + "\":";
    const size_t at = json.find(quoted);
    return at == std::string::npos ? 0.0 : std::strtod(json.c_str() + at + quoted.size(), nullptr);
}

// Each ratio is server over bare relay, so 1.50 for CPU means half as much again. The p99 is also
// given as a difference, since a ratio of two very small latencies says little. The JSON form is a
// bare member without braces or comma; Compare adds those.
void PrintRatios(Row& bare, Row& server, bool json)
{
    const Figures b = Summarise(bare.result), s = Summarise(server.result);
    const double cpu = Ratio(server.result.process.cpuPercent, bare.result.process.cpuPercent);
    const double rss = Ratio(double(server.result.process.rssKiB), double(bare.result.process.rssKiB));
    const double relays = Ratio(s.relaysPerSecond, b.relaysPerSecond);
    const double p99 = Ratio(s.relayP99, b.relayP99);
    if (json) {
        std::printf("\"ratios\":{\"cpu\":%.2f,\"rss\":%.2f,\"relays_per_s\":%.2f,\"relay_p99\":%.2f,"
                    "\"relay_p99_extra_ms\":%.3f}",
                    cpu, rss, relays, p99, s.relayP99 - b.relayP99);
        return;
    }
    std::printf("server / bare relay: CPU x%.2f, RSS x%.2f, relays/s x%.2f, relay p99 x%.2f (%+.2f ms)\n", cpu, rss,
                relays, p99, s.relayP99 - b.relayP99);
}

// Sets the three costs per relay side by side. The floor's rate and CPU come from its own output,
// the other two from the bots' counts and the measured process, all turned into nanoseconds by
// NsPerRelay.
void PrintFloor(const FloorRow& floor, Row& bare, Row& server, bool json)
{
    const Figures b = Summarise(bare.result), s = Summarise(server.result);
    const double nsFloor = NsPerRelay(floor.cpuPercent, floor.relaysPerSecond);
    const double nsBare = NsPerRelay(bare.result.process.cpuPercent, b.relaysPerSecond);
    const double nsServer = NsPerRelay(server.result.process.cpuPercent, s.relaysPerSecond);
    if (json) {
        std::printf("\"ns_per_relay\":{\"floor\":%.0f,\"bare\":%.0f,\"server\":%.0f}", nsFloor, nsBare, nsServer);
        return;
    }
    std::printf("CPU per relay: floor %.0f ns, bare relay %.0f ns, server %.0f ns\n", nsFloor, nsBare, nsServer);
}

void PrintFloorText(const FloorRow& floor)
{
    std::printf("udp floor (plain UDP, its own clients)\n");
    std::printf("  relays         %.0f /s\n", floor.relaysPerSecond);
    std::printf("  relay latency  p50 %.2f ms  p99 %.2f ms\n", floor.relayP50, floor.relayP99);
    std::printf("  relay thread   CPU %.1f %% of one core, %.0f datagrams/s\n", floor.cpuPercent,
                floor.datagramsPerSecond);
}

std::string MakeDirectory(const char* tag);

// Runs tazu-udp-floor with the load's figures (no shell in between); false
// when it did not run to its end or printed no row.
bool RunFloor(const std::string& tool, const Options& options, FloorRow& row)
{
    // The %g form gives "20" for 20.0 and "0.5" for 0.5, without trailing zeros.
    auto number = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return std::string(text);
    };
    // At least two clients are asked for, because a single one has nobody to relay to.
    const std::vector<std::string> argv = {tool, "--bots", std::to_string(std::max(2, options.run.bots.bots)),
                                           "--rate", number(options.run.bots.rateHz), "--settle",
                                           number(options.run.settleSeconds), "--duration",
                                           number(options.run.durationSeconds), "--json"};
    const std::string directory = MakeDirectory("floor");
    if (directory.empty())
        return false;
    if (options.run.progress)
        std::fprintf(stderr, "tazu-bots: udp floor (%s)\n", tool.c_str());
    const std::string output = directory + "/output.txt";
    const int pid = StartProgram(argv, directory, output);
    // Stays at -1 if the program did not start or could not be waited for. WIFEXITED is false for
    // that value, so the final test fails.
    int status = -1;
    if (pid > 0)
        waitpid(pid, &status, 0);
    std::ifstream in(output);
    std::string line;
    // The last line that opens with a brace is taken as the row; anything else the tool printed is
    // passed over.
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '{')
            row.json = line;
    }
    // Removal is done as far as possible; an error here must not spoil a finished run.
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
    if (row.json.empty())
        return false;
    row.cpuPercent = JsonNumber(row.json, "cpu_percent");
    row.relaysPerSecond = JsonNumber(row.json, "relays_per_s");
    row.datagramsPerSecond = JsonNumber(row.json, "datagrams_per_s");
    // Searches from the relay_ms object onwards, so that a p50 or p99 standing earlier in the line
    // is not taken by mistake.
    const size_t latency = row.json.find("\"relay_ms\":");
    if (latency != std::string::npos) {
        const std::string rest = row.json.substr(latency);
        row.relayP50 = JsonNumber(rest, "p50");
        row.relayP99 = JsonNumber(rest, "p99");
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool AllIn(Row& row)
{
    // The strict test behind the exit status: as many join times as bots, no bot lost while
    // running and no refusal of any kind.
    return int(row.result.stats.joinMs.size()) == row.result.bots && row.result.stats.disconnects == 0 &&
           row.result.stats.refusals.empty();
}

// ---- --compare ----

bool Exists(const std::string& path)
{
    // Tests for existence alone. A file that is present but cannot be run shows up later, when it
    // is started.
    return access(path.c_str(), F_OK) == 0;
}

std::string MakeDirectory(const char* tag)
{
    std::string pattern = std::string("/tmp/tazu-bots-") + tag + "-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs a writable, NUL-terminated copy
    // of the pattern. An empty string tells the caller that it failed.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = mkdtemp(buffer.data());
    return made ? made : "";
}

long FileSize(const std::string& path)
{
    // Opened at its end, so the read position is the size. A log that does not exist yet counts as
    // 0, which makes the window start at the beginning of the file.
    std::ifstream file(path, std::ios::ate | std::ios::binary);
    return file ? long(file.tellg()) : 0;
}

// The perf plugin's reports written to the log within the measured window
// (between the two byte offsets): the median of their p50s, the largest of
// their p99s and maximums.
void ReadTickFigures(const std::string& logPath, long from, long to, Row& row)
{
    std::ifstream log(logPath, std::ios::binary);
    // Starts at the size the log had when the window opened, which skips reports from the time of
    // joining and settling.
    log.seekg(from);
    std::string line;
    std::vector<double> p50s, cpu50s;
    // The position is tested before each line is read, so a line that begins before the end offset
    // is still read whole. On a missing file or at the end of the log tellg gives -1, which ends
    // the loop.
    while (log.tellg() >= 0 && long(log.tellg()) < to && std::getline(log, line)) {
        const size_t at = line.find("tick p50 ");
        double p50 = 0, p99 = 0, max = 0, cpu50 = 0, cpu99 = 0, cpuMax = 0;
        if (at == std::string::npos ||
            std::sscanf(line.c_str() + at, "tick p50 %lf ms p99 %lf ms max %lf ms, cpu p50 %lf ms p99 %lf ms max %lf ms",
                        &p50, &p99, &max, &cpu50, &cpu99, &cpuMax) != 6)
            continue;
        // Each report is already a summary of many ticks. The median of their p50s gives a typical
        // value, while the largest p99 and maximum keep a single bad stretch visible. For p50s of
        // 1.0, 1.2 and 4.0 ms the row does not simply show the worst one.
        p50s.push_back(p50);
        cpu50s.push_back(cpu50);
        row.tickP99Ms = std::max(row.tickP99Ms, p99);
        row.tickMaxMs = std::max(row.tickMaxMs, max);
        row.cpuP99Ms = std::max(row.cpuP99Ms, cpu99);
        row.cpuMaxMs = std::max(row.cpuMaxMs, cpuMax);
    }
    if (!p50s.empty()) {
        row.tickP50Ms = Percentile(p50s, 0.5);
        row.cpuP50Ms = Percentile(cpu50s, 0.5);
    }
}

// Runs one program from start to stop and fills the row: start it in its folder, let RunLoad drive
// the bots against it, stop it, read its log and remove the folder. It returns false only if the
// program could not be started. Bots that fail to join still give true, and the caller finds them
// with AllIn.
bool RunTarget(const std::string& name, const std::vector<std::string>& argv, const std::string& directory,
               uint16_t port, Options& options, Row& row, const std::function<void()>& atWindowEnd = nullptr)
{
    const std::string logPath = directory + "/output.txt";
    const int pid = StartProgram(argv, directory, logPath);
    if (pid < 0) {
        std::fprintf(stderr, "tazu-bots: could not start %s\n", argv[0].c_str());
        return false;
    }
    // Give it a moment to open its port; the bots' connection attempts
    // repeat for ten seconds anyway.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (options.run.progress)
        std::fprintf(stderr, "tazu-bots: %s (pid %d) on 127.0.0.1:%u\n", name.c_str(), pid, unsigned(port));
    // A copy, so that the host, port and window callback of one target do not carry over to the
    // next.
    RunOptions run = options.run;
    run.bots.host = "127.0.0.1";
    run.bots.port = port;
    // The server's own log; the perf plugin writes there.
    const std::string serverLog = directory + "/server_log.txt";
    long windowFrom = 0, windowTo = 0;
    // Called with true when the window opens and false when it closes, and notes the log's size
    // each time. It refers to local variables, which is fine because RunLoad is finished before
    // this function returns.
    run.onWindow = [&](bool opening) {
        (opening ? windowFrom : windowTo) = FileSize(serverLog);
        // Runs while the server is still up, as StopProgram comes after RunLoad. CompareWeb
        // depends on this to fetch the plugin's metrics.
        if (!opening && atWindowEnd)
            atWindowEnd();
    };
    row.target = name;
    row.result = RunLoad(run, pid);
    StopProgram(pid, 5000);
    // Must come before the folder is removed, since the log lies in it.
    ReadTickFigures(serverLog, windowFrom, windowTo, row);
    if (!options.keep) {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    } else if (options.run.progress) {
        std::fprintf(stderr, "tazu-bots: %s's folder kept: %s\n", name.c_str(), directory.c_str());
    }
    return true;
}

// A temporary folder for tazu-server with its server.cfg and copies of the
// plugins (empty paths are skipped); "" on failure.
std::string MakeServerFolder(const Options& options, uint16_t port, const std::vector<std::string>& pluginPaths)
{
    // The folder belongs to the caller from here on. RunTarget removes it after the run unless
    // --keep was given.
    const std::string directory = MakeDirectory("server");
    if (directory.empty())
        return "";
    std::ofstream config(directory + "/server.cfg");
    config << "port " << port << "\nmaxplayers 100\nbindhost 127.0.0.1\n";
    if (!options.run.bots.password.empty())
        config << "password " << options.run.bots.password << "\n";
    std::vector<std::string> names;
    for (const std::string& plugin : pluginPaths) {
        if (plugin.empty())
            continue;
        // The file name without its ending serves both as the copy's name and as the entry in the
        // configuration: a path ending in perf.so becomes perf.
        const std::string name = std::filesystem::path(plugin).stem().string();
        const std::string plugins = directory + "/plugins";
        const std::string copy = "mkdir -p '" + plugins + "' && cp '" + plugin + "' '" + plugins + "/" + name + ".so'";
        // A plugin that could not be copied is left out of the configuration, so the server still
        // starts, but without it.
        if (std::system(copy.c_str()) == 0)
            names.push_back(name);
    }
    // The plugins line is written only when there is something to name. The file is flushed and
    // closed when the function returns, before the server is started.
    if (!names.empty()) {
        config << "plugins";
        for (const std::string& name : names)
            config << " " << name;
        config << "\n";
    }
    return directory;
}

std::vector<std::string> ServerArguments(const std::string& server)
{
    std::vector<std::string> arguments = {server};
    // When run as root the server gets an extra flag that permits it.
    if (geteuid() == 0)
        arguments.push_back("-allow-server-runas-root");
    return arguments;
}

// The text a GET of path on the loopback TCP port answers with ("" if
// none came within two seconds).
std::string FetchText(uint16_t port, const std::string& path)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return "";
    // The limit applies to each recv call. If the answer stalls halfway, the loop ends and the
    // part received so far is returned.
    timeval timeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string text;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // Asks the server to close the connection after the answer, since the loop below reads
        // until the connection ends. The returned text still has the HTTP headers in front; the
        // metrics reader skips them because they match none of its line prefixes.
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        // MSG_NOSIGNAL keeps a connection closed by the other side from ending this program with
        // SIGPIPE.
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[65536];
        ssize_t n;
        while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0)
            text.append(buffer, size_t(n));
    }
    close(fd);
    return text;
}

struct FrameHistogram {
    // Total number of frames and their summed time in seconds; the sum divided by the count gives
    // the mean.
    double count = 0, sum = 0;
    double p99 = 0, max = 0;  // upper bounds of the buckets they fall in
};

// A histogram of the plugin's metrics (tazu_web_frame_seconds or
// tazu_web_frame_cpu_seconds).
FrameHistogram ReadFrameHistogram(const std::string& metrics, const std::string& name)
{
    // Picks the lines of one metric out of the Prometheus text format. The full name with its
    // suffix is compared at the start of the line, so the wall-time and CPU-time histograms are
    // not mixed up.
    FrameHistogram h;
    std::vector<std::pair<double, double>> buckets;  // (le, cumulative count)
    std::istringstream lines(metrics);
    std::string line;
    while (std::getline(lines, line)) {
        double le = 0, value = 0;
        const std::string bucket = name + "_bucket{le=\"";
        if (line.rfind(bucket, 0) == 0) {
            // Takes the text between the quotes: a line with le="0.001" and a last field of 95
            // becomes the pair (0.001, 95).
            const std::string bound = line.substr(bucket.size(), line.find('"', bucket.size()) - bucket.size());
            // The open-ended last bucket gets a bound larger than any real frame time, so a frame
            // that lands there is plain to see in the figures.
            le = bound == "+Inf" ? 1e9 : std::strtod(bound.c_str(), nullptr);
            value = std::strtod(line.c_str() + line.rfind(' '), nullptr);
            buckets.emplace_back(le, value);
        } else if (line.rfind(name + "_count ", 0) == 0) {
            h.count = std::strtod(line.c_str() + line.rfind(' '), nullptr);
        } else if (line.rfind(name + "_sum ", 0) == 0) {
            h.sum = std::strtod(line.c_str() + line.rfind(' '), nullptr);
        }
    }
    // Counts are cumulative and bounds rise, so the first bucket that reaches the target holds the
    // value, and its bound is an upper limit. With 200 frames and buckets 0.001: 190, 0.002: 199,
    // 0.005: 200, the p99 limit is 0.002 (198 needed) and the maximum 0.005.
    for (const auto& [le, cumulative] : buckets) {
        if (h.p99 == 0 && cumulative >= 0.99 * h.count)
            h.p99 = le;
        if (h.max == 0 && cumulative >= h.count)
            h.max = le;
    }
    return h;
}

// --compare --web: the same load on tazu-server without and with the web
// admin, whose map the watchers follow all along the second run.
int CompareWeb(Options& options, const std::string& server, const std::string& perf)
{
    // Returns an exit status like Compare. Both runs use the same options and the same perf
    // plugin, so the web plugin and its watchers are what differs between the two rows.
    const std::string here = ExecutableDirectory();
    const std::string web = options.webPlugin.empty() ? here + "/../plugins/tazu-web.so" : options.webPlugin;
    if (!Exists(web)) {
        std::fprintf(stderr, "tazu-bots: --web needs the web admin %s (see --web-plugin)\n", web.c_str());
        return 2;
    }
    Row plainRow, webRow;
    const uint16_t plainPort = FreeUdpPort();
    const std::string plainDir = MakeServerFolder(options, plainPort, {perf});
    if (plainDir.empty() || !RunTarget("tazu-server", ServerArguments(server), plainDir, plainPort, options, plainRow))
        return 1;

    const uint16_t webGamePort = FreeUdpPort();
    const std::string webDir = MakeServerFolder(options, webGamePort, {perf, web});
    if (webDir.empty())
        return 1;
    // The web admin takes a free port and names it in the server's log.
    std::ofstream(webDir + "/web.cfg") << "port 0\npublic_map 1\n";
    const std::string webLog = webDir + "/server_log.txt";
    // Reads the log afresh at each call and gives 0 until the line with the port has been written.
    // The path is captured by value, so the function can be copied and called later from
    // elsewhere.
    auto webPort = [webLog]() -> uint16_t {
        std::ifstream log(webLog);
        std::string line;
        const std::string marker = "listening on http://127.0.0.1:";
        while (std::getline(log, line))
            if (const size_t at = line.find(marker); at != std::string::npos)
                return uint16_t(std::atoi(line.c_str() + at + marker.size()));
        return 0;
    };
    CWebWatchers watchers;
    // Started before the server, which RunTarget launches below. That is why the watchers get a
    // function that looks up the port and not the port itself, which is not known yet.
    watchers.Start(webPort, options.watchers);
    // The plugin's own time per frame, from its metrics at the end of the
    // window: what it adds to every tick, whatever else the machine runs.
    FrameHistogram own, ownCpu;
    const bool ran = RunTarget("tazu-server + tazu-web", ServerArguments(server), webDir, webGamePort, options, webRow,
                               [&] {
                                   // Must be read here, at the end of the window, because the
                                   // plugin and its metrics are gone once RunTarget has stopped
                                   // the server.
                                   const std::string metrics = FetchText(webPort(), "/metrics");
                                   own = ReadFrameHistogram(metrics, "tazu_web_frame_seconds");
                                   ownCpu = ReadFrameHistogram(metrics, "tazu_web_frame_cpu_seconds");
                               });
    // The highest number of watchers connected at once. It is compared with the number asked for
    // in the exit status, so a run in which some of them did not get through does not pass.
    const int watching = watchers.Peak();
    watchers.Stop();
    // Checked after the watchers have been stopped, so that they are ended on the failure path
    // too.
    if (!ran)
        return 1;

    // Each extra is the run with the web plugin less the run without it, so a negative value means
    // the second run was cheaper. Without tick reports both sides are -1 and the tick extras come
    // out as 0.
    const double cpuExtra = webRow.result.process.cpuPercent - plainRow.result.process.cpuPercent;
    const double p99Extra = webRow.tickP99Ms - plainRow.tickP99Ms;
    const double p50Extra = webRow.tickP50Ms - plainRow.tickP50Ms;
    const double cpuP99Extra = webRow.cpuP99Ms - plainRow.cpuP99Ms;
    const double ownShare = webRow.result.windowSeconds > 0 ? 100.0 * ownCpu.sum / webRow.result.windowSeconds : 0.0;
    if (options.json) {
        std::printf("{\"rows\":[");
        PrintJsonRow(plainRow, options);
        std::printf(",");
        PrintJsonRow(webRow, options);
        std::printf("],\"web\":{\"watchers\":%d,\"watching\":%d,\"frames\":%llu,\"bytes\":%llu,"
                    "\"cpu_extra_percent\":%.2f,\"tick_p50_extra_ms\":%.3f,\"tick_p99_extra_ms\":%.3f,"
                    "\"tick_cpu_p99_extra_ms\":%.3f,\"own_frames\":%.0f,\"own_mean_us\":%.1f,"
                    "\"own_p99_at_most_ms\":%.3f,\"own_max_at_most_ms\":%.3f,\"own_cpu_mean_us\":%.1f,"
                    "\"own_cpu_p99_at_most_ms\":%.3f,\"own_core_percent\":%.2f},"
                    "\"cores\":%ld}\n",
                    options.watchers, watching, (unsigned long long)watchers.Frames(),
                    (unsigned long long)watchers.Bytes(), cpuExtra, p50Extra, p99Extra, cpuP99Extra, own.count,
                    own.count > 0 ? 1e6 * own.sum / own.count : 0.0, own.p99 * 1e3, own.max * 1e3,
                    ownCpu.count > 0 ? 1e6 * ownCpu.sum / ownCpu.count : 0.0, ownCpu.p99 * 1e3, ownShare,
                    sysconf(_SC_NPROCESSORS_ONLN));
    } else {
        PrintTextRow(plainRow);
        PrintTextRow(webRow);
        std::printf("web admin: %d watchers (%d watching at once), %llu frames, %.1f MiB\n",
                    options.watchers, watching, (unsigned long long)watchers.Frames(),
                    double(watchers.Bytes()) / 1048576.0);
        std::printf("with / without: CPU %+.2f %% of one core, tick p50 %+.3f ms, tick p99 %+.3f ms "
                    "(tick CPU p99 %+.3f ms)\n",
                    cpuExtra, p50Extra, p99Extra, cpuP99Extra);
        std::printf("web admin's own frame callback (since start): %.0f frames, wall mean %.1f us, p99 <= %.3f ms, "
                    "max <= %.3f ms; CPU mean %.1f us, p99 <= %.3f ms; %.2f %% of one core\n",
                    own.count, own.count > 0 ? 1e6 * own.sum / own.count : 0.0, own.p99 * 1e3, own.max * 1e3,
                    ownCpu.count > 0 ? 1e6 * ownCpu.sum / ownCpu.count : 0.0, ownCpu.p99 * 1e3, ownShare);
        std::printf("(%ld cores)\n", sysconf(_SC_NPROCESSORS_ONLN));
    }
    return AllIn(plainRow) && AllIn(webRow) && watching == options.watchers ? 0 : 1;
}

// Prepares paths, plugins and folders, runs the targets one after the other so that they do not
// compete for the machine, and prints only when all of them are done. A missing program or plugin
// gives status 2, a failed run 1.
int Compare(Options& options)
{
    const std::string here = ExecutableDirectory();
    const std::string server = options.serverPath.empty() ? here + "/../tazu-server" : options.serverPath;
    const std::string bare = options.barePath.empty() ? here + "/tazu-bare-relay" : options.barePath;
    std::string perf = options.perfPlugin.empty() ? here + "/../examples/plugins/perf.so" : options.perfPlugin;
    // Both programs are required whichever comparison is chosen, also for --web and drive mode,
    // which do not run the bare relay.
    if (!Exists(server) || !Exists(bare)) {
        std::fprintf(stderr, "tazu-bots: --compare needs %s and %s (see --server and --bare)\n", server.c_str(),
                     bare.c_str());
        return 2;
    }
    // The perf plugin is optional. An empty path makes MakeServerFolder skip it, and the rows then
    // have no tick figures.
    if (!Exists(perf))
        perf.clear();
    // The perf plugin's report interval: several reports within the window.
    setenv("TAZU_PERF_SECONDS", "5", 1);
    // Branches off here because the web comparison too needs the checked server path, the perf
    // plugin and the report interval in the environment, which started programs inherit.
    if (options.web)
        return CompareWeb(options, server, perf);

    const bool drive = options.run.bots.mode == BotMode::Drive;
    std::string cars = options.carsPlugin.empty() ? here + "/../examples/plugins/cars.so" : options.carsPlugin;
    if (drive && !Exists(cars)) {
        std::fprintf(stderr, "tazu-bots: --mode drive needs the cars plugin %s (see --cars-plugin)\n", cars.c_str());
        return 2;
    }

    FloorRow floorRow;
    // In drive mode --floor is ignored without a message, as there is no bare relay to set beside
    // it.
    const bool floor = options.floor && !drive;
    if (floor) {
        const std::string tool = options.floorPath.empty() ? here + "/tazu-udp-floor" : options.floorPath;
        if (!Exists(tool) || !RunFloor(tool, options, floorRow)) {
            std::fprintf(stderr, "tazu-bots: the floor run (%s) failed\n", tool.c_str());
            return 1;
        }
    }

    Row bareRow, serverRow;
    if (!drive) {
        const uint16_t barePort = FreeUdpPort();
        const std::string bareDir = MakeDirectory("bare");
        // The bare relay takes its settings as arguments, whereas tazu-server reads them from its
        // server.cfg. The password has to reach both, since the bots send the same one to each.
        std::vector<std::string> bareArgs = {bare, "--port", std::to_string(barePort)};
        if (!options.run.bots.password.empty()) {
            bareArgs.push_back("--password");
            bareArgs.push_back(options.run.bots.password);
        }
        if (bareDir.empty() || !RunTarget("bare relay", bareArgs, bareDir, barePort, options, bareRow))
            return 1;
    }

    const uint16_t serverPort = FreeUdpPort();
    // In the other modes the cars entry is an empty string, which the folder setup passes over.
    const std::string serverDir = MakeServerFolder(options, serverPort, {perf, drive ? cars : std::string()});
    if (serverDir.empty())
        return 1;
    if (!RunTarget("tazu-server", ServerArguments(server), serverDir, serverPort, options, serverRow))
        return 1;

    if (options.json) {
        // The object is put together piece by piece, and each optional part prints its own comma.
        // In drive mode it holds just one row and the core count; with --floor the floor's row
        // comes first and ns_per_relay follows the ratios.
        std::printf("{\"rows\":[");
        if (floor)
            std::printf("%s,", floorRow.json.c_str());
        if (!drive) {
            PrintJsonRow(bareRow, options);
            std::printf(",");
        }
        PrintJsonRow(serverRow, options);
        std::printf("],");
        if (!drive) {
            PrintRatios(bareRow, serverRow, true);
            std::printf(",");
        }
        if (floor) {
            PrintFloor(floorRow, bareRow, serverRow, true);
            std::printf(",");
        }
        std::printf("\"cores\":%ld}\n", sysconf(_SC_NPROCESSORS_ONLN));
    } else {
        if (floor)
            PrintFloorText(floorRow);
        if (!drive)
            PrintTextRow(bareRow);
        PrintTextRow(serverRow);
        if (!drive)
            PrintRatios(bareRow, serverRow, false);
        if (floor)
            PrintFloor(floorRow, bareRow, serverRow, false);
        std::printf("(%ld cores)\n", sysconf(_SC_NPROCESSORS_ONLN));
    }
    // Bots in view must see each other move (walking, or their cars), and
    // chatting bots must read each other's lines.
    auto moved = [&](Row& row) {
        const CLoadStats& s = row.result.stats;
        // A single bot has nobody to see or to talk to, so neither relays nor chat can be asked of
        // it.
        if (options.run.bots.bots < 2)
            return true;
        // Chat must have been received only if it was switched on. Relays must have been received
        // unless --spread put the bots out of each other's view.
        const bool chatOk = !(options.run.bots.chatSeconds > 0) || s.chatReceived > 0;
        return chatOk && (options.run.bots.spread || s.relays > 0);
    };
    // The server's row has to pass in each mode. The bare relay's row counts only when it was run,
    // so drive mode skips that half of the test.
    return (drive || (AllIn(bareRow) && moved(bareRow))) && AllIn(serverRow) && moved(serverRow) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage();
        return 2;
    }
    // The comparison starts its own servers and prints its own report. What follows is the plain
    // case of one run against a server that is already up.
    if (options.compare)
        return Compare(options);

    Row row;
    row.target = options.run.bots.host + ":" + std::to_string(options.run.bots.port);
    // The bots load the given host, while the pid, if there is one, only selects the process whose
    // CPU and memory are read. It therefore has to be a process on this machine.
    row.result = RunLoad(options.run, options.pid);
    if (options.json) {
        PrintJsonRow(row, options);
        std::printf("\n");
    } else {
        PrintTextRow(row);
    }
    return AllIn(row) ? 0 : 1;
}
