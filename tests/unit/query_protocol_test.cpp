// The query replies, byte for byte, and which datagrams the handler takes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/server.h"
#include "net/query.h"
#include "session/query_state.h"
#include "platform/clock.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The first octet is in the lowest byte: 0x7F is 127.
constexpr uint32_t LOOPBACK = 0x0100007F;    // 127.0.0.1
constexpr uint32_t REMOTE = 0x0A02A8C0;      // 192.168.2.10

// "TAZU", six client bytes (including 0x00 and 0xFF, which must come back
// unchanged), the opcode, then `extra` bytes.
Bytes Request(char opcode, int extra = 0)
{
    // With the opcode this makes 11 bytes, the shortest query; a ping needs extra = 4 to reach its
    // 15.
    Bytes b = {'T', 'A', 'Z', 'U', 0x00, 0xFF, 0x10, 0x20, 0x7F, 0x80, static_cast<uint8_t>(opcode)};
    for (int i = 0; i < extra; ++i)
        b.push_back(static_cast<uint8_t>(0xA0 + i));
    return b;
}

// A reply starts with the request's first 11 bytes, in which the magic alone is replaced. The
// request must have at least that many.
Bytes ReplyHeader(const Bytes& request)
{
    Bytes b(request.begin(), request.begin() + 11);
    memcpy(b.data(), "TZ04", 4);
    return b;
}

// Low byte first, so 50 becomes 32 00.
void AppendU16(Bytes& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// A four-byte length, low byte first, then the characters without a terminator: "Default" becomes
// 07 00 00 00 and seven letters. An empty text is four zero bytes.
void AppendText32(Bytes& b, const std::string& s)
{
    const uint32_t n = static_cast<uint32_t>(s.size());
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(n >> (8 * i)));
    b.insert(b.end(), s.begin(), s.end());
}

// Calls the builder directly, so neither the rate limit nor the serving state affects the result.
// A refused request has length 0 and gives an empty vector.
Bytes Reply(const QuerySnapshot& snapshot, const Bytes& request)
{
    uint8_t out[QUERY_REPLY_CAPACITY];
    const int n = BuildQueryReply(snapshot, request.data(), static_cast<int>(request.size()), out, sizeof out);
    return Bytes(out, out + n);
}

// Returned non-const so that a test can still add players; that must be done before Publish, after
// which readers share the snapshot.
std::shared_ptr<QuerySnapshot> DefaultSnapshot()
{
    auto snapshot = std::make_shared<QuerySnapshot>();
    snapshot->SetSettings(ServerConfig());
    return snapshot;
}

class CRecordingReply final : public IRawReply {
public:
    // Copies the bytes, since the sender's buffer need not outlive the call.
    void Send(const uint8_t* data, int length) override { sent.emplace_back(data, data + length); }
    std::vector<Bytes> sent;
};

// Points into b without copying it, so b must live until the handler has returned.
RawDatagram Datagram(const Bytes& b, uint32_t address = LOOPBACK)
{
    return RawDatagram{b.data(), static_cast<int>(b.size()), address, 50000};
}

}  // namespace

TEST(QueryProtocol, WhichDatagramsAreQueries)
{
    struct Case {
        const char* what;
        Bytes datagram;
        QueryKind kind;
    };
    // The magic and client bytes are complete here, but the opcode at offset 10 is missing.
    Bytes tenBytes = Request('i');
    tenBytes.pop_back();
    Bytes wrongMagic = Request('i');
    wrongMagic[3] = 'X';
    Bytes lowerMagic = Request('i');
    lowerMagic[0] = 't';
    const Case cases[] = {
        {"10 bytes starting with the magic", tenBytes, QueryKind::None},
        {"info", Request('i'), QueryKind::Info},
        {"info with trailing bytes", Request('i', 9), QueryKind::Info},
        {"client list", Request('c'), QueryKind::Clients},
        {"ping of 15 bytes", Request('p', 4), QueryKind::Ping},
        {"ping of 14 bytes", Request('p', 3), QueryKind::None},
        {"ping of 16 bytes", Request('p', 5), QueryKind::None},
        {"ping of 11 bytes", Request('p'), QueryKind::None},
        {"upper-case I", Request('I'), QueryKind::None},
        {"upper-case C", Request('C'), QueryKind::None},
        {"unknown opcode", Request('x'), QueryKind::None},
        {"other magic", wrongMagic, QueryKind::None},
        {"lower-case magic", lowerMagic, QueryKind::None},
    };

    auto snapshot = DefaultSnapshot();
    CQueryHandler handler(SystemClock(), QueryRateSettings());
    // Without a snapshot the handler would turn down real queries too, and the consumed check
    // below would fail.
    handler.Publish(snapshot);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ClassifyQuery(c.datagram.data(), static_cast<int>(c.datagram.size())), c.kind);

        // A query is consumed and answered once; anything else goes to RakNet
        // without a reply.
        CRecordingReply reply;
        // Sent from loopback, so the rate limit cannot swallow the reply to a later case.
        const bool consumed = handler.OnRawDatagram(Datagram(c.datagram), reply);
        EXPECT_EQ(consumed, c.kind != QueryKind::None);
        EXPECT_EQ(reply.sent.size(), c.kind != QueryKind::None ? 1u : 0u);
    }
    // 15 is a length that a ping may have, so it is the null pointer that decides here.
    EXPECT_EQ(ClassifyQuery(nullptr, 15), QueryKind::None);
}

TEST(QueryProtocol, InfoOnDefaultSettings)
{
    const Bytes request = Request('i');
    Bytes expected = ReplyHeader(request);
    // The initialiser fills the rest of the array with zeros: eight characters and four NULs, all
    // of which are copied below.
    const char version[12] = "04rel004";
    expected.insert(expected.end(), version, version + 12);  // NUL-padded to 12
    expected.push_back(0);                                     // no password
    AppendU16(expected, 0);                                    // players
    AppendU16(expected, 50);                                   // maximum players
    AppendText32(expected, "Tazu Server");
    AppendText32(expected, "Default");
    AppendText32(expected, "Corvana");

    EXPECT_EQ(Reply(*DefaultSnapshot(), request), expected);
}

TEST(QueryProtocol, InfoShowsChangedSettingsAtTheirLimits)
{
    ServerConfig config;
    // Eleven characters and the terminator fill the 12-byte version field exactly.
    strcpy(config.szVersion, "12345678901");  // the longest version text
    strcpy(config.szPassword, "secret");
    config.nMaxPlayers = 100;
    memset(config.szServerName, 'n', 127);
    config.szServerName[127] = '\0';
    strcpy(config.szGameMode, "");
    strcpy(config.szMapName, "Harbour");

    QuerySnapshot snapshot;
    snapshot.SetSettings(config);
    // The slots are neither adjacent nor in order; the info reply must count 2 players, not derive
    // a number from the highest slot.
    snapshot.AddPlayer(7, "Alice");
    snapshot.AddPlayer(3, "Bob");

    const Bytes request = Request('i');
    Bytes expected = ReplyHeader(request);
    const char version[12] = "12345678901";
    expected.insert(expected.end(), version, version + 12);
    // The reply tells that a password is set, without its text.
    expected.push_back(1);
    AppendU16(expected, 2);
    AppendU16(expected, 100);
    AppendText32(expected, std::string(127, 'n'));
    AppendText32(expected, "");
    AppendText32(expected, "Harbour");
    EXPECT_EQ(Reply(snapshot, request), expected);
}

TEST(QueryProtocol, ClientListWithoutPlayersIsThirteenBytes)
{
    const Bytes request = Request('c');
    Bytes expected = ReplyHeader(request);
    AppendU16(expected, 0);
    const Bytes reply = Reply(*DefaultSnapshot(), request);
    EXPECT_EQ(reply.size(), 13u);
    EXPECT_EQ(reply, expected);
}

TEST(QueryProtocol, ClientListInSlotOrder)
{
    QuerySnapshot snapshot;
    snapshot.SetSettings(ServerConfig());
    // Added out of order on purpose: the list must follow the slots 0, 42, 99 and not the order of
    // the calls.
    snapshot.AddPlayer(99, "Last");
    snapshot.AddPlayer(0, "First");
    snapshot.AddPlayer(42, "Middle_Name");

    const Bytes request = Request('c');
    Bytes expected = ReplyHeader(request);
    AppendU16(expected, 3);
    for (const char* name : {"First", "Middle_Name", "Last"}) {
        // Names in the client list have a one-byte length, unlike the four-byte lengths of the
        // info texts.
        expected.push_back(static_cast<uint8_t>(strlen(name)));
        expected.insert(expected.end(), name, name + strlen(name));
    }
    EXPECT_EQ(Reply(snapshot, request), expected);
}

TEST(QueryProtocol, FullServerFitsTheReplyBuffer)
{
    QuerySnapshot snapshot;
    snapshot.SetSettings(ServerConfig());
    // Thirty characters are more than a name may keep, so each entry takes its largest size: one
    // length byte and 24 characters.
    for (int slot = 0; slot < QuerySnapshot::MAX_PLAYERS; ++slot)
        ASSERT_TRUE(snapshot.AddPlayer(slot, std::string(30, char('a' + slot % 26)).c_str()));  // cut to 24
    EXPECT_EQ(snapshot.usPlayerCount, 100);

    const Bytes reply = Reply(snapshot, Request('c'));
    // The buffer has no spare byte: 11 header bytes, 2 for the count and 100 entries of 25 make
    // 2513. A longer name or more slots would need a larger capacity.
    ASSERT_EQ(reply.size(), static_cast<size_t>(QUERY_REPLY_CAPACITY));
    EXPECT_EQ(reply.size(), 13u + 100u * 25u);
    EXPECT_EQ(reply[11] | (reply[12] << 8), 100);
    EXPECT_EQ(reply[13], 24);

    // One byte short: no reply rather than a cut one.
    uint8_t out[QUERY_REPLY_CAPACITY];
    const Bytes request = Request('c');
    EXPECT_EQ(BuildQueryReply(snapshot, request.data(), 11, out, QUERY_REPLY_CAPACITY - 1), 0);
}

TEST(QueryProtocol, PingEchoesTheWholeRequest)
{
    const Bytes request = Request('p', 4);
    // A ping reply keeps the length and the four trailing bytes of the request, so ReplyHeader,
    // which stops at 11 bytes, would not do here.
    Bytes expected = request;
    memcpy(expected.data(), "TZ04", 4);
    EXPECT_EQ(Reply(*DefaultSnapshot(), request), expected);
}

TEST(QuerySnapshot, AddPlayerRules)
{
    QuerySnapshot snapshot;
    EXPECT_FALSE(snapshot.AddPlayer(-1, "x"));
    // Slots run from 0 to 99, so 100 is the first one past the end.
    EXPECT_FALSE(snapshot.AddPlayer(100, "x"));
    EXPECT_FALSE(snapshot.AddPlayer(5, nullptr));
    EXPECT_EQ(snapshot.usPlayerCount, 0);

    EXPECT_TRUE(snapshot.AddPlayer(5, "Old"));
    EXPECT_TRUE(snapshot.AddPlayer(5, "New"));  // replaced, still one player
    EXPECT_EQ(snapshot.usPlayerCount, 1);
    EXPECT_STREQ(snapshot.aszNames[5], "New");
    EXPECT_EQ(snapshot.abyNameLength[5], 3);
}

TEST(QuerySnapshot, BuiltFromTheServerSettings)
{
    CManualClock clock;
    CServer server(clock);
    // A reference, so the edits below change the server's own settings, which BuildQuerySnapshot
    // then reads.
    ServerConfig& config = server.GetConfig();
    strcpy(config.szPassword, "pw");
    config.nMaxPlayers = 12;
    strcpy(config.szGameMode, "Race");
    strcpy(config.szMapName, "Docks");

    // A plugin renaming the server keeps the suffix from the command line.
    strcpy(config.szNameSuffix, " [EU]");
    strcpy(config.szServerName, "Renamed");
    AppendNameSuffix(config);

    const auto snapshot = BuildQuerySnapshot(server.GetConfig(), server.GetPlayerPool());
    ASSERT_TRUE(snapshot);
    EXPECT_STREQ(snapshot->szServerName, "Renamed [EU]");
    EXPECT_STREQ(snapshot->szGameMode, "Race");
    EXPECT_STREQ(snapshot->szMapName, "Docks");
    EXPECT_STREQ(snapshot->szVersion, "04rel004");
    EXPECT_TRUE(snapshot->bPassworded);
    EXPECT_EQ(snapshot->usMaxPlayers, 12);

    const Bytes reply = Reply(*snapshot, Request('i'));
    const std::string text(reply.begin(), reply.end());
    // The explicit length 16 is needed because the literal contains NULs: four length bytes, then
    // the 12 characters (0x0C) of the name with its suffix.
    EXPECT_NE(text.find(std::string("\x0C\0\0\0Renamed [EU]", 16)), std::string::npos);
}

TEST(QueryHandler, AnswersFromTheLatestPublishedSnapshot)
{
    CQueryHandler handler(SystemClock(), QueryRateSettings());
    CRecordingReply reply;
    const Bytes clients = Request('c');

    // Nothing published yet: left to RakNet.
    EXPECT_FALSE(handler.OnRawDatagram(Datagram(clients), reply));

    auto before = DefaultSnapshot();
    before->AddPlayer(1, "Leaver");
    before->AddPlayer(2, "Stayer");
    handler.Publish(before);
    // Takes a share in the first snapshot before the second replaces it, for the check at the end.
    const std::shared_ptr<const QuerySnapshot> held = handler.GetSnapshot();

    auto after = DefaultSnapshot();
    after->AddPlayer(2, "Stayer");
    handler.Publish(after);

    ASSERT_TRUE(handler.OnRawDatagram(Datagram(clients), reply));
    Bytes expected = ReplyHeader(clients);
    AppendU16(expected, 1);
    expected.push_back(6);
    expected.insert(expected.end(), {'S', 't', 'a', 'y', 'e', 'r'});
    ASSERT_EQ(reply.sent.size(), 1u);
    EXPECT_EQ(reply.sent[0], expected);

    // A reader that still holds the older view keeps it intact.
    EXPECT_EQ(held->usPlayerCount, 2);
    EXPECT_STREQ(held->aszNames[1], "Leaver");
}

TEST(QueryHandler, ThrottlesQueriesButNotGameTraffic)
{
    // A manual clock keeps the allowance from refilling while the loop runs, so exactly the burst
    // is answered.
    CManualClock clock(5000);
    QueryRateSettings settings;
    settings.nBurst = 3;
    settings.nRate = 2;  // one more every 500 ms
    // A global rate of 0 does not block the answers; the counts below come from the per-source
    // limit.
    settings.nGlobalRate = 0;
    CQueryHandler handler(clock, settings);
    handler.Publish(DefaultSnapshot());

    const Bytes info = Request('i');
    CRecordingReply reply;
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(handler.OnRawDatagram(Datagram(info, REMOTE), reply));  // all consumed
    // The burst of 3 is answered and the other 7 of the 10 are dropped, yet all are consumed, so
    // RakNet does not see the excess.
    EXPECT_EQ(reply.sent.size(), 3u);
    EXPECT_EQ(handler.GetAnsweredCount(), 3u);
    EXPECT_EQ(handler.GetThrottledCount(), 7u);

    // The same source's RakNet datagrams still reach RakNet.
    const Bytes game = {0x84, 0x00, 0x00, 0x00, 0x40, 0x00, 0x90};
    EXPECT_FALSE(handler.OnRawDatagram(Datagram(game, REMOTE), reply));

    // 500 ms at 2 per second earns one answer, so of the next two queries one is answered and one
    // dropped: 3 + 1 = 4.
    clock.Advance(500);
    EXPECT_TRUE(handler.OnRawDatagram(Datagram(info, REMOTE), reply));
    EXPECT_TRUE(handler.OnRawDatagram(Datagram(info, REMOTE), reply));
    EXPECT_EQ(reply.sent.size(), 4u);

    // Every answered query is the full reply.
    for (const Bytes& sent : reply.sent)
        EXPECT_EQ(sent, Reply(*DefaultSnapshot(), info));

    // Loopback is never limited.
    for (int i = 0; i < 100; ++i)
        handler.OnRawDatagram(Datagram(info, 0x0302017F), reply);  // 127.1.2.3
    // The 4 earlier replies and all 100 from loopback. The address differs from LOOPBACK, so the
    // exemption covers more than that single one.
    EXPECT_EQ(reply.sent.size(), 104u);
}

// While the main loop is stalled, queries are taken off the socket without
// an answer (RakNet never sees them), and answered again once it recovers.
TEST(QueryHandler, AStalledServerAnswersNothingUntilItRecovers)
{
    CQueryHandler handler(SystemClock(), QueryRateSettings());
    handler.Publish(DefaultSnapshot());
    const Bytes ping = Request('p', 4);
    const Bytes info = Request('i');
    struct Step {
        bool serving;
        size_t replies;
    } steps[] = {{true, 2}, {false, 0}, {true, 2}};
    // Runs across the steps because the handler's counter is cumulative: 0, then 2, and still 2
    // after recovery.
    uint64_t unanswered = 0;
    for (const Step& step : steps) {
        handler.SetServing(step.serving);
        // A fresh recorder for each step, so its size counts that step's replies alone.
        CRecordingReply reply;
        EXPECT_TRUE(handler.OnRawDatagram(Datagram(ping), reply));
        EXPECT_TRUE(handler.OnRawDatagram(Datagram(info), reply));
        EXPECT_EQ(reply.sent.size(), step.replies) << "serving " << step.serving;
        unanswered += step.serving ? 0 : 2;
        EXPECT_EQ(handler.GetUnansweredWhileStalledCount(), unanswered);
    }
    // What is no query still goes on to RakNet.
    handler.SetServing(false);
    CRecordingReply reply;
    const Bytes game = {0x13, 0x01};
    EXPECT_FALSE(handler.OnRawDatagram(Datagram(game), reply));
}
