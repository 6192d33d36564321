#pragma once
// The stall watchdog: a thread of its own watches the main loop. When no
// pass has finished for the stall time, one line says so and names the
// plugin callback the loop is inside ("main loop stalled for 5 s in plugin
// 'x', callback OnPlayerCommand"), again every 10 s while it lasts, and one
// line when a pass finishes again, with the total. The owner's hook hears of
// both changes (the query stops answering; the service manager is told).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class IClock;

class CStallWatchdog {
public:
    static constexpr uint32_t REPEAT_MS = 10000;
    static constexpr uint32_t CHECK_INTERVAL_MS = 100;
    // Longer stall times are taken as a day (the millisecond arithmetic
    // holds far beyond that).
    static constexpr uint32_t MAX_STALL_SECONDS = 86400;

    // stalled is true when a stall begins, false when it ends; text is the
    // line just written.
    using StallHook = std::function<void(bool stalled, const std::string& text)>;
    // Names what the main loop is inside ("" for nothing known), e.g.
    // " in plugin 'x', callback OnServerFrame". Called on the watchdog's
    // thread.
    using ActivityText = std::function<std::string()>;

    CStallWatchdog(uint32_t stallSeconds, StallHook hook, ActivityText activity);
    ~CStallWatchdog();  // stops the thread
    CStallWatchdog(const CStallWatchdog&) = delete;
    CStallWatchdog& operator=(const CStallWatchdog&) = delete;

    // Main thread: a pass finished at nowMs (the clock the checks read).
    void MarkPass(uint32_t nowMs) { m_uLastPass.store(nowMs, std::memory_order_relaxed); }
    // One look at the loop at nowMs (the thread does this every 100 ms).
    void Check(uint32_t nowMs);
    bool IsStalled() const { return m_bStalled.load(std::memory_order_relaxed); }

    // Runs Check on a thread of its own over `clock` (which must be safe to
    // read there) until destruction.
    void StartThread(IClock& clock);
    void StopThread();

private:
    void Report(uint32_t nowMs);

    const uint32_t m_uStallMs;
    StallHook m_hook;
    ActivityText m_activity;
    std::atomic<uint32_t> m_uLastPass{0};
    std::atomic<bool> m_bStalled{false};
    // The watchdog thread's own (Check runs on one thread at a time).
    uint32_t m_uStallBase = 0;  // the end of the last pass before the stall
    uint32_t m_uNextReport = 0; // milliseconds of stall at which to report again

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_bStop = false;
    std::thread m_thread;
};
