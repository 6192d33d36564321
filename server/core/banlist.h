#pragma once
// The ban list file. Bans are by network address and are enforced by the
// networking library's own list, which refuses a banned address before it
// gets a connection slot; this file keeps that list across restarts.
//
// The file holds one address per line and is read as whitespace-separated
// tokens of at most 19 characters. Banning appends; unbanning rewrites the
// file and leaves the previous content behind in the backup file.
#include <string>
#include <vector>

constexpr const char* BAN_FILE = "tazu-svr.banlist";
constexpr const char* BAN_BACKUP_FILE = "tazu-svr.banlist.old";
constexpr const char* BAN_TEMP_FILE = "tazu-svr.banlist.new";
constexpr size_t BAN_TOKEN_MAX = 19;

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

    // Bans every address of the file; a missing file is no error.
    void LoadBanList();
    // Bans the address and appends it to the file (the ban holds in memory
    // even if the file cannot be written).
    void AddBan(const char* address);
    // Lifts the ban and removes every line with exactly this address from
    // the file. True if the address was found in the file.
    bool RemoveBan(const char* address);

    // The file's tokens as they are read: split at whitespace, and tokens
    // longer than 19 characters split into pieces of 19.
    static std::vector<std::string> Tokenize(const std::string& content);

private:
    IBanTarget& m_target;
    IBanFiles& m_files;
};
