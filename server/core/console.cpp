/*
 * Turns operator lines into server actions and prints the outcome of each. Poll collects lines
 * from the input, Handle refuses malformed ones and records the rest in the journal, and Run
 * splits off the first word and calls the matching command. The commands check their arguments
 * here and then act through the server's Operations(), while the listing commands read the pools
 * and the configuration directly. A first word that matches no command ends in Unknown, which
 * passes the line to the plugins. A replay calls Run itself and so skips the input and the
 * recording.
 */
#include "core/console.h"

#include <cstdio>
#include <cstring>

#include "core/server.h"
#include "core/tick_stats.h"
#include "net/journal_hooks.h"
#include "net/network.h"
#include "platform/output.h"
#include "players/player_pool.h"
#include "players/text_messages.h"
#include "plugins/plugin_manager.h"
#include "shared/address.h"
#include "tazu_plugin.h"

// Feeds the help text and the spelling hints only. Run compares the names on its own, so a new
// command needs an entry here and a branch there.
const ConfigName g_aConsoleCommands[] = {
    {"help", "", "lists the commands"},
    {"status", "", "name, players, uptime, tick times of the last minute, plugins"},
    {"players", "", "slot, name, address, ping, state and time on the server of every player"},
    {"kick", "SLOT [REASON]", "removes the player in the slot"},
    {"ban", "SLOT", "bans the address of the player in the slot and removes the player"},
    {"banip", "ADDRESS", "bans an IPv4 address (* stands for a whole byte)"},
    {"unban", "ADDRESS", "lifts the ban of an address"},
    {"bans", "", "lists the banned addresses of the ban file"},
    {"say", "TEXT", "sends a text to every player"},
    {"set", "KEY VALUE", "changes servername, gamemode, password, maxplayers, weather or time (HH:MM)"},
    {"reloadbans", "", "reads the ban file again"},
    {"stop", "", "stops the server"},
};
const size_t g_nConsoleCommandCount = sizeof(g_aConsoleCommands) / sizeof(g_aConsoleCommands[0]);

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Text made of blanks alone gives an empty string: start runs up to end and the second loop does
// not move.
std::string TrimBlanks(const std::string& text)
{
    size_t start = 0;
    size_t end = text.size();
    while (start < end && IsBlank(text[start]))
        ++start;
    while (end > start && IsBlank(text[end - 1]))
        --end;
    return text.substr(start, end - start);
}

// The first word and the rest after the blanks that follow it.
void SplitWord(const std::string& text, std::string& word, std::string& rest)
{
    // Trimming first keeps leading blanks from producing an empty word. "kick 3  bad  language"
    // gives "kick" and "3  bad  language"; blanks inside the rest stay as typed.
    const std::string trimmed = TrimBlanks(text);
    size_t end = 0;
    while (end < trimmed.size() && !IsBlank(trimmed[end]))
        ++end;
    word = trimmed.substr(0, end);
    rest = TrimBlanks(trimmed.substr(end));
}

// A whole decimal number from 0 to max, nothing else.
bool ParseNumber(const std::string& text, int max, int& value)
{
    // Six digits reach 999999 at most, so the sum below cannot overflow an int. Leading zeros are
    // accepted and count towards the six; a sign or a blank fails. On failure value keeps what it
    // had.
    if (text.empty() || text.size() > 6)
        return false;
    int result = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    if (result > max)
        return false;
    value = result;
    return true;
}

const char* StateName(int32_t state)
{
    switch (state) {
    case PLAYER_STATE_ON_FOOT:
        return "on foot";
    case PLAYER_STATE_AIMING:
        return "aiming";
    case PLAYER_STATE_DRIVER:
        return "driver";
    case PLAYER_STATE_PASSENGER:
        return "passenger";
    default:
        return "not spawned";
    }
}

// Shows the three largest units at most and drops the remainder: 93784000 ms is 93784 s and prints
// as "1d 02h 03m", without its last 4 seconds.
std::string Duration(uint32_t milliseconds)
{
    const uint32_t seconds = milliseconds / 1000;
    char text[48];
    if (seconds >= 86400)
        std::snprintf(text, sizeof text, "%ud %02uh %02um", seconds / 86400, seconds / 3600 % 24, seconds / 60 % 60);
    else if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%uh %02um %02us", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else if (seconds >= 60)
        std::snprintf(text, sizeof text, "%um %02us", seconds / 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%us", seconds);
    return text;
}

std::string Milliseconds(uint32_t microseconds)
{
    char text[32];
    // Cuts to hundredths instead of rounding: 12345 microseconds give 12 and 345 / 10 = 34, so
    // "12.34 ms".
    std::snprintf(text, sizeof text, "%u.%02u ms", microseconds / 1000, microseconds % 1000 / 10);
    return text;
}

}  // namespace

// The line buffer is a member, emptied on each call so that no line runs twice. A command must not
// call Poll again, since that would clear the vector this loop is walking.
void CConsole::Poll(CConsoleInput& input)
{
    m_lines.clear();
    input.Poll(m_lines);
    for (const ConsoleLine& line : m_lines)
        Handle(line);
}

// Refused lines are reported and go no further: they reach neither the journal nor the commands.
// An accepted line is recorded before it runs, even if it turns out to be empty or unknown.
void CConsole::Handle(const ConsoleLine& line)
{
    switch (line.kind) {
    case ConsoleLine::Kind::TooLong:
        Output("Console: line refused: longer than %zu characters.", CONSOLE_LINE_MAX);
        return;
    case ConsoleLine::Kind::ControlCharacters:
        Output("Console: line refused: it holds control characters.");
        return;
    case ConsoleLine::Kind::Command:
        // The session journal keeps what the operator did, for a replay.
        if (IJournalRecorder* journal = m_server.GetJournal())
            journal->OnConsoleLine(line.text.c_str());
        Run(line.text);
        return;
    }
}

// Names are matched exactly, including case. "Kick" therefore runs nothing; it goes to Unknown,
// where the hint ignores case and suggests "kick". A blank line does nothing.
void CConsole::Run(const std::string& line)
{
    std::string command;
    std::string arguments;
    SplitWord(line, command, arguments);
    if (command.empty())
        return;
    if (command == "help")
        Help();
    else if (command == "status")
        Status();
    else if (command == "players")
        Players();
    else if (command == "kick")
        Kick(arguments);
    else if (command == "ban")
        Ban(arguments);
    else if (command == "banip")
        BanAddress(arguments);
    else if (command == "unban")
        Unban(arguments);
    else if (command == "bans")
        Bans();
    else if (command == "say")
        Say(arguments);
    else if (command == "set")
        Set(arguments);
    else if (command == "reloadbans")
        ReloadBans();
    else if (command == "stop")
        Stop();
    else
        Unknown(command, TrimBlanks(line));
}

void CConsole::Help()
{
    Output("Console commands:");
    for (size_t i = 0; i < g_nConsoleCommandCount; ++i) {
        const ConfigName& entry = g_aConsoleCommands[i];
        std::string usage = entry.name;
        if (*entry.value)
            usage += std::string(" ") + entry.value;
        Output("  %-20s %s", usage.c_str(), entry.help);
    }
    Output("Other lines go to the plugins.");
}

// Works without a player pool (0 players) and without tick statistics. Missing statistics and
// statistics with nothing to report give the same line.
void CConsole::Status()
{
    const ServerConfig& config = m_server.GetConfig();
    const CPlayerPool* pool = m_server.GetPlayerPool();
    Output("Server '%s': %d/%d players, up %s", config.szServerName, pool ? pool->GetCount() : 0, config.nMaxPlayers,
           Duration(m_server.GetTime() - m_server.GetStartTime()).c_str());
    uint32_t p50 = 0;
    uint32_t p99 = 0;
    if (m_pStats && m_pStats->Percentiles(m_server.GetTime(), p50, p99))
        Output("Tick time over the last minute: p50 %s, p99 %s", Milliseconds(p50).c_str(),
               Milliseconds(p99).c_str());
    else
        Output("Tick time over the last minute: no passes measured");
    CPluginManager& plugins = PluginManager();
    std::string names;
    for (int id = 0; id < plugins.GetCount(); ++id) {
        if (!names.empty())
            names += ", ";
        names += plugins.GetInfo(id)->name;
    }
    Output("Plugins (%d): %s", plugins.GetCount(), names.empty() ? "none" : names.c_str());
}

void CConsole::Players()
{
    CPlayerPool* pool = m_server.GetPlayerPool();
    // A missing pool counts as 0 and returns below, which is why the slot loop can use the pool
    // without testing it again.
    const int count = pool ? pool->GetCount() : 0;
    if (count == 0) {
        Output("No players.");
        return;
    }
    Output("%d player%s:", count, count == 1 ? "" : "s");
    Output("  %-4s %-24s %-15s %6s  %-11s %s", "slot", "name", "address", "ping", "state", "on the server");
    // Players may sit in any slot, with gaps between them, so the whole range is searched rather
    // than the first count slots.
    for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
        const CPlayer* player = pool->GetLive(slot);
        if (!player)
            continue;
        char address[20];
        player->GetIP(address, sizeof address);
        // Without a network the ping is -1, and any negative ping is shown as "-".
        const int ping = m_server.GetNetwork() ? m_server.GetNetwork()->GetPlayerPing(slot) : -1;
        char pingText[16];
        // The format "-" has no placeholder; printf functions ignore the surplus argument.
        std::snprintf(pingText, sizeof pingText, ping < 0 ? "-" : "%d ms", ping);
        Output("  %-4d %-24s %-15s %6s  %-11s %s", slot, player->m_szName, address, pingText,
               StateName(player->m_nState), Duration(m_server.GetTime() - player->m_uJoinTime).c_str());
    }
}

// The first word is the slot and the rest, if any, the reason. An empty command fails in
// ParseNumber and gets the usage line.
void CConsole::Kick(const std::string& arguments)
{
    std::string slotText;
    std::string reason;
    SplitWord(arguments, slotText, reason);
    int slot = 0;
    if (!ParseNumber(slotText, MAX_PLAYERS - 1, slot)) {
        Output("Console: usage: kick SLOT [REASON] (SLOT 0 to %d)", MAX_PLAYERS - 1);
        return;
    }
    const CPlayer* player = m_server.GetPlayerPool() ? m_server.GetPlayerPool()->GetLive(slot) : nullptr;
    if (!player) {
        Output("Console: no player in slot %d.", slot);
        return;
    }
    // A copy, so that the log lines below do not depend on the player object once a text has been
    // sent.
    const std::string name = player->m_szName;
    if (!reason.empty()) {
        const std::string text = "You are kicked: " + reason;
        // The reason has to go out before the kick at the end, while the player still holds the
        // slot.
        SendColouredText(m_server.GetSink(), slot, 0xFFFFFF00u, text.c_str());
        Output("Console: kicked player '%s' (ID %d): %s", name.c_str(), slot, reason.c_str());
    } else {
        Output("Console: kicked player '%s' (ID %d)", name.c_str(), slot);
    }
    m_server.Operations().Kick(slot, false);
}

void CConsole::Ban(const std::string& arguments)
{
    int slot = 0;
    // The whole argument must be the number, so "ban 3 cheating" gets the usage line: unlike kick,
    // ban takes no reason.
    if (!ParseNumber(arguments, MAX_PLAYERS - 1, slot)) {
        Output("Console: usage: ban SLOT (0 to %d)", MAX_PLAYERS - 1);
        return;
    }
    const CPlayer* player = m_server.GetPlayerPool() ? m_server.GetPlayerPool()->GetLive(slot) : nullptr;
    if (!player) {
        Output("Console: no player in slot %d.", slot);
        return;
    }
    char address[20];
    // Address and name are read and logged before the ban, because the ban also removes the player
    // they come from.
    player->GetIP(address, sizeof address);
    Output("Console: banned player '%s' (ID %d) at %s", player->m_szName, slot, address);
    m_server.Operations().Ban(slot);
}

void CConsole::BanAddress(const std::string& arguments)
{
    // 15 characters are the longest dotted IPv4 address, as in 255.255.255.255. The length is
    // tested before the form.
    if (arguments.empty() || arguments.size() > 15 || !IsBanAddress(arguments.c_str())) {
        Output("Console: usage: banip ADDRESS (an IPv4 address such as 10.0.0.7 or 10.0.*)");
        return;
    }
    m_server.Operations().AddBan(arguments.c_str());
    Output("Console: banned address %s", arguments.c_str());
}

void CConsole::Unban(const std::string& arguments)
{
    // Looser than banip: any single word of up to 15 characters is passed on, without the test for
    // an address's form.
    if (arguments.empty() || arguments.size() > 15 || arguments.find_first_of(" \t") != std::string::npos) {
        Output("Console: usage: unban ADDRESS");
        return;
    }
    if (m_server.Operations().RemoveBan(arguments.c_str()))
        Output("Console: unbanned address %s", arguments.c_str());
    else
        Output("Console: address %s is not in the ban file (a ban of it in memory is lifted)", arguments.c_str());
}

void CConsole::Bans()
{
    const std::vector<std::string> bans = m_server.Operations().ListBans();
    if (bans.empty()) {
        Output("No banned addresses.");
        return;
    }
    Output("%zu banned address%s:", bans.size(), bans.size() == 1 ? "" : "es");
    for (const std::string& address : bans)
        Output("  %s", address.c_str());
}

void CConsole::Say(const std::string& arguments)
{
    if (arguments.empty()) {
        Output("Console: usage: say TEXT");
        return;
    }
    m_server.Operations().Say(arguments.c_str());
    Output("Console: said: %s", arguments.c_str());
}

// Each setting checks its own value. An empty value is a usage error for servername and gamemode
// but removes the password. Names are printed from the configuration, not from the input, so the
// operator sees what was kept after a cut.
void CConsole::Set(const std::string& arguments)
{
    std::string key;
    std::string value;
    SplitWord(arguments, key, value);
    IServerOperations& operations = m_server.Operations();
    const char* cut = " (cut to fit)";
    if (key == "servername" && !value.empty()) {
        const bool fitted = operations.SetServerName(value.c_str());
        Output("Console: set servername to '%s'%s", m_server.GetConfig().szServerName, fitted ? "" : cut);
    } else if (key == "gamemode" && !value.empty()) {
        const bool fitted = operations.SetGameMode(value.c_str());
        Output("Console: set gamemode to '%s'%s", m_server.GetConfig().szGameMode, fitted ? "" : cut);
    } else if (key == "password") {
        // The password itself is never written to the log.
        const bool fitted = operations.SetServerPassword(value.c_str());
        if (value.empty())
            Output("Console: removed the server password");
        else
            Output("Console: set a new server password%s", fitted ? "" : cut);
    } else if (key == "maxplayers") {
        int count = 0;
        // 100 only bounds the parsing; the usage text names the configured cap. The line below
        // reports the player limit read back from the configuration, which need not equal the
        // number typed.
        if (!ParseNumber(value, 100, count) || count < 1) {
            Output("Console: usage: set maxplayers N (1 to %d)", m_server.GetConfig().nMaxPlayersCap);
            return;
        }
        operations.SetMaxPlayers(count);
        Output("Console: set maxplayers to %d", m_server.GetConfig().nMaxPlayers);
    } else if (key == "weather") {
        int weather = 0;
        // The limit of 255 is what lets the value fit the uint8_t it is cast to.
        if (!ParseNumber(value, 255, weather)) {
            Output("Console: usage: set weather N (0 to 255)");
            return;
        }
        operations.SetWeather(static_cast<uint8_t>(weather));
        Output("Console: set weather to %d", weather);
    } else if (key == "time") {
        const size_t colon = value.find(':');
        int hour = 0;
        int minute = 0;
        // The missing colon is tested first, since the two substr calls depend on its position.
        // "7:5" is accepted and shown as 07:05; "24:00" exceeds 23, and "7:05:00" fails because
        // its second part still holds a colon.
        if (colon == std::string::npos || !ParseNumber(value.substr(0, colon), 23, hour) ||
            !ParseNumber(value.substr(colon + 1), 59, minute)) {
            Output("Console: usage: set time HH:MM (00:00 to 23:59)");
            return;
        }
        operations.SetTimeOfDay(static_cast<uint8_t>(hour), static_cast<uint8_t>(minute));
        Output("Console: set time to %02d:%02d", hour, minute);
    } else {
        Output("Console: usage: set KEY VALUE, KEY one of servername, gamemode, password, maxplayers, weather, time");
    }
}

void CConsole::ReloadBans()
{
    // The count printed is the one the reload returns, so the operator can compare it with the
    // file.
    const size_t count = m_server.Operations().ReloadBanList();
    Output("Console: reloaded the ban list (%zu address%s)", count, count == 1 ? "" : "es");
}

void CConsole::Stop()
{
    Output("Console: stopping the server");
    m_server.Operations().Stop();
}

void CConsole::Unknown(const std::string& command, const std::string& line)
{
    // Plugins may know it: the whole line goes to them.
    PluginManager().OnPluginBroadcast(TAZU_CONSOLE_BROADCAST, line.c_str());
    // A close name is suggested whether or not a plugin listens: "stats" is one edit from
    // "status". Without a close name, the general message appears only when no plugin listens, as
    // one of them may have handled the line.
    if (const char* similar = SimilarName(command.c_str(), g_aConsoleCommands, g_nConsoleCommandCount))
        Output("Console: unknown command '%s'; did you mean '%s'?", command.c_str(), similar);
    else if (!PluginManager().ListensToBroadcasts())
        Output("Console: unknown command '%s'; 'help' lists the commands.", command.c_str());
}
