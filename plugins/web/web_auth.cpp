/*
 * Keeps the sign-in state of the web admin: sessions, failed attempts by address and a worker
 * thread for the slow password check. The pieces fit one order: Lockout::Begin reserves a place,
 * PasswordChecker::Submit queues the password under a ticket, Drain hands back the verdict, and
 * Lockout::End or Cancel frees the place. Sessions and Lockout take no lock and so need a single
 * calling thread; the job and result queues are shared with the worker under one mutex.
 */
#include "web_auth.h"

#include <sodium.h>

namespace tazu_web {

std::string RandomToken(size_t bytes)
{
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    // sodium_bin2hex also writes a closing zero byte, so the buffer is one longer than the text:
    // 32 bytes need 65 places and give 64 characters after the pop_back.
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    hex.pop_back();
    return hex;
}

bool SameSecret(const std::string& a, const std::string& b)
{
    // sodium_memcmp needs equal lengths. Two empty texts count as different, so a secret that was
    // left unset matches nothing.
    if (a.size() != b.size() || a.empty())
        return false;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Sessions are kept under a hash of their token, so that looking one up
// tells nothing about the tokens that exist.
std::string Sessions::Key(const std::string& token)
{
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                       nullptr, 0);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string Sessions::Create(const std::string& address, uint64_t nowMs, std::string& csrf)
{
    Sweep(nowMs);
    if (m_sessions.size() >= MAX_SESSIONS) {
        auto oldest = m_sessions.begin();
        for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it)
            if (it->second.lastUsedMs < oldest->second.lastUsedMs)
                oldest = it;
        m_sessions.erase(oldest);
    }
    std::string token = RandomToken(32);
    csrf = RandomToken(32);
    m_sessions[Key(token)] = Session{csrf, address, nowMs};
    return token;
}

// An expired session is erased on lookup, even without touch. The pointer goes into the map and
// holds only until that session is erased, which a later Create, Find, End or Sweep may do.
const Session* Sessions::Find(const std::string& token, uint64_t nowMs, bool touch)
{
    if (token.empty())
        return nullptr;
    auto it = m_sessions.find(Key(token));
    if (it == m_sessions.end())
        return nullptr;
    if (Elapsed(nowMs, it->second.lastUsedMs) >= m_idleMs) {
        m_sessions.erase(it);
        return nullptr;
    }
    if (touch && nowMs > it->second.lastUsedMs)
        it->second.lastUsedMs = nowMs;
    return &it->second;
}

void Sessions::End(const std::string& token)
{
    if (!token.empty())
        m_sessions.erase(Key(token));
}

void Sessions::Sweep(uint64_t nowMs)
{
    for (auto it = m_sessions.begin(); it != m_sessions.end();)
        it = Elapsed(nowMs, it->second.lastUsedMs) >= m_idleMs ? m_sessions.erase(it) : std::next(it);
}

uint32_t Lockout::RetryAfter(const std::string& address, uint64_t nowMs)
{
    auto it = m_entries.find(address);
    if (it == m_entries.end() || it->second.lockedUntilMs <= nowMs)
        return 0;
    // Rounds up, so that 0 keeps meaning free: 1 ms left gives 1 second, 1001 ms give 2.
    return static_cast<uint32_t>((it->second.lockedUntilMs - nowMs + 999) / 1000);
}

bool Lockout::Begin(const std::string& address, uint64_t nowMs)
{
    // A full table is pruned for a new address only; if nothing could go, the newcomer is refused
    // rather than a recent entry forgotten.
    if (m_entries.size() >= MAX_ADDRESSES && !m_entries.count(address))
        Prune(nowMs);
    if (m_entries.size() >= MAX_ADDRESSES && !m_entries.count(address))
        return false;
    Entry& entry = m_entries[address];
    entry.lastMs = nowMs;
    // 3 failures and 2 running checks make 5, so the next attempt is refused until one of the
    // checks succeeds or is cancelled.
    if (entry.lockedUntilMs > nowMs || entry.failures + entry.pending >= MAX_FAILURES)
        return false;
    ++entry.pending;
    return true;
}

bool Lockout::End(const std::string& address, bool success, uint64_t nowMs)
{
    auto it = m_entries.find(address);
    if (it == m_entries.end())
        return false;
    Entry& entry = it->second;
    entry.lastMs = nowMs;
    if (entry.pending > 0)
        --entry.pending;
    if (success) {
        entry.failures = 0;
        return false;
    }
    if (++entry.failures < MAX_FAILURES)
        return false;
    // The lock takes the place of the count: once it runs out, the address has five tries again.
    entry.failures = 0;
    entry.lockedUntilMs = nowMs + LOCK_MS;
    return true;
}

void Lockout::Cancel(const std::string& address)
{
    auto it = m_entries.find(address);
    if (it != m_entries.end() && it->second.pending > 0)
        --it->second.pending;
}

// Forgets addresses that are neither locked nor waiting and whose last
// attempt is older than a lock.
void Lockout::Prune(uint64_t nowMs)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const Entry& entry = it->second;
        bool stale = entry.pending == 0 && entry.lockedUntilMs <= nowMs && Elapsed(nowMs, entry.lastMs) >= LOCK_MS;
        it = stale ? m_entries.erase(it) : std::next(it);
    }
}

void PasswordChecker::Start(const std::string& hash)
{
    // The old worker must be joined before m_hash changes, since Run reads it without the lock.
    Stop();
    m_hash = hash;
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
}

void PasswordChecker::Stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

bool PasswordChecker::Submit(uint64_t ticket, const std::string& password)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable() || m_jobs.size() >= MAX_QUEUED)
            return false;
        m_jobs.emplace_back(ticket, password);
    }
    m_wake.notify_one();
    return true;
}

std::vector<PasswordChecker::Result> PasswordChecker::Drain()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Result> results;
    results.swap(m_results);
    return results;
}

void PasswordChecker::Run()
{
    for (;;) {
        std::pair<uint64_t, std::string> job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            if (m_stop)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs with the mutex released, so Submit and Drain do not wait for the hash.
        bool match = crypto_pwhash_str_verify(m_hash.c_str(), job.second.data(), job.second.size()) == 0;
        sodium_memzero(job.second.data(), job.second.size());
        std::lock_guard<std::mutex> lock(m_mutex);
        m_results.push_back(Result{job.first, match});
    }
}

}  // namespace tazu_web
