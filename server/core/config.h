#pragma once
// Settings from the command line and the configuration files. Defaults first,
// then the command line, then server.cfg, then the build's own file, then the
// server-name suffix.
#include <cstdint>

struct ServerConfig {
    int32_t nMaxPlayers = 50;
    int32_t nPort = 8192;
    char szPassword[64] = "";
    char szServerName[128] = "Tazu Server";
    char szMapName[64] = "Corvana";
    char szGameMode[64] = "Default";
    char szAdminPassword[64] = "";
    char szPlugins[256] = "";
    char szBindHost[64] = "";
    char szVersion[12] = "04rel004";
    int32_t nMaxPlayersCap = 100;
    int32_t nCmdLinePort = 0;
    bool bBindHostGiven = false;
    bool bNameSuffixGiven = false;
    char szCmdLineBindHost[64] = "";
    char szNameSuffix[64] = "";
    bool bCmdLineNoAnticheat = false;
    bool bAllowRunAsRoot = false;
    bool bAnticheatDisabled = false;

    // ---- Query rate limit (the query handler's own keys) ----
    // Queries answered per source address at once, then per second; and
    // per second from all sources together. A rate of 0 lifts that limit.
    int32_t nQueryBurst = 16;
    int32_t nQueryRate = 4;
    int32_t nQueryGlobalRate = 500;
    // ---- end of query rate limit ----

    // ---- Handshake budget (the connection guard's key) ----
    // Unfinished connection handshakes one source address may have in flight
    // at once; further requests from it wait until one finishes or expires.
    // 0 lifts the limit.
    int32_t nHandshakesPerAddress = 8;
    // ---- end of handshake budget ----
};

// The build's own second configuration file.
#if defined(__i386__)
constexpr const char* BUILD_CONFIG_FILE = "server32.cfg";
#else
constexpr const char* BUILD_CONFIG_FILE = "server64.cfg";
#endif

// Also warns, one line each, about arguments that look like options but are
// none (and are no option's value).
void ApplyCommandLine(ServerConfig& config, int argc, const char* const* argv);
// Whether an argument after the program name is exactly `option`.
bool HasCommandLineOption(int argc, const char* const* argv, const char* option);
// Reads server.cfg then the build's file from the working directory; a
// missing file is skipped silently.
void ReadConfigFiles(ServerConfig& config);
// Reads one file with the 512-byte line buffer; false when it cannot be opened.
bool ReadConfigFile(ServerConfig& config, const char* path);
// A first word within two edits of a known key gets a "did you mean" warning
// naming the file and line (when given); other unknown words are comments.
void ParseConfigLine(ServerConfig& config, const char* line, const char* file = nullptr, int lineNumber = 0);
void AppendNameSuffix(ServerConfig& config);
