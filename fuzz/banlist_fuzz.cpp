// The ban-file reader. The input is the content of the ban file; loading it
// must hand exactly the tokens that are addresses to a real RakNet peer's ban
// list (whose address matching, wildcards included, then sees them), and
// nothing else. Unbanning the first of them must leave exactly the other
// tokens, malformed ones included, in the file and the old content in the
// backup.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "RakPeerInterface.h"
#include "core/banlist.h"
#include "fuzz_server.h"

namespace {

class CMemoryFiles final : public IBanFiles {
public:
    bool ReadAll(const char* path, std::string& content) override
    {
        auto it = m_files.find(path);
        if (it == m_files.end())
            return false;
        content = it->second;
        return true;
    }
    bool WriteAll(const char* path, const std::string& content) override
    {
        m_files[path] = content;
        return true;
    }
    bool Append(const char* path, const std::string& content) override
    {
        m_files[path] += content;
        return true;
    }
    bool Remove(const char* path) override { return m_files.erase(path) > 0; }
    bool Rename(const char* from, const char* to) override
    {
        auto it = m_files.find(from);
        if (it == m_files.end())
            return false;
        m_files[to] = it->second;
        m_files.erase(from);
        return true;
    }
    std::map<std::string, std::string> m_files;
};

class CPeerTarget final : public IBanTarget {
public:
    explicit CPeerTarget(RakNet::RakPeerInterface* peer) : m_pPeer(peer) {}
    void BanAddress(const char* address) override
    {
        FUZZ_CHECK(IsBanAddress(address));
        m_tokens.push_back(address);
        m_pPeer->AddToBanList(address, 0);
        // The matching runs over what was just added.
        m_pPeer->IsBanned(address);
        m_pPeer->IsBanned("127.0.0.1");
    }
    void UnbanAddress(const char* address) override { m_pPeer->RemoveFromBanList(address); }
    std::vector<std::string> m_tokens;

private:
    RakNet::RakPeerInterface* m_pPeer;
};

RakNet::RakPeerInterface* g_pPeer = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceOutput();
    // The ban list needs no running peer.
    g_pPeer = RakNet::RakPeerInterface::GetInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string content(reinterpret_cast<const char*>(data), size);
    CMemoryFiles files;
    files.m_files[BAN_FILE] = content;
    CPeerTarget target(g_pPeer);
    CBanList list(target, files);

    list.LoadBanList();
    const std::vector<std::string> tokens = CBanList::Tokenize(content);
    std::vector<std::string> addresses;
    for (const std::string& token : tokens)
        if (token.find('\0') == std::string::npos && IsBanAddress(token.c_str()))
            addresses.push_back(token);
    FUZZ_CHECK(target.m_tokens == addresses);
    // Nothing but whitespace is lost: the tokens hold every other byte.
    size_t kept = 0;
    for (const std::string& token : tokens)
        kept += token.size();
    size_t visible = 0;
    for (char c : content)
        visible += std::strchr(" \t\r\n\v\f", c) == nullptr || c == '\0';
    FUZZ_CHECK(kept == visible);

    if (!addresses.empty()) {
        const std::string removed = addresses.front();
        FUZZ_CHECK(list.RemoveBan(removed.c_str()));
        FUZZ_CHECK(files.m_files[BAN_BACKUP_FILE] == content);
        std::vector<std::string> expected;
        for (const std::string& token : tokens)
            if (token != removed)
                expected.push_back(token);
        FUZZ_CHECK(CBanList::Tokenize(files.m_files[BAN_FILE]) == expected);
        FUZZ_CHECK(!files.m_files.count(BAN_TEMP_FILE));
    }
    g_pPeer->ClearBanList();
    return 0;
}
