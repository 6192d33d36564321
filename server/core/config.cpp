#include "core/config.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/config_keys.h"
#include "platform/output.h"

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* SkipSpace(const char* p)
{
    while (*p && IsSpace(*p))
        ++p;
    return p;
}

// Base-10 with an optional sign, stopping at the first non-digit, after any
// leading whitespace. False when no digit follows. Values beyond the 32-bit
// range saturate instead of overflowing.
bool ParseInt(const char* text, int32_t& out)
{
    const char* p = SkipSpace(text);
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    if (*p < '0' || *p > '9')
        return false;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (value <= int64_t(INT32_MAX) + 1)
            value = value * 10 + (*p - '0');
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    if (value < INT32_MIN)
        value = INT32_MIN;
    out = static_cast<int32_t>(value);
    return true;
}

// A number given as an option's value: text that is no number gives 0.
int32_t OptionNumber(const char* text)
{
    int32_t value = 0;
    if (!ParseInt(text, value))
        return 0;
    return value;
}

// Copies at most capacity - 1 characters and always terminates.
template <size_t N>
void CopyText(char (&field)[N], const char* text, size_t length)
{
    if (length > N - 1)
        length = N - 1;
    std::memcpy(field, text, length);
    field[length] = '\0';
}

template <size_t N>
void CopyText(char (&field)[N], const char* text)
{
    CopyText(field, text, std::strlen(text));
}

void Warn(const char* key)
{
    Output("Warning: parameters for '%s' in config were not as expected\n", key);
}

// A text value: everything after the whitespace that follows the key, up to
// the end of the line, cut to the field's width. Trailing spaces stay.
template <size_t N>
void ReadTextValue(const char* rest, char (&field)[N], const char* key)
{
    const char* value = SkipSpace(rest);
    if (*value == '\0') {
        Warn(key);
        return;
    }
    CopyText(field, value);
}

bool ReadNumberValue(const char* rest, int32_t& value, const char* key)
{
    if (ParseInt(rest, value))
        return true;
    Warn(key);
    return false;
}

// A misspelt key loads nothing, so a first word close to a known key is
// worth one line; anything further away stays a comment, as does "#...".
void WarnAboutLikelyTypo(const char* key, const char* file, int lineNumber)
{
    if (key[0] == '#')
        return;
    const char* known = SimilarName(key, g_aConfigKeys, g_nConfigKeyCount);
    if (!known)
        return;
    if (file)
        Output("Warning: '%s' in %s line %d is no key and is ignored; did you mean '%s'?", key, file, lineNumber,
               known);
    else
        Output("Warning: '%s' in config is no key and is ignored; did you mean '%s'?", key, known);
}

bool IsValueOption(const char* arg)
{
    return std::strcmp(arg, "-maxplayers") == 0 || std::strcmp(arg, "-port") == 0 ||
           std::strcmp(arg, "-bindip") == 0 || std::strcmp(arg, "-appendname") == 0;
}

bool IsKnownOption(const char* arg)
{
    for (size_t i = 0; i < g_nCommandLineOptionCount; ++i) {
        if (std::strcmp(arg, g_aCommandLineOptions[i].name) == 0)
            return true;
    }
    return std::strcmp(arg, "-h") == 0;
}

// "-prot 9000" would start a server on the default port without a word.
void WarnAboutUnknownOptions(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!arg || arg[0] != '-' || IsKnownOption(arg))
            continue;
        if (i > 1 && argv[i - 1] && IsValueOption(argv[i - 1]))
            continue;  // the value of the option before it (-port -1)
        const char* known = SimilarName(arg, g_aCommandLineOptions, g_nCommandLineOptionCount);
        if (known)
            Output("Warning: unknown command-line option '%s' is ignored; did you mean '%s'?", arg, known);
        else
            Output("Warning: unknown command-line option '%s' is ignored.", arg);
    }
}

}  // namespace

bool HasCommandLineOption(int argc, const char* const* argv, const char* option)
{
    if (!argv || !option)
        return false;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && std::strcmp(argv[i], option) == 0)
            return true;
    }
    return false;
}

void ApplyCommandLine(ServerConfig& config, int argc, const char* const* argv)
{
    if (!argv)
        return;
    WarnAboutUnknownOptions(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!arg)
            continue;
        if (IsValueOption(arg)) {
            // A value-taking option with nothing after it ends the examination.
            if (i + 1 >= argc || !argv[i + 1])
                break;
            const char* value = argv[i + 1];
            if (std::strcmp(arg, "-maxplayers") == 0) {
                const int32_t n = OptionNumber(value);
                config.nMaxPlayersCap = (n >= 1 && n <= 100) ? n : 100;
                if (config.nMaxPlayers > config.nMaxPlayersCap)
                    config.nMaxPlayers = config.nMaxPlayersCap;
            } else if (std::strcmp(arg, "-port") == 0) {
                config.nPort = config.nCmdLinePort = OptionNumber(value);
            } else if (std::strcmp(arg, "-bindip") == 0) {
                config.bBindHostGiven = true;
                CopyText(config.szCmdLineBindHost, value);
                CopyText(config.szBindHost, config.szCmdLineBindHost);
            } else {
                config.bNameSuffixGiven = true;
                CopyText(config.szNameSuffix, value);
            }
            // No skip: the value is looked at as an option too.
        } else if (std::strcmp(arg, "-noanticheat") == 0) {
            config.bCmdLineNoAnticheat = true;
            config.bAnticheatDisabled = true;
        } else if (std::strcmp(arg, "-allow-server-runas-root") == 0) {
            config.bAllowRunAsRoot = true;
        }
    }
}

void ParseConfigLine(ServerConfig& config, const char* line, const char* file, int lineNumber)
{
    if (!line)
        return;
    const char* p = SkipSpace(line);
    const char* keyEnd = p;
    while (*keyEnd && !IsSpace(*keyEnd))
        ++keyEnd;
    if (keyEnd == p)
        return;  // no token at all
    char key[64];
    CopyText(key, p, size_t(keyEnd - p));
    const char* rest = keyEnd;

    auto is = [&](const char* name) { return strcasecmp(key, name) == 0; };

    if (is("servername")) {
        ReadTextValue(rest, config.szServerName, "servername");
    } else if (is("mapname")) {
        ReadTextValue(rest, config.szMapName, "mapname");
    } else if (is("gamemode")) {
        ReadTextValue(rest, config.szGameMode, "gamemode");
    } else if (is("password")) {
        ReadTextValue(rest, config.szPassword, "password");
    } else if (is("plugins")) {
        ReadTextValue(rest, config.szPlugins, "plugins");
    } else if (is("bindhost")) {
        if (!config.bBindHostGiven)
            ReadTextValue(rest, config.szBindHost, "bindhost");
    } else if (is("adminpass")) {
        ReadTextValue(rest, config.szAdminPassword, "adminpass");
    } else if (is("version")) {
        ReadTextValue(rest, config.szVersion, "version");
    } else if (is("maxplayers")) {
        ReadNumberValue(rest, config.nMaxPlayers, "maxplayers");
        // Clamped even when the value could not be read.
        if (config.nMaxPlayers < 1)
            config.nMaxPlayers = 1;
        if (config.nMaxPlayers > config.nMaxPlayersCap)
            config.nMaxPlayers = config.nMaxPlayersCap;
    } else if (is("port")) {
        if (config.nCmdLinePort <= 0)
            ReadNumberValue(rest, config.nPort, "port");
    } else if (is("anticheat")) {
        if (!config.bCmdLineNoAnticheat) {
            int32_t value = 0;  // unreadable counts as 0: anticheat off
            ReadNumberValue(rest, value, "anticheat");
            config.bAnticheatDisabled = (value == 0);
        }
    }
    // Keys of the server's own later additions go here, one branch each,
    // below the classic keys above.
    // ---- Query rate limit ----
    else if (is("query_burst")) {
        ReadNumberValue(rest, config.nQueryBurst, "query_burst");
    } else if (is("query_rate")) {
        ReadNumberValue(rest, config.nQueryRate, "query_rate");
    } else if (is("query_global_rate")) {
        ReadNumberValue(rest, config.nQueryGlobalRate, "query_global_rate");
    }
    // ---- end of query rate limit ----
    // ---- Handshake budget ----
    else if (is("handshakes_per_address")) {
        ReadNumberValue(rest, config.nHandshakesPerAddress, "handshakes_per_address");
    }
    // ---- end of handshake budget ----
    // ---- Running as a service ----
    else if (is("console_fifo")) {
        ReadTextValue(rest, config.szConsoleFifo, "console_fifo");
    } else if (is("stall_seconds")) {
        ReadNumberValue(rest, config.nStallSeconds, "stall_seconds");
        if (config.nStallSeconds < 0)
            config.nStallSeconds = 0;
    } else if (is("logtimestamps")) {
        int32_t value = config.bLogTimestamps ? 1 : 0;
        if (ReadNumberValue(rest, value, "logtimestamps"))
            config.bLogTimestamps = value != 0;
    } else if (is("plugins_required")) {
        int32_t value = config.bPluginsRequired ? 1 : 0;
        if (ReadNumberValue(rest, value, "plugins_required"))
            config.bPluginsRequired = value != 0;
    }
    // ---- end of running as a service ----
    // ---- Administrator login lockout ----
    else if (is("admin_tries")) {
        ReadNumberValue(rest, config.nAdminTries, "admin_tries");
    } else if (is("admin_lockout_seconds")) {
        ReadNumberValue(rest, config.nAdminLockoutSeconds, "admin_lockout_seconds");
    } else if (is("admin_lockout_ban")) {
        ReadNumberValue(rest, config.nAdminLockoutBan, "admin_lockout_ban");
    }
    // ---- end of administrator login lockout ----
    // ---- Session journal ----
    else if (is("journal")) {
        int32_t value = 0;
        ReadNumberValue(rest, value, "journal");
        config.bJournal = value != 0;
    } else if (is("journal_addresses")) {
        int32_t value = 0;
        ReadNumberValue(rest, value, "journal_addresses");
        config.bJournalAddresses = value != 0;
    } else if (is("journal_megabytes")) {
        ReadNumberValue(rest, config.nJournalMegabytes, "journal_megabytes");
        if (config.nJournalMegabytes < 1)
            config.nJournalMegabytes = 1;
    }
    // ---- end of session journal ----
    else if (is("plugin_net_stats")) {
        int32_t value = config.bPluginNetStats ? 1 : 0;
        if (ReadNumberValue(rest, value, "plugin_net_stats"))
            config.bPluginNetStats = value != 0;
    }
    //
    // Any other first word (including "#...") is a comment.
    else {
        WarnAboutLikelyTypo(key, file, lineNumber);
    }
}

bool ReadConfigFile(ServerConfig& config, const char* path)
{
    if (!path)
        return false;
    FILE* file = std::fopen(path, "r");
    if (!file)
        return false;

    // Lines are read through a 512-byte buffer: a longer line arrives in
    // 511-character pieces and each piece is parsed as a line of its own.
    // A carriage return before the line feed (or the end of the file) is
    // part of the line end.
    char line[512];
    size_t length = 0;
    int lineNumber = 1;
    bool more = true;
    while (more) {
        const int c = std::fgetc(file);
        bool endOfLine = false;
        bool lineFeed = (c == '\n');
        if (c == EOF) {
            more = false;
            endOfLine = true;
        } else if (c == '\n') {
            endOfLine = true;
        } else {
            line[length++] = static_cast<char>(c);
            if (length == sizeof(line) - 1) {
                // A full piece; keep a trailing CR with its LF so the value
                // does not end in it.
                if (line[length - 1] == '\r') {
                    const int next = std::fgetc(file);
                    if (next == '\n' || next == EOF)
                        --length;
                    lineFeed = (next == '\n');
                    if (next != EOF && next != '\n')
                        std::ungetc(next, file);
                }
                endOfLine = true;
            }
        }
        if (!endOfLine)
            continue;
        if (c != EOF || length > 0) {
            if (length > 0 && line[length - 1] == '\r' && (c == '\n' || c == EOF))
                --length;
            line[length] = '\0';
            ParseConfigLine(config, line, path, lineNumber);
        }
        if (lineFeed)
            ++lineNumber;
        length = 0;
    }
    std::fclose(file);
    return true;
}

void ReadConfigFiles(ServerConfig& config)
{
    // The build's own file comes second, so its values win.
    ReadConfigFile(config, "server.cfg");
    ReadConfigFile(config, BUILD_CONFIG_FILE);
}
