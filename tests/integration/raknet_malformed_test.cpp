// Datagrams no RakNet sender produces, sent by a connected peer before it has
// joined: split-message fragments that lie about their message, and ack or
// NAK ranges that never end or span nearly every datagram number. The server
// must neither crash, corrupt memory nor stall: a bad fragment closes that
// peer's connection, a bad range is ignored, and a normal client is still
// served afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "MessageIdentifiers.h"
#include "support/raknet_craft.h"
#include "support/test_client.h"

using namespace craft;

namespace {

// First byte of the test's own messages: a user identifier, and one that the
// test client decodes as a one-byte game identifier.
constexpr uint8_t MARK = 200;
constexpr int WAIT_MS = 4000;

std::vector<uint8_t> Pattern(size_t length, uint8_t seed)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = uint8_t(seed + i * 7);
    if (length)
        bytes[0] = MARK;
    return bytes;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t to)
{
    return std::vector<uint8_t>(bytes.begin() + long(from), bytes.begin() + long(to));
}

// Split messages 0..n-1 of 2 fragments each; `halves` says which fragments
// to send (0: the first fragments, 1: the second ones).
void SendHalves(CRawRakClient& raw, int count, int half)
{
    for (int id = 0; id < count; ++id) {
        const std::vector<uint8_t> whole = Pattern(160, uint8_t(id));
        raw.SendMessages({half == 0 ? Fragment(uint16_t(id), 2, 0, Slice(whole, 0, 100))
                                    : Fragment(uint16_t(id), 2, 1, Slice(whole, 100, 160))});
    }
}

// As many ranges of nearly every datagram number as fit in one datagram.
std::vector<std::pair<uint32_t, uint32_t>> WideRanges()
{
    return std::vector<std::pair<uint32_t, uint32_t>>(200, {1, 0xFFFFFE});
}

enum class Outcome {
    Delivered,  // the crafted messages arrive whole, the connection stays
    Ignored,    // nothing arrives, the connection stays
    Closed,     // nothing arrives, the server closes the connection
};

struct MalformedCase {
    const char* name;
    std::function<void(CRawRakClient&)> send;
    Outcome expected;
    // For Delivered: what the server must deliver.
    std::function<std::vector<std::vector<uint8_t>>()> delivered;
};

std::vector<MalformedCase> Cases()
{
    return {
        {"WholeSplitMessageIsReassembled",
         [](CRawRakClient& raw) {
             const std::vector<uint8_t> whole = Pattern(150, 1);
             raw.SendMessages({Fragment(7, 2, 0, Slice(whole, 0, 100))});
             raw.SendMessages({Fragment(7, 2, 1, Slice(whole, 100, 150))});
         },
         Outcome::Delivered, [] { return std::vector<std::vector<uint8_t>>{Pattern(150, 1)}; }},
        {"SixteenMessagesInReassemblyAtOnce",
         [](CRawRakClient& raw) {
             SendHalves(raw, 16, 0);
             SendHalves(raw, 16, 1);
         },
         Outcome::Delivered,
         [] {
             std::vector<std::vector<uint8_t>> all;
             for (int id = 0; id < 16; ++id)
                 all.push_back(Pattern(160, uint8_t(id)));
             return all;
         }},
        // The count sized an allocation: above INT_MAX, new[] threw on
        // RakNet's update thread and the process aborted.
        {"FragmentCountAboveAnyMessage",
         [](CRawRakClient& raw) { raw.SendMessages({Fragment(1, 0x80000001u, 0, Pattern(100, 2))}); },
         Outcome::Closed, nullptr},
        // Only the first fragment's count sizes the slot array; a second one
        // with a larger count and index was stored far past its end.
        {"LaterFragmentWithLargerCountAndIndex",
         [](CRawRakClient& raw) {
             raw.SendMessages({Fragment(1, 2, 0, Pattern(100, 3))});
             raw.SendMessages({Fragment(1, 0x40000000u, 0x3FFFFFF0u, Pattern(50, 4))});
         },
         Outcome::Closed, nullptr},
        {"LaterFragmentWithOtherCountWithinTheCap",
         [](CRawRakClient& raw) {
             raw.SendMessages({Fragment(1, 2, 0, Pattern(100, 5))});
             raw.SendMessages({Fragment(1, 4000, 3999, Pattern(50, 6))});
         },
         Outcome::Closed, nullptr},
        // 793 + 1 bits: reassembly allocated 100 bytes, copied the first
        // fragment's 100 and then the last one's byte behind them.
        {"NonFinalFragmentNotInWholeBytes",
         [](CRawRakClient& raw) {
             raw.SendMessages({Fragment(1, 2, 0, Pattern(100, 7), 8 * 99 + 1)});
             raw.SendMessages({Fragment(1, 2, 1, {0x80}, 1)});
         },
         Outcome::Closed, nullptr},
        {"SeventeenMessagesInReassemblyAtOnce", [](CRawRakClient& raw) { SendHalves(raw, 17, 0); },
         Outcome::Closed, nullptr},
        // The loop over the range wrapped from 0xFFFFFF to 0 and never ended:
        // RakNet's update thread hung and every connection with it.
        {"NakRangeEndingAtLargestDatagramNumber",
         [](CRawRakClient& raw) { raw.SendDatagram(BuildNakDatagram({{0, 0xFFFFFF}})); }, Outcome::Ignored,
         nullptr},
        // Each range was walked number by number: 200 of them in one
        // datagram kept the update thread busy for about 18 seconds.
        {"WideNakRangesInOneDatagram",
         [](CRawRakClient& raw) { raw.SendDatagram(BuildNakDatagram(WideRanges())); }, Outcome::Ignored, nullptr},
        {"WideAckRangesInOneDatagram",
         [](CRawRakClient& raw) { raw.SendDatagram(BuildAckDatagram(WideRanges())); }, Outcome::Ignored, nullptr},
    };
}

void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.name; }

class RaknetMalformed : public ::testing::TestWithParam<MalformedCase> {};

int CountMarks(const CPeerServer& server, uint16_t port)
{
    int n = 0;
    for (const auto& event : server.Events())
        n += (event.id == MARK && event.port == port) ? 1 : 0;
    return n;
}

TEST_P(RaknetMalformed, ServerSurvivesAndStillServesOthers)
{
    const MalformedCase& c = GetParam();
    CPeerServer server;
    ASSERT_TRUE(server.Started());

    CRawRakClient raw;
    ASSERT_TRUE(raw.Connect(server.Port(), {0}, WAIT_MS));
    const uint16_t rawPort = raw.LocalPort();
    const auto pumpRaw = [&] { raw.Pump(0); };
    ASSERT_TRUE(server.WaitFor(ID_NEW_INCOMING_CONNECTION, rawPort, WAIT_MS, pumpRaw));

    c.send(raw);

    if (c.expected == Outcome::Closed) {
        EXPECT_TRUE(server.WaitFor(ID_CONNECTION_LOST, rawPort, WAIT_MS, pumpRaw)) << "connection not closed";
        EXPECT_EQ(CountMarks(server, rawPort), 0) << "a forged message was delivered";
    } else {
        // A good message behind the crafted ones shows the connection still
        // works, and that everything before it has been handled.
        const std::vector<uint8_t> follow = {MARK, 'e', 'n', 'd'};
        CraftedMessage last;
        last.data = follow;
        raw.SendMessages({last});
        const auto arrived = [&](const std::vector<CPeerServer::Event>& events) {
            for (const auto& event : events)
                if (event.port == rawPort && event.data == follow)
                    return true;
            return false;
        };
        EXPECT_TRUE(server.WaitUntil(arrived, WAIT_MS, pumpRaw)) << "connection no longer delivers";
        std::vector<std::vector<uint8_t>> got;
        for (const auto& event : server.Events())
            if (event.port == rawPort && event.id == MARK && event.data != follow)
                got.push_back(event.data);
        const auto expected = c.delivered ? c.delivered() : std::vector<std::vector<uint8_t>>();
        EXPECT_EQ(got, expected);
        EXPECT_FALSE(server.Has(ID_CONNECTION_LOST, rawPort));
    }

    // A normal client still connects and gets what the server sends it.
    TestClient client;
    const ConnectResult result = client.Connect(server.Port(), "", WAIT_MS);
    if (result != ConnectResult::Connected) {
        // RakNet's update thread is stuck: a shutdown would wait for it
        // forever, so leave the peer behind and fail.
        server.Abandon();
        FAIL() << "server no longer accepts connections: " << ToString(result);
    }
    ASSERT_TRUE(server.WaitFor(ID_NEW_INCOMING_CONNECTION, client.LocalPort(), WAIT_MS));
    ASSERT_TRUE(server.SendTo(client.LocalPort(), {MARK, 'h', 'i'}));
    const auto message = client.WaitFor(MARK, WAIT_MS);
    ASSERT_TRUE(message.has_value()) << "server no longer delivers";
    EXPECT_EQ(message->payload, (std::vector<uint8_t>{'h', 'i'}));
}

INSTANTIATE_TEST_SUITE_P(Crafted, RaknetMalformed, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

// The caps must leave room for the largest message the server sends: a store
// file chunk of 1 MiB with its header, at the default MTU.
TEST(RaknetSplitLimits, LargestFileChunkStillArrives)
{
    CPeerServer server;
    ASSERT_TRUE(server.Started());
    TestClient client;
    ASSERT_EQ(client.Connect(server.Port(), "", WAIT_MS), ConnectResult::Connected);
    ASSERT_TRUE(server.WaitFor(ID_NEW_INCOMING_CONNECTION, client.LocalPort(), WAIT_MS));

    const std::vector<uint8_t> chunk = Pattern(1048576 + 600, 9);
    client.SendRaw(chunk, TestClient::RELIABLE_ORDERED);
    const auto whole = [&](const std::vector<CPeerServer::Event>& events) {
        for (const auto& event : events)
            if (event.id == MARK && event.data.size() == chunk.size())
                return true;
        return false;
    };
    ASSERT_TRUE(server.WaitUntil(whole, 20000, [&] { client.Pump(); }));
    for (const auto& event : server.Events()) {
        if (event.id == MARK) {
            EXPECT_EQ(event.data, chunk);
        }
    }
    EXPECT_FALSE(server.Has(ID_CONNECTION_LOST, client.LocalPort()));
}

}  // namespace
