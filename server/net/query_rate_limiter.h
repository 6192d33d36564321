#pragma once
// CQueryRateLimiter: how many queries the server answers. A query of 11
// bytes can draw a reply of 2.5 KB, so an unlimited server would multiply a
// flood of queries with a forged sender address more than 200 times towards
// that address. Each source address therefore gets a token bucket (a short
// burst, then a steady few per second), and a global bucket caps the sum over
// all sources. Loopback senders (127.0.0.0/8) are never limited, so local
// health checks always get an answer.
//
// The table of source addresses has a fixed size: under a flood from forged
// random addresses it evicts entries instead of growing. A bucket that has
// refilled completely is dropped first (forgetting it loses nothing), then
// the one seen longest ago.
//
// Not thread-safe: the caller serialises calls. Time is passed in, as the
// millisecond tick count (wrap-around is fine).
#include <cstdint>

struct QueryRateSettings {
    int32_t nBurst = 16;        // queries answered at once per source address (at least 1)
    int32_t nRate = 4;          // per source address and second after the burst; 0 = no per-address limit
    int32_t nGlobalRate = 500;  // all sources together per second; 0 = no global limit

    static constexpr int32_t MAX_VALUE = 1000000;
    // Brings every value into its range (negative to 0, burst at least 1,
    // nothing above MAX_VALUE).
    QueryRateSettings Clamped() const;
};

class CQueryRateLimiter {
public:
    static constexpr int SET_COUNT = 1024;  // power of two
    static constexpr int WAYS = 8;
    static constexpr int CAPACITY = SET_COUNT * WAYS;

    explicit CQueryRateLimiter(const QueryRateSettings& settings = QueryRateSettings());
    // `seed` fixes the address hash (tests); otherwise it is random per
    // process, so that nobody can pick addresses that crowd one set.
    CQueryRateLimiter(const QueryRateSettings& settings, uint32_t seed);

    // True when a query from `address` (IPv4 as stored in a socket address,
    // first octet in the lowest byte) may be answered now; takes its tokens.
    bool Allow(uint32_t address, uint32_t nowMs);

    const QueryRateSettings& GetSettings() const { return m_settings; }
    // Source addresses currently tracked (never above CAPACITY).
    int GetTrackedCount() const { return m_nTracked; }

    static bool IsLoopback(uint32_t address) { return (address & 0xFFu) == 127u; }

private:
    // Tokens are counted in thousandths, so a rate per second refills
    // `rate` thousandths per millisecond.
    static constexpr uint32_t TOKEN = 1000;

    struct Bucket {
        uint32_t uMilliTokens = 0;
        uint32_t uLastMs = 0;
    };
    struct Entry {
        uint32_t uAddress = 0;
        bool bUsed = false;
        Bucket bucket;
    };

    static void Refill(Bucket& bucket, uint32_t nowMs, uint32_t rate, uint32_t capacity);
    static bool IsFull(const Bucket& bucket, uint32_t nowMs, uint32_t rate, uint32_t capacity);
    Entry& FindOrInsert(uint32_t address, uint32_t nowMs);
    uint32_t SetIndex(uint32_t address) const;

    QueryRateSettings m_settings;
    uint32_t m_uSeed;
    uint32_t m_uAddressCapacity;  // thousandths
    uint32_t m_uGlobalCapacity;   // thousandths
    Bucket m_global;
    bool m_bGlobalStarted = false;
    int m_nTracked = 0;
    Entry m_aEntries[CAPACITY];
};
