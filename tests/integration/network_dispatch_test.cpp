// How received packets reach the message handlers: the connection events,
// the identifiers only the server may raise, timestamps and two-byte
// identifiers, and malformed packets.
#include <gtest/gtest.h>

#include <vector>

#include "RakPeerInterface.h"
#include "net/network.h"
#include "support/server_fixture.h"

namespace {

struct Call {
    int id;
    int playerId;
    int receivedId;
    std::vector<uint8_t> payload;
};
std::vector<Call> g_calls;

template <int ID>
void Record(int playerId, int receivedId, const uint8_t* payload, int length)
{
    g_calls.push_back({ID, playerId, receivedId, std::vector<uint8_t>(payload, payload + length)});
}

int CountCalls(int id)
{
    int n = 0;
    for (const auto& call : g_calls)
        if (call.id == id)
            ++n;
    return n;
}

const Call* FindCall(int id)
{
    for (const auto& call : g_calls)
        if (call.id == id)
            return &call;
    return nullptr;
}

// Puts recording handlers on the identifiers these tests watch, in place of
// the server's own.
class NetworkDispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        ASSERT_TRUE(m_server.Started());
        CNetwork& net = m_server.Network();
        ASSERT_TRUE(net.RegisterHandler(145, &Record<145>));
        ASSERT_TRUE(net.RegisterHandler(146, &Record<146>));
        ASSERT_TRUE(net.RegisterHandler(152, &Record<152>));
        ASSERT_TRUE(net.RegisterHandler(256, &Record<256>));
        ASSERT_TRUE(net.RegisterHandler(300, &Record<300>));
        ASSERT_TRUE(net.RegisterHandler(344, &Record<344>));
    }
    void TearDown() override { g_calls.clear(); }

    // Ticks until the handler for `id` has run `count` times.
    bool WaitForCalls(int id, int count = 1)
    {
        return m_server.TickUntil([&] { return CountCalls(id) >= count; });
    }

    ServerFixture m_server;
};

TEST_F(NetworkDispatch, ConnectAndCleanDisconnectRaiseOneEventEach)
{
    TestClient* client = m_server.ConnectClient();
    ASSERT_NE(client, nullptr);
    m_server.TickFor(20);
    ASSERT_EQ(CountCalls(146), 1);
    EXPECT_EQ(FindCall(146)->playerId, client->Index());
    EXPECT_EQ(FindCall(146)->receivedId, 19);  // ID_NEW_INCOMING_CONNECTION
    EXPECT_EQ(CountCalls(145), 0);

    const int index = client->Index();
    client->Disconnect();
    ASSERT_TRUE(WaitForCalls(145));
    m_server.TickFor(20);
    ASSERT_EQ(CountCalls(145), 1);
    EXPECT_EQ(FindCall(145)->playerId, index);  // the slot it had, although RakNet has let it go
    EXPECT_EQ(FindCall(145)->receivedId, 21);   // ID_DISCONNECTION_NOTIFICATION
    EXPECT_EQ(CountCalls(146), 1);
}

TEST_F(NetworkDispatch, VanishedClientRaisesOneConnectionLost)
{
    // Short enough that RakNet's own time-out comes within the tick budget.
    m_server.Network().GetPeer()->SetTimeoutTime(300, RakNet::UNASSIGNED_SYSTEM_ADDRESS);
    TestClient* client = m_server.ConnectClient();
    ASSERT_NE(client, nullptr);
    const int index = client->Index();

    client->Vanish();
    ASSERT_TRUE(WaitForCalls(145));
    m_server.TickFor(20);
    ASSERT_EQ(CountCalls(145), 1);
    EXPECT_EQ(FindCall(145)->playerId, index);
    EXPECT_EQ(FindCall(145)->receivedId, 22);  // ID_CONNECTION_LOST
}

TEST_F(NetworkDispatch, ServerClosingAConnectionSilentlyRaisesConnectionClosed)
{
    TestClient* client = m_server.ConnectClient();
    ASSERT_NE(client, nullptr);
    const int index = client->Index();
    m_server.Network().CloseConnection(index, true);
    ASSERT_TRUE(WaitForCalls(145));
    EXPECT_EQ(FindCall(145)->playerId, index);
    EXPECT_EQ(FindCall(145)->receivedId, 22);
}

TEST_F(NetworkDispatch, PacketsTheServerMustNotAcceptNeverReachAHandler)
{
    TestClient* client = m_server.ConnectClient();
    ASSERT_NE(client, nullptr);
    g_calls.clear();

    const std::vector<std::vector<uint8_t>> rejected = {
        {145},                            // connection closed, forged
        {145, 1, 2, 3},
        {146},                            // connection opened, forged
        {134, 0},                         // 256: download finished, forged
        {134, 0, 9, 9},
        {27, 0, 0, 0, 1, 145},            // forged behind a timestamp
        {27, 0, 0, 0, 1, 146, 7},
        {27, 0, 0, 0, 1, 134, 0},
        {27, 0, 0, 0},                    // timestamp shorter than its 6-byte minimum
        {27, 0, 0, 0, 1},
        {134},                            // two-byte identifier without its second byte
        {27, 0, 0, 0, 1, 135},
    };
    for (const auto& bytes : rejected)
        client->SendRaw(bytes);
    // Sent last on the same ordered channel: once it is dispatched, every
    // packet above has been processed.
    client->SendRaw({0x86, 0x2C});  // 300
    ASSERT_TRUE(WaitForCalls(300));
    m_server.TickFor(5);

    EXPECT_EQ(CountCalls(145), 0);
    EXPECT_EQ(CountCalls(146), 0);
    EXPECT_EQ(CountCalls(256), 0);
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(NetworkDispatch, PayloadStartsAfterTheIdentifier)
{
    TestClient* client = m_server.ConnectClient();
    ASSERT_NE(client, nullptr);
    g_calls.clear();

    struct Case {
        int id;
        bool timestamp;
    };
    const Case cases[] = {{152, false}, {152, true}, {300, false}, {300, true}, {344, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << (c.timestamp ? " with timestamp" : ""));
        g_calls.clear();
        BitWriter payload;
        payload.WriteU32(0xA1B2C3D4);
        payload.WriteU8(0x5E);
        client->Send(c.id, payload, TestClient::RELIABLE_ORDERED, c.timestamp, 0x01020304);
        ASSERT_TRUE(WaitForCalls(c.id));
        const Call* call = FindCall(c.id);
        EXPECT_EQ(call->playerId, client->Index());
        EXPECT_EQ(call->receivedId, c.id);
        EXPECT_EQ(call->payload, (std::vector<uint8_t>{0xA1, 0xB2, 0xC3, 0xD4, 0x5E}));
    }
}

TEST_F(NetworkDispatch, EmptyPayloadDispatchesWithLengthZero)
{
    TestClient* client = m_server.ConnectClient();
    ASSERT_NE(client, nullptr);
    g_calls.clear();
    client->SendRaw({27, 9, 9, 9, 9, 152});
    ASSERT_TRUE(WaitForCalls(152));
    EXPECT_TRUE(FindCall(152)->payload.empty());
}

TEST_F(NetworkDispatch, DownloadFinishedRunsOnlyWhenRaisedInsideTheServer)
{
    m_server.Network().DispatchMessage(256, 7, 256, nullptr, 0);
    ASSERT_EQ(CountCalls(256), 1);
    EXPECT_EQ(FindCall(256)->playerId, 7);
}

}  // namespace
