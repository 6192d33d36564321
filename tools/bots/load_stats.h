#pragma once
// What a load run counts: join times, reports sent, relays received, relay
// latency as a histogram, sequence gaps, disconnects and refusals. Each
// worker thread fills its own CLoadStats; the run merges them at the end. The
// live counters the progress line reads are atomics.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Latency in 10-microsecond bins up to 5 seconds; later ones count in the
// last bin (and in the maximum, which is exact).
class CLatencyHistogram {
public:
    static constexpr uint32_t BIN_US = 10;
    static constexpr size_t BINS = 500000;

    CLatencyHistogram() : m_bins(BINS, 0) {}
    void Add(uint64_t us);
    void Merge(const CLatencyHistogram& other);
    uint64_t Count() const { return m_ullCount; }
    uint64_t MaxUs() const { return m_ullMaxUs; }
    // The value below which this fraction (0..1) of the samples lie, in
    // microseconds; 0 without samples.
    double PercentileUs(double fraction) const;

private:
    std::vector<uint32_t> m_bins;
    uint64_t m_ullCount = 0;
    uint64_t m_ullMaxUs = 0;
};

// Counters the progress line reads while the workers run.
struct LiveCounters {
    std::atomic<int> joined{0};
    std::atomic<int> refused{0};
    std::atomic<int> disconnected{0};
    std::atomic<uint64_t> sent{0};
    std::atomic<uint64_t> relays{0};
};

struct CLoadStats {
    std::vector<double> joinMs;          // connect start to spawn, per bot that got in
    uint64_t sent = 0;                   // reports sent in the measured window
    uint64_t relays = 0;                 // relays received in the measured window
    uint64_t gaps = 0;                   // reports missing between two relays of one sender
    uint64_t late = 0;                   // relays older than one already received from that sender
    uint64_t chatSent = 0;
    uint64_t chatReceived = 0;
    int disconnects = 0;                 // bots the server dropped after they joined
    std::map<std::string, int> refusals; // why bots did not get in
    CLatencyHistogram latency;

    void Merge(const CLoadStats& other);
};

// p in 0..1 over unsorted values (sorted in place); 0 when empty.
double Percentile(std::vector<double>& values, double fraction);
