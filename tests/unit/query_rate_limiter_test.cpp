// The query rate limit: per-source token buckets, the global ceiling, the
// loopback exemption, the bounded address table and the settings keys.
#include <gtest/gtest.h>

#include <memory>

#include "core/config.h"
#include "net/query_rate_limiter.h"
#include "support/output_capture.h"

namespace {

constexpr uint32_t SOURCE_A = 0x0A02A8C0;  // 192.168.2.10
constexpr uint32_t SOURCE_B = 0x0B02A8C0;  // 192.168.2.11

QueryRateSettings Settings(int burst, int rate, int global)
{
    QueryRateSettings s;
    s.nBurst = burst;
    s.nRate = rate;
    s.nGlobalRate = global;
    return s;
}

int CountAllowed(CQueryRateLimiter& limiter, uint32_t address, uint32_t now, int tries)
{
    int allowed = 0;
    for (int i = 0; i < tries; ++i)
        allowed += limiter.Allow(address, now) ? 1 : 0;
    return allowed;
}

// An address outside 127.0.0.0/8 for every index (10.x.y.z).
uint32_t Spoofed(uint32_t i)
{
    return 0x0Au | ((i & 0xFFFFFFu) << 8);
}

}  // namespace

TEST(QueryRateLimiter, BurstThenSteadyRatePerSource)
{
    // Also across the wrap of the 32-bit millisecond count.
    for (uint32_t start : {0u, 123456u, 0xFFFFFF00u}) {
        SCOPED_TRACE(start);
        auto limiter = std::make_unique<CQueryRateLimiter>(Settings(5, 4, 0), 1);

        EXPECT_EQ(CountAllowed(*limiter, SOURCE_A, start, 20), 5);
        // Another source has its own bucket.
        EXPECT_EQ(CountAllowed(*limiter, SOURCE_B, start, 20), 5);

        // Four per second: one token every 250 ms, none before.
        EXPECT_EQ(CountAllowed(*limiter, SOURCE_A, start + 249, 5), 0);
        EXPECT_EQ(CountAllowed(*limiter, SOURCE_A, start + 250, 5), 1);
        EXPECT_EQ(CountAllowed(*limiter, SOURCE_A, start + 1250, 10), 4);

        // A long pause refills only up to the burst.
        EXPECT_EQ(CountAllowed(*limiter, SOURCE_A, start + 600000, 50), 5);
    }
}

TEST(QueryRateLimiter, GlobalCeilingOverAllSources)
{
    auto limiter = std::make_unique<CQueryRateLimiter>(Settings(16, 4, 100), 1);
    const uint32_t t0 = 1000;

    // A thousand fresh sources at once: only the global ceiling's worth.
    int allowed = 0;
    for (uint32_t i = 0; i < 1000; ++i)
        allowed += limiter->Allow(Spoofed(i), t0) ? 1 : 0;
    EXPECT_EQ(allowed, 100);

    // It refills at its rate: 100 per second, 10 per 100 ms.
    allowed = 0;
    for (uint32_t i = 1000; i < 2000; ++i)
        allowed += limiter->Allow(Spoofed(i), t0 + 100) ? 1 : 0;
    EXPECT_EQ(allowed, 10);
}

TEST(QueryRateLimiter, LoopbackIsExempt)
{
    auto limiter = std::make_unique<CQueryRateLimiter>(Settings(1, 1, 1), 1);
    EXPECT_TRUE(limiter->Allow(SOURCE_A, 0));   // uses the only global token
    EXPECT_FALSE(limiter->Allow(SOURCE_B, 0));  // global ceiling reached

    for (uint32_t loopback : {0x0100007Fu, 0xFFFFFF7Fu, 0x0000007Fu})  // 127.0.0.1, 127.255.255.255, 127.0.0.0
        EXPECT_EQ(CountAllowed(*limiter, loopback, 0, 1000), 1000);
    // 128.0.0.127 and 126.0.0.1 are ordinary sources.
    EXPECT_FALSE(CQueryRateLimiter::IsLoopback(0x7F000080u));
    EXPECT_FALSE(CQueryRateLimiter::IsLoopback(0x0100007Eu));
}

TEST(QueryRateLimiter, ZeroRateLiftsThatLimit)
{
    auto perSourceOff = std::make_unique<CQueryRateLimiter>(Settings(2, 0, 50), 1);
    EXPECT_EQ(CountAllowed(*perSourceOff, SOURCE_A, 0, 1000), 50);
    EXPECT_EQ(perSourceOff->GetTrackedCount(), 0);

    auto globalOff = std::make_unique<CQueryRateLimiter>(Settings(2, 1, 0), 1);
    int allowed = 0;
    for (uint32_t i = 0; i < 5000; ++i)
        allowed += globalOff->Allow(Spoofed(i), 0) ? 1 : 0;
    EXPECT_EQ(allowed, 5000);
}

TEST(QueryRateLimiter, SpoofedFloodNeitherGrowsTheTableNorFreesAFloodingSource)
{
    auto limiter = std::make_unique<CQueryRateLimiter>(Settings(16, 4, 0), 7);

    // Ten seconds in 1 ms steps: one source sends a query every millisecond
    // while forged sources, each new, send ten per millisecond.
    int allowedA = 0;
    uint32_t next = 1;
    for (uint32_t ms = 0; ms < 10000; ++ms) {
        allowedA += limiter->Allow(SOURCE_A, ms) ? 1 : 0;
        for (int k = 0; k < 10; ++k)
            limiter->Allow(Spoofed(next++), ms);
        ASSERT_LE(limiter->GetTrackedCount(), CQueryRateLimiter::CAPACITY);
    }
    EXPECT_EQ(limiter->GetTrackedCount(), CQueryRateLimiter::CAPACITY);
    // The burst plus four per second, as if there were no flood at all.
    EXPECT_LE(allowedA, 16 + 4 * 10);
    EXPECT_GE(allowedA, 16 + 4 * 10 - 1);

    // A new source still gets its burst.
    EXPECT_EQ(CountAllowed(*limiter, SOURCE_B, 10000, 40), 16);
}

TEST(QueryRateLimiter, SettingsAreClamped)
{
    struct Case {
        QueryRateSettings in;
        int burst, rate, global;
    };
    const Case cases[] = {
        {Settings(0, 0, 0), 1, 0, 0},
        {Settings(-5, -1, -1), 1, 0, 0},
        {Settings(2000000000, 2000000000, 2000000000), QueryRateSettings::MAX_VALUE, QueryRateSettings::MAX_VALUE,
         QueryRateSettings::MAX_VALUE},
        {Settings(16, 4, 500), 16, 4, 500},
    };
    for (const Case& c : cases) {
        const QueryRateSettings out = c.in.Clamped();
        EXPECT_EQ(out.nBurst, c.burst);
        EXPECT_EQ(out.nRate, c.rate);
        EXPECT_EQ(out.nGlobalRate, c.global);
    }

    // The largest values still count correctly (no overflow in thousandths).
    auto limiter = std::make_unique<CQueryRateLimiter>(Settings(2000000000, 2000000000, 2000000000), 1);
    EXPECT_EQ(CountAllowed(*limiter, SOURCE_A, 0, 1000), 1000);
    EXPECT_EQ(CountAllowed(*limiter, SOURCE_A, 0xFFFFFFFFu, 1000), 1000);
}

TEST(QueryRateConfig, KeysAndDefaults)
{
    const ServerConfig defaults;
    EXPECT_EQ(defaults.nQueryBurst, 16);
    EXPECT_EQ(defaults.nQueryRate, 4);
    EXPECT_EQ(defaults.nQueryGlobalRate, 500);

    ServerConfig config;
    OutputCapture output;
    ParseConfigLine(config, "query_burst 5");
    ParseConfigLine(config, "QUERY_RATE 2");
    ParseConfigLine(config, "query_global_rate 0");
    EXPECT_EQ(config.nQueryBurst, 5);
    EXPECT_EQ(config.nQueryRate, 2);
    EXPECT_EQ(config.nQueryGlobalRate, 0);
    EXPECT_TRUE(output.Lines().empty());

    // No number: the warning, and the value stays.
    ParseConfigLine(config, "query_burst many");
    EXPECT_EQ(config.nQueryBurst, 5);
    EXPECT_TRUE(output.Contains("Warning: parameters for 'query_burst' in config were not as expected\n"));
}
