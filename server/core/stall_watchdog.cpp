/*
 * Notices when the main loop stops passing, and reports the stall, its continuation and its end. A
 * thread wakes at each check interval and compares the clock with the last marked pass; Check
 * holds the stalled state and Report writes the line and calls the hook, both on that thread.
 */
#include "core/stall_watchdog.h"

#include <chrono>
#include <cstdio>

#include "platform/clock.h"
#include "platform/output.h"

CStallWatchdog::CStallWatchdog(uint32_t stallSeconds, StallHook hook, ActivityText activity)
    : m_uStallMs((stallSeconds < MAX_STALL_SECONDS ? stallSeconds : MAX_STALL_SECONDS) * 1000u),
      m_hook(std::move(hook)),
      m_activity(std::move(activity))
{
}

CStallWatchdog::~CStallWatchdog()
{
    StopThread();
}

void CStallWatchdog::Check(uint32_t nowMs)
{
    const uint32_t lastPass = m_uLastPass.load(std::memory_order_relaxed);
    if (m_uStallMs == 0)
        return;
    if (!m_bStalled.load(std::memory_order_relaxed)) {
        // Signed difference: a pass marked just after this look began is no
        // stall, and the comparison holds across the wrap of the count.
        const int32_t since = static_cast<int32_t>(nowMs - lastPass);
        // With a limit of 10 s and a last pass at 50000, a look at 59999 returns and one at 60000
        // starts a stall.
        if (since < static_cast<int32_t>(m_uStallMs))
            return;
        m_uStallBase = lastPass;
        m_uNextReport = m_uStallMs;
        m_bStalled.store(true, std::memory_order_relaxed);
        Report(nowMs);
        return;
    }
    // A changed pass mark ends the stall. Its length runs from the last pass before it to the
    // newest one, so 12340 ms prints as 12.3 s.
    if (lastPass != m_uStallBase) {
        const uint32_t total = lastPass - m_uStallBase;
        char line[96];
        std::snprintf(line, sizeof line, "main loop recovered after a stall of %u.%u s", total / 1000,
                      total % 1000 / 100);
        Output("%s", line);
        m_bStalled.store(false, std::memory_order_relaxed);
        if (m_hook)
            m_hook(false, line);
        return;
    }
    if (nowMs - m_uStallBase >= m_uNextReport)
        Report(nowMs);
}

void CStallWatchdog::Report(uint32_t nowMs)
{
    const uint32_t stalledMs = nowMs - m_uStallBase;
    // The next line comes 10 s after the one that is due now, whenever this
    // look happens to run.
    while (m_uNextReport <= stalledMs)
        m_uNextReport += REPEAT_MS;
    const std::string where = m_activity ? m_activity() : std::string();
    char line[256];
    std::snprintf(line, sizeof line, "main loop stalled for %u s%s", stalledMs / 1000, where.c_str());
    Output("%s", line);
    if (m_hook)
        m_hook(true, line);
}

void CStallWatchdog::StartThread(IClock& clock)
{
    if (m_thread.joinable() || m_uStallMs == 0)
        return;
    // Counts from now, so that time before the start is not taken for a stall.
    m_uLastPass.store(clock.Milliseconds(), std::memory_order_relaxed);
    m_thread = std::thread([this, &clock] {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_bStop) {
            m_wake.wait_for(lock, std::chrono::milliseconds(CHECK_INTERVAL_MS));
            if (m_bStop)
                break;
            // The lock is released during the check, so StopThread can set the flag meanwhile; the
            // loop condition then sees it.
            lock.unlock();
            Check(clock.Milliseconds());
            lock.lock();
        }
    });
}

void CStallWatchdog::StopThread()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_wake.notify_all();
    // Joining waits for a check in progress, so the thread calls no hook after this returns.
    if (m_thread.joinable())
        m_thread.join();
}
