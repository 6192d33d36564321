/*
 * Holds the tables of option and key names, finds the known name closest to a mistyped word, and
 * prints the usage text. The tables are text only: nothing here parses a value or applies a
 * default, so a default named in a description has to be kept in step with the code that sets it.
 * SimilarName works on whichever table the caller passes in, and the console hands it its own
 * command list. PrintUsage walks both tables in their order here, which is also the order that
 * settles ties between equally close names.
 */
#include "core/config_keys.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "core/config.h"
#include "platform/output.h"

const ConfigName g_aConfigKeys[] = {
    {"servername", "TEXT", "server name, up to 127 characters (default: Tazu Server)"},
    {"mapname", "TEXT", "map name, up to 63 characters (default: Corvana)"},
    {"gamemode", "TEXT", "game mode, up to 63 characters (default: Default)"},
    {"password", "TEXT", "password players need to connect, up to 63 characters (default: none)"},
    {"adminpass", "TEXT", "administrator login password, up to 63 characters (default: no login)"},
    {"plugins", "NAME...", "plugins to load from plugins/, separated by spaces (default: none)"},
    {"bindhost", "HOST", "local address to bind (default: all addresses)"},
    {"version", "TEXT", "version text shown to server browsers, up to 11 characters (default: 04rel004)"},
    {"maxplayers", "N", "number of players, 1 up to the -maxplayers limit (default: 50)"},
    {"port", "N", "UDP port (default: 8192)"},
    {"anticheat", "0|1", "0 switches the anticheat checks off (default: 1)"},
    {"query_burst", "N", "server-browser queries answered at once per source address (default: 16)"},
    {"query_rate", "N", "queries per second per source after its burst, 0 for no limit (default: 4)"},
    {"query_global_rate", "N", "queries per second from all sources, 0 for no limit (default: 500)"},
    {"handshakes_per_address", "N", "unfinished handshakes per source address, 0 for no limit (default: 8)"},
    {"console_fifo", "PATH", "named pipe the console also reads commands from, created if missing (default: none)"},
    {"stall_seconds", "N", "seconds without a main-loop pass before a stall is reported, 0 for off (default: 5)"},
    {"logtimestamps", "0|1", "1 starts each log-file line with the local time, ISO 8601 (default: 0)"},
    {"plugins_required", "0|1", "1 makes a plugin that fails to load end the start-up (default: 0)"},
    {"admin_tries", "N", "failed admin logins per address before its lockout, 0 for no limit (default: 5)"},
    {"admin_lockout_seconds", "N", "how long an address's admin logins stay refused, 1 to 86400 (default: 600)"},
    {"admin_lockout_ban", "0|1", "1 also refuses the locked-out address's new connections (default: 0)"},
    {"journal", "0|1", "1 records the session in journal/ for tazu-replay (default: 0)"},
    {"journal_addresses", "0|1", "1 keeps whole client addresses in the journal, 0 only their /24 (default: 0)"},
    {"journal_megabytes", "N", "size in MiB at which the journal goes on in a new part file (default: 256)"},
    {"plugin_net_stats", "0|1", "1 tells the plugins the network traffic totals once a second (default: 0)"},
};
// The element count can only be taken here, where the array's size is known; the header declares
// the array without one, so other code has to use this constant.
const size_t g_nConfigKeyCount = sizeof(g_aConfigKeys) / sizeof(g_aConfigKeys[0]);

// An empty second text marks a switch that takes no value. The short form -h appears only inside a
// description, so it is no entry that a hint could offer.
const ConfigName g_aCommandLineOptions[] = {
    {"-port", "N", "UDP port; wins over the port key when above 0"},
    {"-maxplayers", "N", "upper limit for the number of players, 1 to 100"},
    {"-bindip", "HOST", "local address to bind; wins over the bindhost key"},
    {"-appendname", "TEXT", "text appended to the server name"},
    {"-noanticheat", "", "switches the anticheat checks off; wins over the anticheat key"},
    {"-allow-server-runas-root", "", "allows starting as root"},
    {"--help", "", "prints this text and exits (also -h)"},
    {"--version", "", "prints the version and exits"},
};
const size_t g_nCommandLineOptionCount = sizeof(g_aCommandLineOptions) / sizeof(g_aCommandLineOptions[0]);

const char* const TAZU_VERSION_LINE = "Tazu 0.4 Server (plugin interface 2.0)";

namespace {

// Levenshtein distance, letters compared ignoring case. Names are short (the
// key token holds at most 63 characters), so the full table is cheap.
size_t EditDistance(const char* a, const char* b)
{
    // Only one row of the table is kept. Before round i, row[j] is the distance between the first
    // i - 1 letters of a and the first j letters of b.
    const size_t n = std::strlen(a);
    const size_t m = std::strlen(b);
    size_t row[64 + 1];
    // The row has room for 64 letters plus the empty prefix. A longer name returns the greater
    // length, at least 65, which is far above the limit in SimilarName and so never matches.
    if (n > 64 || m > 64)
        return std::max(n, m);
    for (size_t j = 0; j <= m; ++j)
        row[j] = j;
    for (size_t i = 1; i <= n; ++i) {
        // Keeps the upper-left cell, which the loop would otherwise overwrite before it is needed.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= m; ++j) {
            // The casts matter because tolower is undefined for negative values other than EOF,
            // and a plain char above 127 can be negative.
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            // The cheapest of dropping a letter of a, adding one of b, or replacing one (free when
            // they are equal). "prot" against "port" costs two replacements, so 2.
            const size_t next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = row[j];
            row[j] = next;
        }
    }
    return row[m];
}

}  // namespace

const char* SimilarName(const char* word, const ConfigName* names, size_t count)
{
    if (!word || !names)
        return nullptr;
    const char* best = nullptr;
    // Starting at 3 with a strict comparison admits distances 0 to 2 and keeps the earlier entry
    // on a tie. An exact match has distance 0 and is returned too.
    size_t bestDistance = 3;
    for (size_t i = 0; i < count; ++i) {
        const size_t distance = EditDistance(word, names[i].name);
        if (distance < bestDistance) {
            best = names[i].name;
            bestDistance = distance;
        }
    }
    return best;
}

void PrintUsage(const char* program)
{
    Output("Usage: %s [options]", program && *program ? program : "tazu-server");
    Output("Options:");
    for (size_t i = 0; i < g_nCommandLineOptionCount; ++i) {
        const ConfigName& o = g_aCommandLineOptions[i];
        // Name and value are joined first so that the 26-character column covers both, as in
        // "-port N"; a switch gets no trailing blank.
        Output("  %-26s %s", (std::string(o.name) + (*o.value ? " " : "") + o.value).c_str(), o.help);
    }
    Output("Keys of server.cfg and %s (one 'key value' per line):", BUILD_CONFIG_FILE);
    for (size_t i = 0; i < g_nConfigKeyCount; ++i) {
        const ConfigName& k = g_aConfigKeys[i];
        Output("  %-26s %s", (std::string(k.name) + " " + k.value).c_str(), k.help);
    }
}
