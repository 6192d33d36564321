#pragma once
// The server query protocol: server browsers send small raw datagrams to the
// game port and get the server's settings, its player list or a ping echo
// back, without any connection.
//
// Request: "TAZU", six bytes of the client's own (echoed), an opcode byte,
// and for "p" four more bytes (echoed). A datagram is a query when it has at
// least 11 bytes and starts with "TAZU"; a "p" query has exactly 15. The reply
// repeats the request's first 11 bytes with "TZ04" in place of "TAZU";
// numbers in replies are little-endian, unlike game messages.
//   "i": version text (12 bytes, NUL-padded), password flag (1), players (2),
//        maximum players (2), then server name, game mode and map name, each
//        as a 4-byte length and the bytes.
//   "c": player count (2), then per player in slot order a 1-byte name
//        length and the name.
//   "p": the 15 request bytes with the reply magic.
// Opcodes are case-sensitive; anything else is left to RakNet.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "net/network.h"
#include "net/query_rate_limiter.h"
#include "net/query_snapshot.h"

class IClock;
struct ServerConfig;

enum class QueryKind { None, Info, Clients, Ping };

constexpr int QUERY_HEADER_SIZE = 11;
constexpr int QUERY_PING_SIZE = 15;
// The longest reply: "c" with every slot holding a 24-character name.
constexpr int QUERY_REPLY_CAPACITY =
    QUERY_HEADER_SIZE + 2 + QuerySnapshot::MAX_PLAYERS * (1 + QuerySnapshot::NAME_CAPACITY - 1);

// What the datagram asks for, or None when it is not a query.
QueryKind ClassifyQuery(const uint8_t* data, int length);

// Writes the reply to a query into `out` and returns its length; 0 when the
// datagram is not a query or `capacity` is too small for the reply.
int BuildQueryReply(const QuerySnapshot& snapshot, const uint8_t* request, int length, uint8_t* out, int capacity);

// The query_burst, query_rate and query_global_rate settings, clamped.
QueryRateSettings QueryRateSettingsFromConfig(const ServerConfig& config);

// The raw-datagram handler on the game socket. OnRawDatagram runs on RakNet's
// receive thread; Publish runs on the main thread.
class CQueryHandler final : public IRawDatagramHandler {
public:
    // `clock` times the rate limit and is read on the receive thread, so it
    // must be safe to read from there (the system clock is).
    CQueryHandler(IClock& clock, const QueryRateSettings& settings);
    CQueryHandler(const CQueryHandler&) = delete;
    CQueryHandler& operator=(const CQueryHandler&) = delete;

    // Replaces the view the replies are built from. Until the first Publish,
    // nothing is consumed.
    void Publish(std::shared_ptr<const QuerySnapshot> snapshot);
    std::shared_ptr<const QuerySnapshot> GetSnapshot() const;

    // Consumes every query: answers it with one datagram through `reply`, or
    // drops it when its sender (or everyone together) is over the rate limit.
    // Anything that is not a query returns false and goes on to RakNet.
    bool OnRawDatagram(const RawDatagram& datagram, IRawReply& reply) override;

    // While the main loop is stalled the server serves nobody, so queries
    // are consumed without an answer: a browser or health check must not
    // see a stuck server as up. Any thread may call it.
    void SetServing(bool serving) { m_bServing.store(serving, std::memory_order_relaxed); }
    bool IsServing() const { return m_bServing.load(std::memory_order_relaxed); }
    uint64_t GetUnansweredWhileStalledCount() const { return m_ullStalled.load(std::memory_order_relaxed); }

    uint64_t GetAnsweredCount() const { return m_ullAnswered.load(std::memory_order_relaxed); }
    uint64_t GetThrottledCount() const { return m_ullThrottled.load(std::memory_order_relaxed); }
    const QueryRateSettings& GetRateSettings() const { return m_limiter.GetSettings(); }

private:
    IClock& m_clock;
    // Read and written only through std::atomic_load / std::atomic_store.
    std::shared_ptr<const QuerySnapshot> m_pSnapshot;
    std::mutex m_limiterMutex;
    CQueryRateLimiter m_limiter;
    std::atomic<uint64_t> m_ullAnswered{0};
    std::atomic<uint64_t> m_ullThrottled{0};
    std::atomic<uint64_t> m_ullStalled{0};
    std::atomic<bool> m_bServing{true};
};
