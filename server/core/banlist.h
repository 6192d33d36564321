#pragma once
// The ban list file. Bans are by network address and are enforced by the
// networking library's own list, which refuses a banned address before it
// gets a connection slot; this file keeps that list across restarts.
//
// The file holds one address per line and is read as whitespace-separated
// tokens. Only what the networking library's list can hold is a ban: a
// dotted IPv4 address, where "*" may stand for a whole byte (and then for
// every byte after it, since the library's match ends at the first "*").
// Anything else in the file is skipped with a warning and kept as it is.
// Banning appends; unbanning rewrites the lines that held the address and
// leaves the previous content behind in the backup file.
#include <string>
#include <vector>

#include "shared/address.h"

constexpr const char* BAN_FILE = "tazu-svr.banlist";
constexpr const char* BAN_BACKUP_FILE = "tazu-svr.banlist.old";
constexpr const char* BAN_TEMP_FILE = "tazu-svr.banlist.new";


// The file operations the ban list needs, so that tests can make any of them
// fail.
class IBanFiles {
public:
    virtual ~IBanFiles() = default;
    // False when the file cannot be opened or read.
    virtual bool ReadAll(const char* path, std::string& content) = 0;
    // Creates or truncates; true only when everything was written and closed.
    virtual bool WriteAll(const char* path, const std::string& content) = 0;
    virtual bool Append(const char* path, const std::string& content) = 0;
    virtual bool Remove(const char* path) = 0;
    // Replaces `to` if it exists.
    virtual bool Rename(const char* from, const char* to) = 0;
};
IBanFiles& StdioBanFiles();

// Where bans take effect (the network endpoint).
class IBanTarget {
public:
    virtual ~IBanTarget() = default;
    virtual void BanAddress(const char* address) = 0;
    virtual void UnbanAddress(const char* address) = 0;
};

// The network endpoint's ban list (nothing while no endpoint exists).
IBanTarget& NetworkBanTarget();

class CBanList {
public:
    CBanList(IBanTarget& target, IBanFiles& files = StdioBanFiles()) : m_target(target), m_files(files) {}

    // Bans every address of the file; a missing file is no error. A line
    // holding anything that is no address gets one warning; its addresses
    // still count.
    void LoadBanList();
    // Bans the address and appends it to the file (the ban holds in memory
    // even if the file cannot be written). False, and nothing is banned or
    // written, when the text is no address (IsBanAddress).
    bool AddBan(const char* address);
    // Lifts the ban and removes every token that is exactly this address
    // from the file; lines without it stay as they were. True if the address
    // was found in the file.
    bool RemoveBan(const char* address);

    // The addresses the file holds now, in file order (what is no address
    // is left out).
    std::vector<std::string> ListBans();
    // Reads the file again: addresses that left it since it was read are
    // lifted, new ones banned. The number of addresses the file holds.
    size_t Reload();

    // The tokens of a text: split at whitespace.
    static std::vector<std::string> Tokenize(const std::string& content);

private:
    IBanTarget& m_target;
    IBanFiles& m_files;
    // Every address banned through this list (the file's and the added
    // ones), so that a reload can lift the ones no longer in the file.
    std::vector<std::string> m_banned;
};
