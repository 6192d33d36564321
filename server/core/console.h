#pragma once
// The operator console: the commands an owner types on the server's
// standard input or writes into its console pipe (console_fifo). Every
// command that changes something writes one line naming it ("Console: kicked
// player 'x' (ID 3)"); a line that is none of the commands goes to the
// plugins as OnPluginBroadcast(TAZU_CONSOLE_BROADCAST, line).
#include <cstddef>
#include <string>
#include <vector>

#include "core/config_keys.h"
#include "platform/console_input.h"

class CServer;
class CTickStats;

extern const ConfigName g_aConsoleCommands[];
extern const size_t g_nConsoleCommandCount;

class CConsole {
public:
    // `stats` may be null (status then shows no tick times).
    CConsole(CServer& server, const CTickStats* stats) : m_server(server), m_pStats(stats) {}

    // Reads what the input has and runs every complete line.
    void Poll(CConsoleInput& input);
    // One line as read (a refused one gets its line).
    void Handle(const ConsoleLine& line);
    // One command line.
    void Run(const std::string& line);

private:
    void Help();
    void Status();
    void Players();
    void Kick(const std::string& arguments);
    void Ban(const std::string& arguments);
    void BanAddress(const std::string& arguments);
    void Unban(const std::string& arguments);
    void Bans();
    void Say(const std::string& arguments);
    void Set(const std::string& arguments);
    void ReloadBans();
    void Stop();
    void Unknown(const std::string& command, const std::string& line);

    CServer& m_server;
    const CTickStats* m_pStats;
    std::vector<ConsoleLine> m_lines;
};
