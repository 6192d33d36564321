#pragma once
// ServerConfig: the server's settings as the command line and the
// configuration files set them (core/config.h reads them), and as the world
// settings change the public ones at run time.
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

    // ---- Running as a service (the console, the watchdog, the log) ----
    // A named pipe the console also reads (created if missing); empty: none.
    char szConsoleFifo[256] = "";
    // Seconds without a finished main-loop pass before the watchdog reports
    // a stall and the query stops answering; 0 switches the watchdog off.
    int32_t nStallSeconds = 5;
    // Each log-file line starts with the local time (ISO 8601).
    bool bLogTimestamps = false;
    // A plugin of the plugins line that fails to load ends the start-up.
    bool bPluginsRequired = false;
    // ---- end of running as a service ----

    // ---- Administrator login lockout (the admin handler's keys) ----
    // Failed administrator logins one address may make within the lockout
    // time before its logins are refused for that long (0: no per-address
    // limit); and whether its new connections are refused meanwhile too.
    int32_t nAdminTries = 5;
    int32_t nAdminLockoutSeconds = 600;
    int32_t nAdminLockoutBan = 0;
    // ---- end of administrator login lockout ----
    // ---- Session journal ----
    // journal/SESSION.tzj records every pass for tazu-replay; addresses are
    // kept whole only when asked; a part file ends at this many MiB.
    bool bJournal = false;
    bool bJournalAddresses = false;
    int32_t nJournalMegabytes = 256;
    // ---- end of session journal ----
    // ---- Network totals for plugins ----
    // Once a second the plugins hear the endpoint's traffic totals as a
    // plugin broadcast (TAZU_NET_STATS_BROADCAST).
    bool bPluginNetStats = false;
    // ---- end of network totals for plugins ----
};

// Appends the configured name suffix to the server name, cutting the name
// so that the whole suffix fits.
void AppendNameSuffix(ServerConfig& config);
