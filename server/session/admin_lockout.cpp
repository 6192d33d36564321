/*
 * Failed logins are counted per address in a fixed table, and a full count becomes a timed
 * lockout. The caller asks CheckAttempt before comparing a password, then reports the outcome
 * through OnFailure or OnSuccess. No timer expires entries: each lookup judges them against the
 * `now` it is given, so a stale entry stays in the table until Claim overwrites it or OnSuccess
 * clears it.
 */
#include "session/admin_lockout.h"

#include "platform/server_config.h"

// Before C++17, a static constexpr member that is bound to a reference needs a definition outside
// the class to link.
constexpr int CAdminLockout::TABLE_SIZE;
constexpr int CAdminLockout::MAX_TRIES;
constexpr uint32_t CAdminLockout::MAX_LOCKOUT_SECONDS;
constexpr uint32_t CAdminLockout::REFUSAL_LOG_INTERVAL_MS;

AdminLockoutSettings AdminLockoutFromConfig(const ServerConfig& config)
{
    AdminLockoutSettings settings;
    const int32_t tries = config.nAdminTries;
    settings.nTries = tries < 0 ? 0 : tries > CAdminLockout::MAX_TRIES ? CAdminLockout::MAX_TRIES : int(tries);
    const int32_t seconds = config.nAdminLockoutSeconds;
    const uint32_t clamped = seconds < 1 ? 1u
                             : uint32_t(seconds) > CAdminLockout::MAX_LOCKOUT_SECONDS ? CAdminLockout::MAX_LOCKOUT_SECONDS
                                                                                       : uint32_t(seconds);
    // At most 86400 * 1000 = 86400000, which fits the signed 32-bit differences that IsLocked
    // takes.
    settings.uLockoutMs = clamped * 1000u;
    settings.bRefuseConnections = config.nAdminLockoutBan != 0;
    return settings;
}

CAdminLockout::CAdminLockout(const AdminLockoutSettings& settings) : m_settings(settings) {}

// Times are compared on their differences, so they hold across the wrap of
// the millisecond count (the lockout is at most a day).
bool CAdminLockout::IsLocked(const Entry& entry, uint32_t now) const
{
    // With uLockedUntil wrapped to 500 and now at 0xFFFFFF00, the difference is 756, so the
    // lockout still holds. At a difference of 0 it is over.
    return entry.bUsed && entry.bLocked && int32_t(entry.uLockedUntil - now) > 0;
}

bool CAdminLockout::IsLive(const Entry& entry, uint32_t now) const
{
    if (!entry.bUsed)
        return false;
    // A locked entry lives until its lockout ends, which may be well after the window of its first
    // failure has closed.
    if (entry.bLocked)
        return IsLocked(entry, now);
    return uint32_t(now - entry.uWindowStart) < m_settings.uLockoutMs;
}

const CAdminLockout::Entry* CAdminLockout::Find(uint32_t address, uint32_t now) const
{
    for (const Entry& entry : m_aEntries) {
        // An address has one entry at most, so the first match decides. A stale match gives null,
        // as if the address had never failed.
        if (entry.bUsed && entry.uAddress == address)
            return IsLive(entry, now) ? &entry : nullptr;
    }
    return nullptr;
}

CAdminLockout::Entry* CAdminLockout::Find(uint32_t address, uint32_t now)
{
    return const_cast<Entry*>(static_cast<const CAdminLockout*>(this)->Find(address, now));
}

CAdminLockout::Entry& CAdminLockout::Claim(uint32_t address, uint32_t now)
{
    Entry* own = nullptr;
    Entry* free = nullptr;
    Entry* oldestOpen = nullptr;    // seen longest ago, not locked out
    Entry* oldestLocked = nullptr;  // the lockout that ends first
    for (Entry& entry : m_aEntries) {
        if (entry.bUsed && entry.uAddress == address) {
            own = &entry;
            break;
        }
        // Stale entries of other addresses count as free too, so nothing live is evicted while one
        // of them remains.
        if (!IsLive(entry, now)) {
            if (!free)
                free = &entry;
        } else if (entry.bLocked) {
            if (!oldestLocked || int32_t(entry.uLockedUntil - oldestLocked->uLockedUntil) < 0)
                oldestLocked = &entry;
        } else if (!oldestOpen || uint32_t(now - entry.uLastSeen) > uint32_t(now - oldestOpen->uLastSeen)) {
            oldestOpen = &entry;
        }
    }
    // Without an entry of its own, the loop has put every entry in one of the three groups, so one
    // of the candidates below is always set.
    if (own && IsLive(*own, now))
        return *own;
    // An address has at most one entry: a stale one of its own is reused.
    Entry* place = own ? own : free ? free : oldestOpen ? oldestOpen : oldestLocked;
    *place = Entry{};
    place->bUsed = true;
    place->uAddress = address;
    place->uWindowStart = now;
    place->uLastSeen = now;
    return *place;
}

AdminLoginRefusal CAdminLockout::CheckAttempt(uint32_t address, uint32_t now)
{
    AdminLoginRefusal refusal;
    if (m_settings.nTries == 0 || address == 0)
        return refusal;
    Entry* entry = Find(address, now);
    if (!entry || !IsLocked(*entry, now))
        return refusal;
    entry->uLastSeen = now;
    if (entry->uRefused < UINT32_MAX)
        ++entry->uRefused;
    refusal.bRefused = true;
    refusal.uRefusedSoFar = entry->uRefused;
    // 1 ms left gives 1 and 1001 ms gives 2, so a refusal never reports 0 seconds.
    refusal.uSecondsLeft = (entry->uLockedUntil - now + 999u) / 1000u;
    // bLogged marks the first refusal, since an uLastLog of 0 is also a valid time. Claim resets
    // both for the next lockout.
    if (!entry->bLogged || !(uint32_t(now - entry->uLastLog) < REFUSAL_LOG_INTERVAL_MS)) {
        entry->bLogged = true;
        entry->uLastLog = now;
        refusal.bLogDue = true;
    }
    return refusal;
}

AdminLoginFailure CAdminLockout::OnFailure(uint32_t address, uint32_t now)
{
    AdminLoginFailure failure;
    if (m_settings.nTries == 0 || address == 0)
        return failure;
    Entry& entry = Claim(address, now);
    entry.uLastSeen = now;
    if (IsLocked(entry, now)) {
        // Not asked first; it stays as it is.
        failure.nFailures = entry.nFailures;
        failure.bLockedOut = true;
        failure.uLockedUntil = entry.uLockedUntil;
        return failure;
    }
    ++entry.nFailures;
    failure.nFailures = entry.nFailures;
    // With nTries at 5, the fifth failure locks. The lockout runs from this failure, not from
    // uWindowStart.
    if (entry.nFailures >= m_settings.nTries) {
        entry.bLocked = true;
        entry.uLockedUntil = now + m_settings.uLockoutMs;
        failure.bLockedOut = true;
        failure.uLockedUntil = entry.uLockedUntil;
    }
    return failure;
}

void CAdminLockout::OnSuccess(uint32_t address)
{
    for (Entry& entry : m_aEntries) {
        // Wipes a running lockout along with the count.
        if (entry.bUsed && entry.uAddress == address)
            entry = Entry{};
    }
}

bool CAdminLockout::IsLockedOut(uint32_t address, uint32_t now) const
{
    const Entry* entry = Find(address, now);
    return entry && IsLocked(*entry, now);
}

int CAdminLockout::GetLiveCount(uint32_t now) const
{
    int count = 0;
    for (const Entry& entry : m_aEntries)
        count += IsLive(entry, now) ? 1 : 0;
    return count;
}
