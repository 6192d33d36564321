/*
 * Recognises server-browser datagrams and answers them from a published snapshot of the server's
 * state. The main thread swaps in a new snapshot through Publish, while the receive thread loads
 * the current one in OnRawDatagram, so the two share only that pointer and a few atomics. A
 * datagram is classified first, then held against the serving flag and the rate limiter, and only
 * then is a reply built in a stack buffer and sent. BuildQueryReply touches no handler state and
 * can be called on its own.
 */
#include "net/query.h"

#include <cstring>

#include "platform/server_config.h"
#include "platform/clock.h"

namespace {

const uint8_t REQUEST_MAGIC[4] = {'T', 'A', 'Z', 'U'};
const uint8_t REPLY_MAGIC[4] = {'T', 'Z', '0', '4'};
constexpr int VERSION_FIELD_SIZE = 12;

// Appends to a fixed buffer; once something does not fit, everything after
// it is refused and Failed() says so.
class CReplyWriter {
public:
    CReplyWriter(uint8_t* out, int capacity) : m_pOut(out), m_nCapacity(capacity) {}

    void Bytes(const void* data, int length)
    {
        // Comparing with the room left, rather than adding to m_nLength, cannot overflow for a
        // huge length. With capacity 20 and 18 bytes written, 3 more are refused because 3 > 2.
        // The failure is sticky, so a shorter later field cannot slip in after a gap.
        if (m_bFailed || length < 0 || length > m_nCapacity - m_nLength) {
            m_bFailed = true;
            return;
        }
        if (length > 0)
            memcpy(m_pOut + m_nLength, data, static_cast<size_t>(length));
        m_nLength += length;
    }
    void U8(uint8_t v) { Bytes(&v, 1); }
    void U16(uint16_t v)
    {
        // Low byte first whatever the host's byte order: 300 goes out as 0x2C, 0x01.
        const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        Bytes(b, 2);
    }
    void U32(uint32_t v)
    {
        const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 24)};
        Bytes(b, 4);
    }
    // A 4-byte length and the text of a NUL-terminated field of N bytes.
    template <size_t N>
    void Text32(const char (&field)[N])
    {
        // Looks at no more than N - 1 bytes, so a field without a terminator is cut there instead
        // of being read past its end.
        const size_t length = strnlen(field, N - 1);
        U32(static_cast<uint32_t>(length));
        Bytes(field, static_cast<int>(length));
    }

    bool Failed() const { return m_bFailed; }
    int Length() const { return m_nLength; }

private:
    uint8_t* m_pOut;
    int m_nCapacity;
    int m_nLength = 0;
    bool m_bFailed = false;
};

void WriteHeader(CReplyWriter& w, const uint8_t* request)
{
    w.Bytes(REPLY_MAGIC, 4);
    // Request bytes 4 to 10: the client's six bytes and the opcode, by which it can match the
    // reply to its request.
    w.Bytes(request + 4, QUERY_HEADER_SIZE - 4);
}

void WriteInfo(CReplyWriter& w, const QuerySnapshot& s)
{
    uint8_t version[VERSION_FIELD_SIZE] = {};
    // Copies at most 11 characters into the zeroed array, so the 12-byte field always ends in a
    // NUL and has no stray stack bytes.
    memcpy(version, s.szVersion, strnlen(s.szVersion, VERSION_FIELD_SIZE - 1));
    w.Bytes(version, VERSION_FIELD_SIZE);
    w.U8(s.bPassworded ? 1 : 0);
    w.U16(s.usPlayerCount);
    w.U16(s.usMaxPlayers);
    w.Text32(s.szServerName);
    w.Text32(s.szGameMode);
    w.Text32(s.szMapName);
}

void WriteClients(CReplyWriter& w, const QuerySnapshot& s)
{
    w.U16(s.usPlayerCount);
    for (int slot = 0; slot < QuerySnapshot::MAX_PLAYERS; ++slot) {
        if (!s.abOccupied[slot])
            continue;
        // The stored length is capped at NAME_CAPACITY - 1, the longest name QUERY_REPLY_CAPACITY
        // allows for.
        const uint8_t length = s.abyNameLength[slot] < QuerySnapshot::NAME_CAPACITY
                                   ? s.abyNameLength[slot]
                                   : static_cast<uint8_t>(QuerySnapshot::NAME_CAPACITY - 1);
        w.U8(length);
        w.Bytes(s.aszNames[slot], length);
    }
}

}  // namespace

QueryKind ClassifyQuery(const uint8_t* data, int length)
{
    // The length test must come before the magic comparison and the read of data[10], the last
    // header byte.
    if (!data || length < QUERY_HEADER_SIZE || memcmp(data, REQUEST_MAGIC, 4) != 0)
        return QueryKind::None;
    switch (data[10]) {
    case 'i':
        return QueryKind::Info;
    case 'c':
        return QueryKind::Clients;
    case 'p':
        // The exact size guarantees the four bytes after the header that BuildQueryReply echoes.
        // The other opcodes accept trailing bytes and ignore them.
        return length == QUERY_PING_SIZE ? QueryKind::Ping : QueryKind::None;
    default:
        return QueryKind::None;
    }
}

int BuildQueryReply(const QuerySnapshot& snapshot, const uint8_t* request, int length, uint8_t* out, int capacity)
{
    const QueryKind kind = ClassifyQuery(request, length);
    if (kind == QueryKind::None || !out)
        return 0;

    CReplyWriter w(out, capacity);
    WriteHeader(w, request);
    switch (kind) {
    case QueryKind::Info:
        WriteInfo(w, snapshot);
        break;
    case QueryKind::Clients:
        WriteClients(w, snapshot);
        break;
    case QueryKind::Ping:
        w.Bytes(request + QUERY_HEADER_SIZE, QUERY_PING_SIZE - QUERY_HEADER_SIZE);
        break;
    case QueryKind::None:
        break;
    }
    // A reply that did not fit counts as none, so a truncated one is never reported as usable.
    return w.Failed() ? 0 : w.Length();
}

QueryRateSettings QueryRateSettingsFromConfig(const ServerConfig& config)
{
    QueryRateSettings settings;
    settings.nBurst = config.nQueryBurst;
    settings.nRate = config.nQueryRate;
    settings.nGlobalRate = config.nQueryGlobalRate;
    return settings.Clamped();
}

CQueryHandler::CQueryHandler(IClock& clock, const QueryRateSettings& settings) : m_clock(clock), m_limiter(settings) {}

void CQueryHandler::Publish(std::shared_ptr<const QuerySnapshot> snapshot)
{
    // The replaced snapshot is freed when its last holder lets go, which may be the receive thread
    // finishing a reply.
    std::atomic_store(&m_pSnapshot, std::move(snapshot));
}

std::shared_ptr<const QuerySnapshot> CQueryHandler::GetSnapshot() const
{
    return std::atomic_load(&m_pSnapshot);
}

bool CQueryHandler::OnRawDatagram(const RawDatagram& datagram, IRawReply& reply)
{
    if (ClassifyQuery(datagram.data, datagram.length) == QueryKind::None)
        return false;
    // Holding the snapshot keeps it alive while the reply is built, however
    // often the main thread publishes meanwhile.
    const std::shared_ptr<const QuerySnapshot> snapshot = GetSnapshot();
    if (!snapshot)
        return false;
    // Tested before the limiter, so queries dropped during a stall use up no tokens.
    if (!IsServing()) {
        m_ullStalled.fetch_add(1, std::memory_order_relaxed);
        return true;
    }

    if (!CQueryRateLimiter::IsLoopback(datagram.address)) {
        const uint32_t now = m_clock.Milliseconds();
        // The lock covers only the limiter's decision and is released before the reply is built
        // and sent.
        std::lock_guard<std::mutex> lock(m_limiterMutex);
        if (!m_limiter.Allow(datagram.address, now)) {
            m_ullThrottled.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
    }

    uint8_t buffer[QUERY_REPLY_CAPACITY];
    const int length = BuildQueryReply(*snapshot, datagram.data, datagram.length, buffer, sizeof buffer);
    if (length <= 0)
        return false;
    reply.Send(buffer, length);
    m_ullAnswered.fetch_add(1, std::memory_order_relaxed);
    return true;
}
