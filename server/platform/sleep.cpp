/*
 * Sleeps the full time: after a signal interrupts, it resumes with the remainder.
 */
#include "platform/sleep.h"

#include <time.h>

void SleepMilliseconds(uint32_t ms)
{
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}
