/*
 * Both readings come from one monotonic clock, so setting the system's date does not move them.
 */
#include "platform/clock.h"

#include <time.h>

static uint64_t MonotonicMicroseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Widened before multiplying; 2 s and 5000 ns give 2000005.
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

uint32_t CSystemClock::Milliseconds()
{
    return static_cast<uint32_t>(MonotonicMicroseconds() / 1000u);
}

uint64_t CSystemClock::Microseconds()
{
    return MonotonicMicroseconds();
}

IClock& SystemClock()
{
    static CSystemClock clock;
    return clock;
}
