/*
 * Collects and merges the figures of a load run and reads percentiles from them, either from
 * fixed-width latency bins or from a sorted list of values.
 */
#include "bots/load_stats.h"

#include <algorithm>
#include <cmath>

void CLatencyHistogram::Add(uint64_t us)
{
    // 47 us goes to bin 4; the cap keeps the index in range from 5,000,000 us on.
    const size_t bin = std::min<uint64_t>(us / BIN_US, BINS - 1);
    ++m_bins[bin];
    ++m_ullCount;
    m_ullMaxUs = std::max(m_ullMaxUs, us);
}

void CLatencyHistogram::Merge(const CLatencyHistogram& other)
{
    for (size_t i = 0; i < BINS; ++i)
        m_bins[i] += other.m_bins[i];
    m_ullCount += other.m_ullCount;
    m_ullMaxUs = std::max(m_ullMaxUs, other.m_ullMaxUs);
}

double CLatencyHistogram::PercentileUs(double fraction) const
{
    if (m_ullCount == 0)
        return 0.0;
    const uint64_t rank = std::max<uint64_t>(1, uint64_t(std::ceil(fraction * double(m_ullCount))));
    uint64_t seen = 0;
    for (size_t i = 0; i < BINS; ++i) {
        seen += m_bins[i];
        // Gives the middle of the bin, but not more than the maximum: a single sample of 3 us
        // gives 3, not 5.
        if (seen >= rank)
            return std::min(double(m_ullMaxUs), double(i * BIN_US + BIN_US / 2));
    }
    return double(m_ullMaxUs);
}

void CLoadStats::Merge(const CLoadStats& other)
{
    joinMs.insert(joinMs.end(), other.joinMs.begin(), other.joinMs.end());
    sent += other.sent;
    relays += other.relays;
    gaps += other.gaps;
    late += other.late;
    chatSent += other.chatSent;
    chatReceived += other.chatReceived;
    disconnects += other.disconnects;
    for (const auto& [reason, count] : other.refusals)
        refusals[reason] += count;
    latency.Merge(other.latency);
}

double Percentile(std::vector<double>& values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    // The rank counts from 1: for 10 values, 0.95 gives rank 10 and so the largest value.
    const size_t rank = std::max<size_t>(1, size_t(std::ceil(fraction * double(values.size()))));
    return values[std::min(rank, values.size()) - 1];
}
