/*
 * Holds the stop request in one lock-free atomic byte, which a signal handler may store; relaxed
 * order suffices because the flag publishes no other data.
 */
#include "platform/stop_flag.h"

#include <atomic>
#include <cstdint>

namespace {
std::atomic<uint8_t> g_byStop{0};
static_assert(std::atomic<uint8_t>::is_always_lock_free, "the signal handler needs a lock-free byte");
}  // namespace

void RequestStop() { g_byStop.store(1, std::memory_order_relaxed); }
bool IsStopRequested() { return g_byStop.load(std::memory_order_relaxed) != 0; }
void ClearStopRequest() { g_byStop.store(0, std::memory_order_relaxed); }
