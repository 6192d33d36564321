#pragma once
// The server's time source. The server reads it once per tick (see CServer),
// so tests replace it with ManualClock and move time on explicitly.
#include <cstdint>

class IClock {
public:
    virtual ~IClock() = default;
    // Millisecond tick count; wraps around like any 32-bit tick counter.
    virtual uint32_t Milliseconds() = 0;
    // Monotonic microseconds, for elapsed times and performance counters.
    virtual uint64_t Microseconds() = 0;
};

// CLOCK_MONOTONIC behind both readings.
class CSystemClock final : public IClock {
public:
    uint32_t Milliseconds() override;
    uint64_t Microseconds() override;
};

// A clock that only moves when told to. Microseconds follow milliseconds
// unless set on their own.
class CManualClock final : public IClock {
public:
    explicit CManualClock(uint32_t startMs = 1000) : m_uMs(startMs), m_ullUs(uint64_t(startMs) * 1000) {}
    uint32_t Milliseconds() override { return m_uMs; }
    uint64_t Microseconds() override { return m_ullUs; }
    void Advance(uint32_t ms) { m_uMs += ms; m_ullUs += uint64_t(ms) * 1000; }
    void Set(uint32_t ms) { m_uMs = ms; m_ullUs = uint64_t(ms) * 1000; }
    void AdvanceMicroseconds(uint64_t us) { m_ullUs += us; }

private:
    uint32_t m_uMs;
    uint64_t m_ullUs;
};

// The clock the running process uses; tests may swap it for a manual one.
IClock& SystemClock();

// True once more than `interval` milliseconds have passed from `last` to
// `now`. Computed on the difference, so it stays right when the 32-bit tick
// count wraps (after about 49.7 days) instead of stalling until the count
// comes round again.
inline bool HasIntervalPassed(uint32_t last, uint32_t now, uint32_t interval)
{
    return uint32_t(now - last) > interval;
}
