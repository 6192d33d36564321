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
};

// The build's own second configuration file.
#if defined(__i386__)
constexpr const char* BUILD_CONFIG_FILE = "server32.cfg";
#else
constexpr const char* BUILD_CONFIG_FILE = "server64.cfg";
#endif

void ApplyCommandLine(ServerConfig& config, int argc, const char* const* argv);
// Reads server.cfg then the build's file from the working directory; a
// missing file is skipped silently.
void ReadConfigFiles(ServerConfig& config);
// Reads one file with the 512-byte line buffer; false when it cannot be opened.
bool ReadConfigFile(ServerConfig& config, const char* path);
void ParseConfigLine(ServerConfig& config, const char* line);
void AppendNameSuffix(ServerConfig& config);
