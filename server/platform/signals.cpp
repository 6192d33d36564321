#include "platform/signals.h"

#include <signal.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "platform/stop_flag.h"

namespace {
std::atomic<uint8_t> g_byReopenLog{0};
static_assert(std::atomic<uint8_t>::is_always_lock_free, "the signal handler needs a lock-free byte");

void OnReopenSignal(int)
{
    g_byReopenLog.store(1, std::memory_order_relaxed);
}

// Runs in signal context: a lock-free byte store and nothing else.
void OnStopSignal(int)
{
    RequestStop();
}
}  // namespace

bool InstallStopSignalHandlers()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Restart interrupted system calls; the loop's 5 ms sleep resumes on its
    // own and sees the flag before the next tick.
    action.sa_flags = SA_RESTART;
    bool ok = true;
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        ok = (sigaction(signalNumber, &action, nullptr) == 0) && ok;
    return ok;
}

bool InstallLogReopenSignalHandler()
{
    struct sigaction action {};
    action.sa_handler = OnReopenSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(SIGUSR1, &action, nullptr) == 0;
}

bool TakeLogReopenRequest()
{
    return g_byReopenLog.exchange(0, std::memory_order_relaxed) != 0;
}

void RequestLogReopen()
{
    g_byReopenLog.store(1, std::memory_order_relaxed);
}
