#pragma once
// How long the main loop's passes took over the last minute, for the
// console's status line: a ring of (end time, duration) pairs.
#include <cstddef>
#include <cstdint>
#include <vector>

class CTickStats {
public:
    static constexpr uint32_t WINDOW_MS = 60000;
    // A minute of passes at 5 ms each, with room to spare.
    static constexpr size_t CAPACITY = 16384;

    void Record(uint32_t nowMs, uint32_t durationUs);
    // Percentiles (0 to 100) of the passes that ended within the last minute
    // before nowMs; false when there were none.
    bool Percentiles(uint32_t nowMs, uint32_t& p50Us, uint32_t& p99Us) const;

private:
    struct Sample {
        uint32_t endMs;
        uint32_t durationUs;
    };
    std::vector<Sample> m_samples = std::vector<Sample>(CAPACITY);
    size_t m_nNext = 0;
    size_t m_nCount = 0;
};
