// The server's side of the session journal: the seeds handed to plugins,
// the header (what a replay needs to rebuild the server) and the journal's
// hooks into the clock, the endpoint and the sink.
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "content/file_list.h"
#include "core/config_keys.h"
#include "core/server.h"
#include "journal/journal.h"
#include "journal/redact.h"
#include "net/network.h"
#include "platform/directory.h"
#include "platform/output.h"
#include "platform/sha256.h"

namespace {

// The Lua plugin seeds every script's random generator from this, so that
// a replay draws the same numbers.
constexpr char LUA_SEED_VARIABLE[] = "TAZU_LUA_SEED";
constexpr char SCRIPTS_FOLDER[] = "scripts";

std::string SecretStandIn(const char* secret)
{
    return secret && secret[0] ? JOURNAL_SECRET_STANDIN : "";
}

void AddLine(std::string& header, const std::string& key, const std::string& value)
{
    header += key;
    header += ' ';
    header += value;
    header += '\n';
}

std::string FileLine(const std::string& path)
{
    Sha256Digest digest;
    if (!Sha256File(path, digest))
        return path + " unreadable";
    return path + " " + HexText(digest.data(), digest.size());
}

// Every regular file below a folder, in name order.
void ListFiles(const std::string& folder, std::vector<std::string>& paths)
{
    ListDirectory(folder, [&](const DirectoryEntry& entry) {
        if (entry.bRegularFile)
            paths.push_back(entry.strPath);
        else if (entry.bDirectory)
            ListFiles(entry.strPath, paths);
    });
}

std::string SessionName()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char name[64];
    std::strftime(name, sizeof name, "%Y%m%d-%H%M%S", &parts);
    return std::string(name) + "-" + std::to_string(getpid());
}

}  // namespace

IJournalRecorder* CServer::GetJournal()
{
    return m_pJournal.get();
}

void CServer::SetReplay(INetworkReplay* replay, IJournalRecorder* sentRecorder)
{
    m_pReplay = replay;
    m_pReplaySent = sentRecorder;
}

void CServer::PrepareJournalSeeds()
{
    if (!m_config.bJournal || m_pReplay)
        return;
    // An owner's own seed is kept (and recorded); otherwise one is drawn.
    const char* given = std::getenv(LUA_SEED_VARIABLE);
    if (given && given[0]) {
        m_uLuaSeed = uint32_t(std::strtoul(given, nullptr, 10));
    } else {
        std::random_device device;
        m_uLuaSeed = device();
    }
    setenv(LUA_SEED_VARIABLE, std::to_string(m_uLuaSeed).c_str(), 1);
}

std::string CServer::JournalHeader() const
{
    std::string header;
    AddLine(header, "version", TAZU_VERSION_LINE);
    utsname system{};
    uname(&system);
    AddLine(header, "build",
            std::string(__DATE__ " " __TIME__ ", ") + std::to_string(sizeof(void*) * 8) + "-bit, " + system.machine);
    const ServerConfig& c = m_config;
    // The settings as construction left them: command-line values already
    // applied, secrets only as stand-ins.
    const std::pair<const char*, std::string> config[] = {
        {"servername", c.szServerName},
        {"mapname", c.szMapName},
        {"gamemode", c.szGameMode},
        {"password", SecretStandIn(c.szPassword)},
        {"adminpass", SecretStandIn(c.szAdminPassword)},
        {"plugins", c.szPlugins},
        {"bindhost", c.szBindHost},
        {"version", c.szVersion},
        {"maxplayers", std::to_string(c.nMaxPlayers)},
        {"port", std::to_string(c.nPort)},
        {"anticheat", c.bAnticheatDisabled ? "0" : "1"},
        {"query_burst", std::to_string(c.nQueryBurst)},
        {"query_rate", std::to_string(c.nQueryRate)},
        {"query_global_rate", std::to_string(c.nQueryGlobalRate)},
        {"handshakes_per_address", std::to_string(c.nHandshakesPerAddress)},
        {"admin_tries", std::to_string(c.nAdminTries)},
        {"admin_lockout_seconds", std::to_string(c.nAdminLockoutSeconds)},
        {"admin_lockout_ban", std::to_string(c.nAdminLockoutBan)},
        {"journal_addresses", c.bJournalAddresses ? "1" : "0"},
        {"journal_megabytes", std::to_string(c.nJournalMegabytes)},
        // Only when on, so that other journals read as before; a replay
        // raises the broadcasts at the same passes (its totals are its own).
        {"plugin_net_stats", c.bPluginNetStats ? "1" : ""},
    };
    // An empty text is the default (and would not read back as a value).
    for (const auto& line : config)
        if (!line.second.empty())
            AddLine(header, "config", std::string(line.first) + " " + line.second);
    AddLine(header, "maxplayers_limit", std::to_string(c.nMaxPlayersCap));
    // Plugins by the names the configuration gives them.
    std::string names = c.szPlugins;
    for (char& ch : names)
        if (ch == '\t')
            ch = ' ';
    size_t at = 0;
    while (at < names.size()) {
        const size_t end = names.find(' ', at) == std::string::npos ? names.size() : names.find(' ', at);
        if (end > at)
            AddLine(header, "plugin", FileLine("plugins/" + names.substr(at, end - at) + ".so"));
        at = end + 1;
    }
    std::vector<std::string> scripts;
    ListFiles(SCRIPTS_FOLDER, scripts);
    if (FILE* file = std::fopen("lua.cfg", "rb")) {
        std::fclose(file);
        scripts.insert(scripts.begin(), "lua.cfg");
    }
    for (const std::string& script : scripts)
        AddLine(header, "script", FileLine(script));
    if (const CServerFileList* store = GetStoreList()) {
        std::vector<StoreFilePair> pairs;
        store->ListAll(pairs);
        for (const StoreFilePair& pair : pairs)
            AddLine(header, "store", pair.path + " " + HexText(pair.digest.data(), pair.digest.size()));
    }
    AddLine(header, "seed", std::string("lua ") + std::to_string(m_uLuaSeed));
    AddLine(header, "addresses", c.bJournalAddresses ? "whole" : "/24");
    return header;
}

void CServer::OpenJournal()
{
    if (!m_config.bJournal || m_pReplay) {
        m_journalClock.Detach();
        return;
    }
    JournalSettings settings;
    settings.session = SessionName();
    settings.header = JournalHeader();
    settings.partBytes = uint64_t(m_config.nJournalMegabytes) << 20;
    settings.maskAddresses = !m_config.bJournalAddresses;
    settings.serverPassword = m_config.szPassword;
    settings.adminPassword = m_config.szAdminPassword;
    auto journal = std::make_unique<CJournal>();
    if (!journal->Open(settings)) {
        Output("Journal: not written (see above); the server runs without it.");
        m_journalClock.Detach();
        return;
    }
    m_pJournal = std::move(journal);
    Output("Journal: writing %s", m_pJournal->Path().c_str());
    m_journalClock.Attach(m_pJournal.get());
    m_sink.SetRecorder(m_pJournal.get());
    if (m_pNetwork)
        m_pNetwork->SetRecorder(m_pJournal.get());
}

void CServer::CloseJournal()
{
    if (!m_pJournal)
        return;
    m_journalClock.Detach();
    m_sink.SetRecorder(nullptr);
    if (m_pNetwork)
        m_pNetwork->SetRecorder(nullptr);
    m_pJournal->Close();
    m_pJournal.reset();
}
