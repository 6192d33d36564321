#pragma once
// Sign-in for the web admin: sessions, the lockout of addresses that keep
// guessing, and the helper thread that checks passwords (an Argon2id check
// takes far longer than a tick may).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tazu_web {

// Milliseconds from since to now, 0 when since is the later one: readings of
// the clock taken within one frame may come in either order.
inline uint64_t Elapsed(uint64_t nowMs, uint64_t sinceMs)
{
    return nowMs > sinceMs ? nowMs - sinceMs : 0;
}

// Random hex text of 2 * bytes characters from the system's generator.
std::string RandomToken(size_t bytes);
// Compares in time that does not depend on where the texts differ.
bool SameSecret(const std::string& a, const std::string& b);

struct Session {
    std::string csrf;
    std::string address;
    uint64_t lastUsedMs = 0;
};

class Sessions {
public:
    static constexpr size_t MAX_SESSIONS = 64;

    explicit Sessions(uint32_t idleMs) : m_idleMs(idleMs) {}
    // A new session; its cookie token is returned, its CSRF token in csrf.
    // The least recently used session makes room when all are taken.
    std::string Create(const std::string& address, uint64_t nowMs, std::string& csrf);
    // The live session of the token, its idle time restarted when touch is
    // set; null when unknown or expired.
    const Session* Find(const std::string& token, uint64_t nowMs, bool touch);
    void End(const std::string& token);
    void Sweep(uint64_t nowMs);
    size_t Count() const { return m_sessions.size(); }

private:
    static std::string Key(const std::string& token);
    uint32_t m_idleMs;
    std::map<std::string, Session> m_sessions;  // by a hash of the token
};

// Five failed sign-ins from one address lock it out for a minute. Checks
// still running count as failures until they end, so a burst of guesses
// sent at once cannot get past the limit.
class Lockout {
public:
    static constexpr int MAX_FAILURES = 5;
    static constexpr uint64_t LOCK_MS = 60000;
    static constexpr size_t MAX_ADDRESSES = 4096;

    // Seconds the address is still locked out, 0 when it may try.
    uint32_t RetryAfter(const std::string& address, uint64_t nowMs);
    // Starts an attempt: false when the address is locked or has as many
    // checks running as it has failures left.
    bool Begin(const std::string& address, uint64_t nowMs);
    // Ends an attempt; true when this failure locked the address.
    bool End(const std::string& address, bool success, uint64_t nowMs);
    // Ends an attempt that was never checked; the count stays as it was.
    void Cancel(const std::string& address);

private:
    struct Entry {
        int failures = 0;
        int pending = 0;
        uint64_t lockedUntilMs = 0;
        uint64_t lastMs = 0;
    };
    void Prune(uint64_t nowMs);
    std::map<std::string, Entry> m_entries;
};

// One helper thread that checks passwords against the stored hash. Results
// are collected with Drain, on the main thread.
class PasswordChecker {
public:
    static constexpr size_t MAX_QUEUED = 16;

    struct Result {
        uint64_t ticket;
        bool match;
    };

    PasswordChecker() = default;
    ~PasswordChecker() { Stop(); }
    PasswordChecker(const PasswordChecker&) = delete;
    PasswordChecker& operator=(const PasswordChecker&) = delete;

    void Start(const std::string& hash);
    void Stop();
    // False when the queue is full (the caller answers "busy").
    bool Submit(uint64_t ticket, const std::string& password);
    std::vector<Result> Drain();

private:
    void Run();
    std::string m_hash;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::pair<uint64_t, std::string>> m_jobs;
    std::vector<Result> m_results;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace tazu_web
