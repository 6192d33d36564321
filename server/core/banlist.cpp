/*
 * Keeps a text file of banned addresses in step with the list the network endpoint enforces.
 * CBanList reaches the file through IBanFiles and the endpoint through IBanTarget, and the stdio
 * and network versions of both are defined here. Loading and adding put an address into the target
 * and into m_banned; a reload compares m_banned with the file to find which bans to lift. Removing
 * lifts the ban first and then replaces the file by way of a temporary one. The CServer methods
 * pass calls on to the list, and after an add or a reload they also deal with players who are
 * already connected.
 */
#include "core/banlist.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "platform/output.h"
#include "core/server.h"
#include "net/network.h"

namespace {

class CStdioBanFiles final : public IBanFiles {
public:
    bool ReadAll(const char* path, std::string& content) override
    {
        FILE* file = std::fopen(path, "rb");
        if (!file)
            return false;
        content.clear();
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            content.append(buffer, got);
        // A read of 0 bytes means the end of the file or an error, and only ferror tells them
        // apart; it has to be asked before the file is closed. After an error, content may hold
        // the part that was read.
        const bool ok = !std::ferror(file);
        std::fclose(file);
        return ok;
    }
    bool WriteAll(const char* path, const std::string& content) override { return Write(path, "wb", content); }
    bool Append(const char* path, const std::string& content) override { return Write(path, "ab", content); }
    bool Remove(const char* path) override { return std::remove(path) == 0; }
    bool Rename(const char* from, const char* to) override { return std::rename(from, to) == 0; }

private:
    static bool Write(const char* path, const char* mode, const std::string& content)
    {
        FILE* file = std::fopen(path, mode);
        if (!file)
            return false;
        bool ok = std::fwrite(content.data(), 1, content.size(), file) == content.size();
        // The call stands before "&& ok" here and below so that it runs even after an earlier step
        // failed; the file is closed in every case.
        ok = std::fflush(file) == 0 && ok;
        // On disk before it replaces anything.
        ok = ::fsync(fileno(file)) == 0 && ok;
        ok = std::fclose(file) == 0 && ok;
        return ok;
    }
};

// A NUL byte is not whitespace, so it stays inside its token and the callers have to look for it.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

IBanFiles& StdioBanFiles()
{
    static CStdioBanFiles files;
    return files;
}

std::vector<std::string> CBanList::Tokenize(const std::string& content)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < content.size()) {
        if (IsSpace(content[i])) {
            ++i;
            continue;
        }
        // content[i] is no whitespace here, so the token has at least one character and the loop
        // moves on.
        size_t end = i;
        while (end < content.size() && !IsSpace(content[end]))
            ++end;
        tokens.emplace_back(content, i, end - i);
        i = end;
    }
    return tokens;
}

namespace {

// The file's lines, each with its line feed (the last one may lack it).
std::vector<std::string> Lines(const std::string& content)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        // One past the line feed, so the pieces joined together give the content again: "a\nb"
        // gives "a\n" and "b", while "a\n" gives one line and no empty one after it.
        end = end == std::string::npos ? content.size() : end + 1;
        lines.emplace_back(content, start, end - start);
        start = end;
    }
    return lines;
}

// Keeps the list free of duplicates, in the order of first appearance.
void Remember(std::vector<std::string>& list, const std::string& address)
{
    if (std::find(list.begin(), list.end(), address) == list.end())
        list.push_back(address);
}

// What the warning shows of a malformed token: enough to find it.
std::string Shown(const std::string& token)
{
    return token.size() <= 40 ? token : token.substr(0, 40) + "...";
}

}  // namespace

void CBanList::LoadBanList()
{
    std::string content;
    if (!m_files.ReadAll(BAN_FILE, content))
        return;
    int lineNumber = 0;
    for (const std::string& line : Lines(content)) {
        ++lineNumber;
        bool warned = false;
        for (const std::string& token : Tokenize(line)) {
            // A token with a NUL byte would reach the library cut short.
            if (token.find('\0') == std::string::npos && IsBanAddress(token.c_str())) {
                // Only adds bans: an address that has left the file is lifted by Reload, not here.
                m_target.BanAddress(token.c_str());
                Remember(m_banned, token);
            } else if (!warned) {
                warned = true;
                Output("Warning: %s line %d: '%s' is no IPv4 address; skipped and left in the file.", BAN_FILE,
                       lineNumber, Shown(token).c_str());
            }
        }
    }
}

std::vector<std::string> CBanList::ListBans()
{
    std::vector<std::string> addresses;
    std::string content;
    // An unreadable file gives the same empty list as an empty one.
    if (!m_files.ReadAll(BAN_FILE, content))
        return addresses;
    for (const std::string& token : Tokenize(content)) {
        if (token.find('\0') == std::string::npos && IsBanAddress(token.c_str()))
            Remember(addresses, token);
    }
    return addresses;
}

// With A and B in m_banned and B and C in the file, A is lifted, B is kept, and the load bans B
// again and C as new. Addresses are compared as text, and one listed twice counts once.
size_t CBanList::Reload()
{
    const std::vector<std::string> now = ListBans();
    std::vector<std::string> kept;
    for (const std::string& address : m_banned) {
        if (std::find(now.begin(), now.end(), address) == now.end())
            m_target.UnbanAddress(address.c_str());
        else
            kept.push_back(address);
    }
    // Set before the load, which only adds to m_banned; a lifted address left in it would be
    // lifted again at the next reload.
    m_banned = kept;
    LoadBanList();
    return now.size();
}

bool CBanList::AddBan(const char* address)
{
    if (!IsBanAddress(address))
        return false;
    m_target.BanAddress(address);
    Remember(m_banned, address);
    // A file edited by hand may end without a line feed: the new address
    // must not join its last line.
    std::string content;
    const bool needsLineFeed = m_files.ReadAll(BAN_FILE, content) && !content.empty() && content.back() != '\n';
    m_files.Append(BAN_FILE, (needsLineFeed ? "\n" : "") + std::string(address) + "\n");
    return true;
}

bool CBanList::RemoveBan(const char* address)
{
    if (!address)
        return false;
    // Comes before the file work, so a false result can also mean that the ban is lifted but the
    // file still holds the address. The text is not checked with IsBanAddress, so a malformed
    // token can be removed from the file too.
    m_target.UnbanAddress(address);
    m_banned.erase(std::remove(m_banned.begin(), m_banned.end(), std::string(address)), m_banned.end());

    // The new list is written in full before anything is replaced, and the
    // ban file is replaced in one rename: whatever fails, the ban file holds
    // either its old content or the new one, never less.
    std::string previous;
    if (!m_files.ReadAll(BAN_FILE, previous)) {
        Output("Failed to unban address %s due to failure to rename banlist.\n", address);
        return false;
    }
    // Only lines that hold the address change (their other tokens stay, one
    // per line); every other line, malformed ones included, is kept as is.
    bool found = false;
    std::string remaining;
    for (const std::string& line : Lines(previous)) {
        const std::vector<std::string> tokens = Tokenize(line);
        bool holdsAddress = false;
        for (const std::string& token : tokens)
            holdsAddress = holdsAddress || token == address;
        if (!holdsAddress) {
            remaining += line;
            // Only the last line can lack its line feed. Lines gives no empty strings, so back()
            // has a character to look at.
            if (remaining.back() != '\n')
                remaining += '\n';
            continue;
        }
        found = true;
        for (const std::string& token : tokens) {
            if (token != address) {
                remaining += token;
                remaining += '\n';
            }
        }
    }
    if (!m_files.WriteAll(BAN_TEMP_FILE, remaining)) {
        m_files.Remove(BAN_TEMP_FILE);
        Output("Failed to unban address %s due to failure to write banlist.\n", address);
        return false;
    }
    // The backup keeps what the file held before this unban.
    m_files.Remove(BAN_BACKUP_FILE);
    if (!m_files.WriteAll(BAN_BACKUP_FILE, previous)) {
        m_files.Remove(BAN_TEMP_FILE);
        Output("Failed to unban address %s due to failure to rename banlist.\n", address);
        return false;
    }
    // The ban file changes only at this step, so the failures above have just the temporary file
    // to clear away.
    if (!m_files.Rename(BAN_TEMP_FILE, BAN_FILE)) {
        m_files.Remove(BAN_TEMP_FILE);
        Output("Failed to unban address %s due to failure to write banlist.\n", address);
        return false;
    }
    return found;
}

// ---- The server's ban list -------------------------------------------------

namespace {

// Looks the endpoint up on every call instead of keeping a pointer. Without an endpoint the call
// does nothing, yet CBanList still records the address, so the list has to be loaded or reloaded
// once the endpoint exists.
class CNetworkBanTarget final : public IBanTarget {
public:
    void BanAddress(const char* address) override
    {
        if (CNetwork* network = CNetwork::Get())
            network->BanAddress(address);
    }
    void UnbanAddress(const char* address) override
    {
        if (CNetwork* network = CNetwork::Get())
            network->UnbanAddress(address);
    }
};

}  // namespace

IBanTarget& NetworkBanTarget()
{
    static CNetworkBanTarget target;
    return target;
}

void CServer::LoadBanList()
{
    m_banList.LoadBanList();
}

bool CServer::AddBan(const char* address)
{
    if (!m_banList.AddBan(address))
        return false;
    // The library's list turns away new connections only, so players already connected are handled
    // separately, once the ban is in place.
    RemovePlayersOnBannedAddresses();
    return true;
}

bool CServer::RemoveBan(const char* address)
{
    return m_banList.RemoveBan(address);
}

size_t CServer::ReloadBanList()
{
    const size_t count = m_banList.Reload();
    RemovePlayersOnBannedAddresses();
    return count;
}

std::vector<std::string> CServer::ListBans()
{
    return m_banList.ListBans();
}
