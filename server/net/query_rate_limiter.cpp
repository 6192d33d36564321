/*
 * Decides whether a query may be answered, using one token bucket per source address and one
 * shared by all sources. Allow refills a bucket from the time elapsed since its last use, so no
 * timer is needed. Address buckets live in a fixed table split into small sets, where a new
 * address may displace another in its set, so memory does not grow with the number of sources.
 * Nothing here locks; callers on several threads must serialise Allow.
 */
#include "net/query_rate_limiter.h"

#include <algorithm>
#include <random>

namespace {

int32_t ClampValue(int32_t value, int32_t low)
{
    return std::min(std::max(value, low), QueryRateSettings::MAX_VALUE);
}

uint32_t RandomSeed()
{
    std::random_device device;
    return device();
}

}  // namespace

QueryRateSettings QueryRateSettings::Clamped() const
{
    QueryRateSettings out;
    // A burst of 0 would give a bucket that can never hold a whole token, hence the minimum of 1.
    // A rate may be 0, which turns that limit off in Allow.
    out.nBurst = ClampValue(nBurst, 1);
    out.nRate = ClampValue(nRate, 0);
    out.nGlobalRate = ClampValue(nGlobalRate, 0);
    return out;
}

CQueryRateLimiter::CQueryRateLimiter(const QueryRateSettings& settings) : CQueryRateLimiter(settings, RandomSeed()) {}

CQueryRateLimiter::CQueryRateLimiter(const QueryRateSettings& settings, uint32_t seed)
    : m_settings(settings.Clamped()),
      m_uSeed(seed),
      m_uAddressCapacity(static_cast<uint32_t>(m_settings.nBurst) * TOKEN),
      // The global bucket holds one second's worth.
      m_uGlobalCapacity(static_cast<uint32_t>(m_settings.nGlobalRate) * TOKEN)
{
}

void CQueryRateLimiter::Refill(Bucket& bucket, uint32_t nowMs, uint32_t rate, uint32_t capacity)
{
    // Unsigned subtraction survives the clock's wrap: from 4294967290 to 10 is 16 ms. The 64-bit
    // product below then cannot overflow before it is capped.
    const uint64_t elapsed = static_cast<uint32_t>(nowMs - bucket.uLastMs);
    const uint64_t tokens = bucket.uMilliTokens + elapsed * rate;
    bucket.uMilliTokens = static_cast<uint32_t>(std::min<uint64_t>(tokens, capacity));
    bucket.uLastMs = nowMs;
}

bool CQueryRateLimiter::IsFull(const Bucket& bucket, uint32_t nowMs, uint32_t rate, uint32_t capacity)
{
    const uint64_t elapsed = static_cast<uint32_t>(nowMs - bucket.uLastMs);
    return bucket.uMilliTokens + elapsed * rate >= capacity;
}

uint32_t CQueryRateLimiter::SetIndex(uint32_t address) const
{
    // The finaliser of MurmurHash3: every address bit moves every index bit.
    uint32_t h = address ^ m_uSeed;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    // The mask works as a modulo only while SET_COUNT is a power of two.
    return h & (SET_COUNT - 1);
}

CQueryRateLimiter::Entry& CQueryRateLimiter::FindOrInsert(uint32_t address, uint32_t nowMs)
{
    Entry* set = &m_aEntries[SetIndex(address) * WAYS];
    const uint32_t rate = static_cast<uint32_t>(m_settings.nRate);

    Entry* free = nullptr;
    Entry* full = nullptr;
    Entry* oldest = nullptr;
    for (int i = 0; i < WAYS; ++i) {
        Entry& entry = set[i];
        if (!entry.bUsed) {
            // The scan goes on after a free slot, since the address may still sit in a later one.
            if (!free)
                free = &entry;
            continue;
        }
        if (entry.uAddress == address)
            return entry;
        // A bucket that has refilled completely equals a new one, so displacing it forgets nothing
        // about its source.
        if (!full && IsFull(entry.bucket, nowMs, rate, m_uAddressCapacity))
            full = &entry;
        if (!oldest || static_cast<uint32_t>(nowMs - entry.bucket.uLastMs) >
                           static_cast<uint32_t>(nowMs - oldest->bucket.uLastMs))
            oldest = &entry;
    }

    Entry* victim = free ? free : (full ? full : oldest);
    // Only filling a free slot raises the count; displacing an entry leaves it unchanged.
    if (victim == free)
        ++m_nTracked;
    victim->bUsed = true;
    victim->uAddress = address;
    victim->bucket.uMilliTokens = m_uAddressCapacity;
    victim->bucket.uLastMs = nowMs;
    return *victim;
}

bool CQueryRateLimiter::Allow(uint32_t address, uint32_t nowMs)
{
    if (IsLoopback(address))
        return true;

    Entry* entry = nullptr;
    if (m_settings.nRate > 0) {
        entry = &FindOrInsert(address, nowMs);
        Refill(entry->bucket, nowMs, static_cast<uint32_t>(m_settings.nRate), m_uAddressCapacity);
        // Returning here leaves the global bucket untouched, so a source over its own limit does
        // not use up the others' share.
        if (entry->bucket.uMilliTokens < TOKEN)
            return false;
    }

    if (m_settings.nGlobalRate > 0) {
        // The bucket starts full at the first query that gets this far, as no time is known before
        // then.
        if (!m_bGlobalStarted) {
            m_global.uMilliTokens = m_uGlobalCapacity;
            m_global.uLastMs = nowMs;
            m_bGlobalStarted = true;
        }
        Refill(m_global, nowMs, static_cast<uint32_t>(m_settings.nGlobalRate), m_uGlobalCapacity);
        if (m_global.uMilliTokens < TOKEN)
            return false;
        m_global.uMilliTokens -= TOKEN;
    }

    // Taken only once the global bucket agreed, so a source does not pay for
    // queries that were not answered.
    if (entry)
        entry->bucket.uMilliTokens -= TOKEN;
    return true;
}
