/*
 * Keeps pass durations in a fixed ring that overwrites the oldest once full, and sorts a copy of
 * the recent ones when percentiles are asked for.
 */
#include "core/tick_stats.h"

#include <algorithm>

void CTickStats::Record(uint32_t nowMs, uint32_t durationUs)
{
    m_samples[m_nNext] = Sample{nowMs, durationUs};
    m_nNext = (m_nNext + 1) % CAPACITY;
    m_nCount = std::min(m_nCount + 1, CAPACITY);
}

bool CTickStats::Percentiles(uint32_t nowMs, uint32_t& p50Us, uint32_t& p99Us) const
{
    std::vector<uint32_t> durations;
    durations.reserve(m_nCount);
    for (size_t i = 0; i < m_nCount; ++i) {
        const Sample& sample = m_samples[i];
        // Unsigned difference: holds across the wrap of the millisecond count.
        if (nowMs - sample.endMs <= WINDOW_MS)
            durations.push_back(sample.durationUs);
    }
    if (durations.empty())
        return false;
    std::sort(durations.begin(), durations.end());
    // Nearest rank.
    auto rank = [&](size_t percent) {
        // Rounds up to a 1-based rank: with 3 durations, 50 percent gives (150 + 99) / 100 = 2, so
        // index 1, the middle one.
        const size_t index = (durations.size() * percent + 99) / 100;
        return durations[index == 0 ? 0 : index - 1];
    };
    p50Us = rank(50);
    p99Us = rank(99);
    return true;
}
