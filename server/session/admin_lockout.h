#pragma once
// CAdminLockout: failed administrator logins counted per source address.
//
// The per-connection limit alone is no limit: a client that is kicked joins
// again within a fraction of a second and has its next five guesses. The
// lockout counts failures per address over a window (the lockout time from
// the first failure of a run); when an address reaches the limit, its logins
// are refused for the lockout time, whatever connection they come on, and
// the password is not even compared meanwhile. A successful login clears the
// address's count.
//
// The table has a fixed size. When it is full, a new address takes the place
// of the one seen longest ago among those not locked out; only when every
// entry is locked out does the oldest lockout go. A flood of addresses thus
// cannot grow memory, and cannot push out a lockout unless it fills the whole
// table with lockouts of its own.
#include <cstdint>

struct ServerConfig;

struct AdminLockoutSettings {
    int nTries = 5;                // 0: no per-address limit
    uint32_t uLockoutMs = 600000;  // also the window failures are counted in
    bool bRefuseConnections = false;
};

// The admin_tries, admin_lockout_seconds and admin_lockout_ban settings,
// clamped: tries 0 .. MAX_TRIES (below 0 counts as 0), the lockout 1 second
// to a day.
AdminLockoutSettings AdminLockoutFromConfig(const ServerConfig& config);

// What a login attempt from a locked-out address gets.
struct AdminLoginRefusal {
    bool bRefused = false;
    // A log line is due (the first refusal of a lockout, then at most one a
    // minute).
    bool bLogDue = false;
    uint32_t uRefusedSoFar = 0;  // attempts refused in this lockout, this one included
    uint32_t uSecondsLeft = 0;   // rounded up
};

// What a failed comparison did to the address's count.
struct AdminLoginFailure {
    int nFailures = 0;  // in the current window, this one included
    bool bLockedOut = false;
    uint32_t uLockedUntil = 0;
};

class CAdminLockout {
public:
    static constexpr int TABLE_SIZE = 1024;
    static constexpr int MAX_TRIES = 1000;
    static constexpr uint32_t MAX_LOCKOUT_SECONDS = 86400;
    static constexpr uint32_t REFUSAL_LOG_INTERVAL_MS = 60000;

    explicit CAdminLockout(const AdminLockoutSettings& settings);

    const AdminLockoutSettings& Settings() const { return m_settings; }

    // Before a password is compared. A refused attempt is counted as such;
    // an address of 0 (unknown) is never refused, nor with no limit set.
    AdminLoginRefusal CheckAttempt(uint32_t address, uint32_t now);
    // A password that did not match (the address was not locked out).
    AdminLoginFailure OnFailure(uint32_t address, uint32_t now);
    // A password that matched: the address starts again from 0.
    void OnSuccess(uint32_t address);

    bool IsLockedOut(uint32_t address, uint32_t now) const;
    // Addresses with a count or a lockout that still holds.
    int GetLiveCount(uint32_t now) const;

private:
    struct Entry {
        uint32_t uAddress;
        uint32_t uWindowStart;  // the first failure of the current count
        uint32_t uLockedUntil;
        uint32_t uLastSeen;
        uint32_t uLastLog;
        uint32_t uRefused;
        int nFailures;
        bool bLocked;
        bool bLogged;
        bool bUsed;
    };
    bool IsLive(const Entry& entry, uint32_t now) const;
    bool IsLocked(const Entry& entry, uint32_t now) const;
    const Entry* Find(uint32_t address, uint32_t now) const;
    Entry* Find(uint32_t address, uint32_t now);
    // The address's live entry, or a fresh one in a free or evicted place.
    Entry& Claim(uint32_t address, uint32_t now);

    AdminLockoutSettings m_settings;
    Entry m_aEntries[TABLE_SIZE] = {};
};
