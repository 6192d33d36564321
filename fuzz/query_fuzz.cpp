// The query handler, called as RakNet's receive thread calls it: with a
// datagram, its sender and a reply sink, against a published snapshot.
//
// An input:
//   shape     1 byte: bit 0 fills all 100 player slots with 24-character
//             names, bit 1 gives the texts their longest lengths, bit 2 sets
//             a password, bit 3 a tiny rate limit
//   then datagrams, each:
//     sender  1 byte: 0-127 loopback, else one of a few outside addresses
//     wait    1 byte: the clock moves on by this many 10 ms
//     room    1 byte: capacity of a second, direct BuildQueryReply call
//     length  1 byte, then that many bytes (cut to what the input holds)
// Every reply is checked against the snapshot it came from.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_server.h"
#include "net/network.h"
#include "net/query.h"
#include "net/query_snapshot.h"
#include "platform/clock.h"

namespace {

std::shared_ptr<QuerySnapshot> MakeSnapshot(uint8_t shape)
{
    auto s = std::make_shared<QuerySnapshot>();
    const bool longTexts = shape & 2;
    std::memset(s->szVersion, 'v', sizeof s->szVersion - 1);
    s->szVersion[longTexts ? sizeof s->szVersion - 1 : 8] = '\0';
    std::memset(s->szServerName, 'n', sizeof s->szServerName - 1);
    s->szServerName[longTexts ? sizeof s->szServerName - 1 : 11] = '\0';
    std::memset(s->szGameMode, 'g', sizeof s->szGameMode - 1);
    s->szGameMode[longTexts ? sizeof s->szGameMode - 1 : 7] = '\0';
    std::memset(s->szMapName, 'm', sizeof s->szMapName - 1);
    s->szMapName[longTexts ? sizeof s->szMapName - 1 : 0] = '\0';
    s->bPassworded = shape & 4;
    s->usMaxPlayers = 100;
    if (shape & 1) {
        char name[QuerySnapshot::NAME_CAPACITY];
        for (int slot = 0; slot < QuerySnapshot::MAX_PLAYERS; ++slot) {
            std::memset(name, 'a' + slot % 26, sizeof name - 1);
            name[sizeof name - 1] = '\0';
            FUZZ_CHECK(s->AddPlayer(slot, name));
        }
    } else {
        FUZZ_CHECK(s->AddPlayer(3, "Ab"));
        FUZZ_CHECK(s->AddPlayer(97, "Somebody_Else"));
    }
    return s;
}

class CReplySink final : public IRawReply {
public:
    void Send(const uint8_t* data, int length) override
    {
        FUZZ_CHECK(data && length > 0 && length <= QUERY_REPLY_CAPACITY);
        m_replies.emplace_back(data, data + length);
    }
    std::vector<std::vector<uint8_t>> m_replies;
};

uint32_t LE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The reply must be exactly what the snapshot says, field by field.
void CheckReply(const QuerySnapshot& s, const uint8_t* request, int requestLength, const std::vector<uint8_t>& reply)
{
    const int n = static_cast<int>(reply.size());
    FUZZ_CHECK(n >= QUERY_HEADER_SIZE);
    FUZZ_CHECK(std::memcmp(reply.data(), "TZ04", 4) == 0);
    FUZZ_CHECK(std::memcmp(reply.data() + 4, request + 4, QUERY_HEADER_SIZE - 4) == 0);
    const uint8_t* p = reply.data() + QUERY_HEADER_SIZE;
    const uint8_t* end = reply.data() + n;
    switch (request[10]) {
    case 'p':
        FUZZ_CHECK(requestLength == QUERY_PING_SIZE && n == QUERY_PING_SIZE);
        FUZZ_CHECK(std::memcmp(reply.data() + 4, request + 4, QUERY_PING_SIZE - 4) == 0);
        break;
    case 'c': {
        FUZZ_CHECK(end - p >= 2);
        const int count = p[0] | p[1] << 8;
        FUZZ_CHECK(count == s.usPlayerCount);
        p += 2;
        for (int slot = 0; slot < QuerySnapshot::MAX_PLAYERS; ++slot) {
            if (!s.abOccupied[slot])
                continue;
            FUZZ_CHECK(end - p >= 1);
            const size_t length = p[0];
            FUZZ_CHECK(length == std::strlen(s.aszNames[slot]));
            FUZZ_CHECK(size_t(end - p - 1) >= length && std::memcmp(p + 1, s.aszNames[slot], length) == 0);
            p += 1 + length;
        }
        FUZZ_CHECK(p == end);
        break;
    }
    case 'i': {
        FUZZ_CHECK(end - p >= 12 + 1 + 2 + 2);
        FUZZ_CHECK(std::strncmp(reinterpret_cast<const char*>(p), s.szVersion, 11) == 0);
        p += 12;
        FUZZ_CHECK(*p++ == (s.bPassworded ? 1 : 0));
        FUZZ_CHECK((p[0] | p[1] << 8) == s.usPlayerCount);
        FUZZ_CHECK((p[2] | p[3] << 8) == s.usMaxPlayers);
        p += 4;
        for (const char* text : {s.szServerName, s.szGameMode, s.szMapName}) {
            FUZZ_CHECK(end - p >= 4);
            const uint32_t length = LE32(p);
            p += 4;
            FUZZ_CHECK(length == std::strlen(text) && uint32_t(end - p) >= length);
            FUZZ_CHECK(std::memcmp(p, text, length) == 0);
            p += length;
        }
        FUZZ_CHECK(p == end);
        break;
    }
    default:
        FUZZ_CHECK(!"a reply to an opcode that is not answered");
    }
}

CManualClock g_clock(1000);

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::CInput in(data, size);
    const uint8_t shape = in.U8();
    const std::shared_ptr<const QuerySnapshot> snapshot = MakeSnapshot(shape);
    QueryRateSettings rates;
    if (shape & 8) {
        rates.nBurst = 1;
        rates.nRate = 1;
        rates.nGlobalRate = 2;
    }
    CQueryHandler handler(g_clock, rates);
    CReplySink sink;
    RawDatagram datagram{};
    FUZZ_CHECK(!handler.OnRawDatagram(datagram, sink));  // nothing published yet: nothing consumed
    handler.Publish(snapshot);

    for (int n = 0; !in.Empty() && n < 32; ++n) {
        const uint8_t sender = in.U8();
        g_clock.Advance(uint32_t(in.U8()) * 10);
        const int room = in.U8() * 4;
        size_t length = 0;
        const uint8_t* bytes = in.Take(in.U8(), length);
        const fuzz::CExactBuffer request(bytes, length);

        datagram.data = request.Data();
        datagram.length = static_cast<int>(request.Length());
        datagram.address = sender < 128 ? 0x0100007Fu : 0x0A000000u + (sender & 3);
        datagram.port = 7777;
        const size_t before = sink.m_replies.size();
        const bool consumed = handler.OnRawDatagram(datagram, sink);
        const QueryKind kind = ClassifyQuery(request.Data(), datagram.length);
        // Queries are consumed (answered or throttled); nothing else is.
        FUZZ_CHECK(consumed == (kind != QueryKind::None));
        FUZZ_CHECK(sink.m_replies.size() - before <= 1);
        if (sink.m_replies.size() > before)
            CheckReply(*snapshot, request.Data(), datagram.length, sink.m_replies.back());
        if (sender < 128 && kind != QueryKind::None)
            FUZZ_CHECK(sink.m_replies.size() == before + 1);  // loopback is never throttled

        // The builder on its own, into a buffer of exactly `room` bytes.
        std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(room)]);
        const int written = BuildQueryReply(*snapshot, request.Data(), datagram.length, out.get(), room);
        FUZZ_CHECK(written >= 0 && written <= room);
        if (written > 0)
            CheckReply(*snapshot, request.Data(), datagram.length, std::vector<uint8_t>(out.get(), out.get() + written));
    }
    return 0;
}
