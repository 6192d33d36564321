// The endpoint's own operations: start-up failures, identifier writing,
// handler registration, the three sends, peer facilities (address, ping,
// password, ban list, maximum incoming).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/network.h"
#include "support/server_fixture.h"

namespace {

// A failed start has to leave the object as it was before: not in server mode, without a peer, and
// fit to be started again. One endpoint holds the port while the others try.
TEST(NetworkStart, FailsCleanlyWhenThePortIsTakenOrTheHostIsUnusable)
{
    CNetwork first;
    // Port 0 lets the system pick a free port, and GetBoundPort then tells which. The second
    // endpoint asks for that very number, so the collision is certain without a fixed port in the
    // test.
    ASSERT_TRUE(first.Start(10, 0, "", ""));
    ASSERT_TRUE(first.IsServerMode());
    const uint16_t port = first.GetBoundPort();
    ASSERT_NE(port, 0);

    CNetwork second;
    EXPECT_FALSE(second.Start(10, port, "", ""));
    EXPECT_FALSE(second.IsServerMode());
    EXPECT_EQ(second.GetPeer(), nullptr);

    // One object goes through two refused starts, a good one, a refused restart and two shutdowns,
    // so a start that left something half open would show in the step after it.
    CNetwork third;
    // Longer than any host address; must be refused, not copied.
    EXPECT_FALSE(third.Start(10, 0, "", std::string(200, '1').c_str()));
    // This address comes from a block reserved for documentation, so a test machine should not own
    // it and binding to it has to fail.
    EXPECT_FALSE(third.Start(10, 0, "", "203.0.113.99"));  // not a local address
    EXPECT_TRUE(third.Start(10, 0, "", "127.0.0.1"));
    EXPECT_FALSE(third.Start(10, 0, "", ""));  // already running
    third.Shutdown();
    // The second call finds nothing running and must be harmless; the bound port reads 0 again
    // afterwards.
    third.Shutdown();
    EXPECT_EQ(third.GetBoundPort(), 0);
}

// From 256 on, the first byte is 0x85 plus the identifier's high byte and the second is its low
// byte. 300 is 0x012C, giving 0x86 0x2C; 3071 is 0x0BFF, giving 0x90 0xFF, the last pair. 3072 and
// -1 are out of range and must leave the stream empty.
TEST(NetworkMessageId, OneByteBelow256AndTwoAbove)
{
    CNetwork network;  // exists, need not be started
    struct Case {
        int id;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {0, {0x00}},         {145, {0x91}},       {255, {0xFF}},       {256, {0x86, 0x00}},
        {300, {0x86, 0x2C}}, {511, {0x86, 0xFF}}, {512, {0x87, 0x00}}, {3071, {0x90, 0xFF}},
        {3072, {}},          {-1, {}},
    };
    for (const Case& c : cases) {
        BitWriter out;
        CNetwork::WriteMessageId(out, c.id);
        EXPECT_EQ(out.Bytes(), c.bytes) << "id " << c.id;
    }

    // Unaligned: the identifier goes wherever the stream stands.
    BitWriter out;
    out.WriteBit(true);
    CNetwork::WriteMessageId(out, 256);
    // One bit written by hand plus the two identifier bytes make 17; padding to a byte boundary
    // would give 24.
    EXPECT_EQ(out.BitCount(), 17u);
}

// WriteMessageId is static but writes nothing while no endpoint exists. The first assertion
// therefore also needs earlier tests in the process to have destroyed theirs, since Get returns
// the living endpoint and null once it is gone.
TEST(NetworkMessageId, NothingWithoutAnEndpoint)
{
    ASSERT_EQ(CNetwork::Get(), nullptr);
    BitWriter out;
    CNetwork::WriteMessageId(out, 152);
    EXPECT_EQ(out.BitCount(), 0u);
    {
        CNetwork network;
        EXPECT_EQ(CNetwork::Get(), &network);
    }
    EXPECT_EQ(CNetwork::Get(), nullptr);
}

// The handler is a plain function without a context argument, so its count has to live outside the
// test, which sets it to zero before dispatching.
int g_nHandled = 0;
void CountHandled(int, int, const uint8_t*, int) { ++g_nHandled; }

TEST(NetworkHandlers, OnlyIdentifiers145To344CanBeRegistered)
{
    CNetwork network;
    // The values next to the limits, 144 and 345, must be refused just like those far outside.
    for (int id : {-1, 0, 19, 144, 345, 1000})
        EXPECT_FALSE(network.RegisterHandler(id, &CountHandled)) << id;
    for (int id : {145, 256, 344})
        EXPECT_TRUE(network.RegisterHandler(id, &CountHandled)) << id;

    g_nHandled = 0;
    // 146 is within the range but has no handler here; the other three lie outside it. Dispatching
    // any of these must be a silent no-op.
    for (int id : {-1, 144, 146, 345})
        network.DispatchMessage(id, 0, id, nullptr, 0);
    EXPECT_EQ(g_nHandled, 0);
    for (int id : {145, 256, 344})
        network.DispatchMessage(id, 0, id, nullptr, 0);
    EXPECT_EQ(g_nHandled, 3);

    // Registering null succeeds and empties the slot, so the dispatch that follows leaves the
    // count at 3.
    EXPECT_TRUE(network.RegisterHandler(145, nullptr));
    network.DispatchMessage(145, 0, 145, nullptr, 0);
    EXPECT_EQ(g_nHandled, 3);
}

// The endpoint is constructed but never started. Each operation has to notice the absent peer and
// return, and the getters answer with their values for nothing: address 0, ping -1, maximum 0.
TEST(NetworkSend, OperationsWithoutAPeerDoNothing)
{
    CNetwork network;
    BitWriter data;
    data.WriteU8(200);
    network.SendToPlayer(0, data, HIGH_PRIO, REL_RELIABLE, 0);
    network.SendToPlayer(-1, data, HIGH_PRIO, REL_RELIABLE, 0);
    network.SendToAllExcept(0, data, HIGH_PRIO, REL_RELIABLE, 0);
    network.SendToAll(data, HIGH_PRIO, REL_RELIABLE, 0);
    network.CloseConnection(0, false);
    network.SetPassword("x");
    network.SetMaxIncoming(5);
    network.BanAddress("1.2.3.4");
    network.SendFileList(1, 0, nullptr);
    network.ProcessPackets();
    EXPECT_EQ(network.GetPlayerAddress(0), 0u);
    EXPECT_EQ(network.GetPlayerPing(0), -1);
    EXPECT_EQ(network.GetMaxIncoming(), 0);
}

// The value byte tags a send, so a receiver's list of values shows which sends arrived and in what
// order. Call it while an endpoint exists, or the identifier is left out.
BitWriter Message(int id, uint8_t value)
{
    BitWriter out;
    CNetwork::WriteMessageId(out, id);
    out.WriteU8(value);
    return out;
}

class NetworkPeers : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can use both clients
    // without checking them again.
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Started());
        m_a = m_server.ConnectClient();
        m_b = m_server.ConnectClient();
        ASSERT_NE(m_a, nullptr);
        ASSERT_NE(m_b, nullptr);
        ASSERT_NE(m_a->Index(), m_b->Index());
    }

    ServerFixture m_server;
    TestClient* m_a = nullptr;
    TestClient* m_b = nullptr;
};

TEST_F(NetworkPeers, SendsReachExactlyTheirRecipients)
{
    CNetwork& net = m_server.Network();
    // Neither client has joined: -1 still means every connected system.
    net.SendToPlayer(-1, Message(203, 1), HIGH_PRIO, REL_RELIABLE_ORDERED, 0);
    net.SendToPlayer(m_a->Index(), Message(203, 2), HIGH_PRIO, REL_RELIABLE_ORDERED, 0);
    net.SendToAllExcept(m_a->Index(), Message(203, 3), HIGH_PRIO, REL_RELIABLE_ORDERED, 0);
    net.SendToAll(Message(203, 4), HIGH_PRIO, REL_RELIABLE_ORDERED, 0);
    net.SendToPlayer(99, Message(203, 5), HIGH_PRIO, REL_RELIABLE_ORDERED, 0);  // nobody there
    // Parameters RakNet would index its tables with are refused.
    net.SendToAll(Message(203, 6), 7, REL_RELIABLE_ORDERED, 0);
    net.SendToAll(Message(203, 6), HIGH_PRIO, 42, 0);
    net.SendToAll(Message(203, 6), HIGH_PRIO, REL_RELIABLE_ORDERED, 32);
    // A marker, sent last, that both must see.
    net.SendToAll(Message(204, 0), HIGH_PRIO, REL_RELIABLE_ORDERED, 0);

    // The marker travels last on the same ordered channel, so once 204 is in, the earlier reliable
    // sends are too and Drain can collect them. A marker that never comes yields {-1}, which no
    // expected list matches.
    auto received = [&](TestClient* client) {
        std::vector<int> values;
        if (!m_server.WaitFor(*client, 204))
            return std::vector<int>{-1};
        for (const auto& m : client->Drain())
            if (m.id == 203 && m.payload.size() == 1)
                values.push_back(m.payload[0]);
        return values;
    };
    // Value 2 went to the first client alone and 3 to everyone but it; a 5 or 6 in either list
    // would mean a refused send got out.
    EXPECT_EQ(received(m_a), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(received(m_b), (std::vector<int>{1, 3, 4}));
}

TEST_F(NetworkPeers, ListSendsReachEachListedClientOnceAndKeepTheirOrder)
{
    CNetwork& net = m_server.Network();
    TestClient* c = m_server.ConnectClient();
    ASSERT_NE(c, nullptr);
    const int a = m_a->Index(), b = m_b->Index();
    // Interleaved with single sends on the same channel: each client sees
    // the order it was sent in.
    net.SendToPlayer(a, Message(203, 1), HIGH_PRIO, REL_RELIABLE_ORDERED, 0);
    const int ab[] = {a, b};
    net.SendToPlayers(ab, 2, Message(203, 2), HIGH_PRIO, REL_RELIABLE_ORDERED, 0);
    net.SendToPlayer(a, Message(203, 3), HIGH_PRIO, REL_RELIABLE_ORDERED, 0);
    // Nobody at 99, -1 and 150 are no one: only the connected ones get it.
    const int some[] = {99, c->Index(), -1, 150, a};
    net.SendToPlayers(some, 5, Message(203, 4), HIGH_PRIO, REL_RELIABLE_ORDERED, 0);
    // Refused: bad parameters, an empty or missing list.
    net.SendToPlayers(ab, 2, Message(203, 9), 7, REL_RELIABLE_ORDERED, 0);
    // The refused sends carry the value 9, which appears in no expected list.
    net.SendToPlayers(ab, 2, Message(203, 9), HIGH_PRIO, 42, 0);
    net.SendToPlayers(ab, 2, Message(203, 9), HIGH_PRIO, REL_RELIABLE_ORDERED, 32);
    net.SendToPlayers(ab, 0, Message(203, 9), HIGH_PRIO, REL_RELIABLE_ORDERED, 0);
    net.SendToPlayers(nullptr, 2, Message(203, 9), HIGH_PRIO, REL_RELIABLE_ORDERED, 0);
    net.SendToPlayers(ab, 2, BitWriter(), HIGH_PRIO, REL_RELIABLE_ORDERED, 0);
    // Unreliable, as the per-tick relays go: one copy each, whole.
    const int all[] = {a, b, c->Index()};
    net.SendToPlayers(all, 3, Message(203, 5), HIGH_PRIO, REL_UNRELIABLE, 0);
    net.SendToAll(Message(204, 0), HIGH_PRIO, REL_RELIABLE_ORDERED, 0);

    auto received = [&](TestClient* client) {
        std::vector<int> values;
        if (!m_server.WaitFor(*client, 204))
            return std::vector<int>{-1};
        for (const auto& m : client->Drain())
            if (m.id == 203 && m.payload.size() == 1)
                values.push_back(m.payload[0]);
        return values;
    };
    EXPECT_EQ(received(m_a), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(received(m_b), (std::vector<int>{2, 5}));
    // The third client was not in the two-entry list, so it gets just the mixed list's 4 and the
    // unreliable 5.
    EXPECT_EQ(received(c), (std::vector<int>{4, 5}));
}

// The departed client stands first in the list, so the send must carry on past it. The remaining
// one must get exactly one copy, neither none nor a repeat.
TEST_F(NetworkPeers, AListSendSkipsAClientThatHasLeft)
{
    CNetwork& net = m_server.Network();
    const int a = m_a->Index(), b = m_b->Index();
    net.CloseConnection(a, true);
    const int ab[] = {a, b};
    net.SendToPlayers(ab, 2, Message(203, 7), HIGH_PRIO, REL_RELIABLE_ORDERED, 0);
    net.SendToPlayer(b, Message(204, 0), HIGH_PRIO, REL_RELIABLE_ORDERED, 0);
    ASSERT_TRUE(m_server.WaitFor(*m_b, 204));
    int copies = 0;
    for (const auto& m : m_b->Drain())
        copies += m.id == 203 ? 1 : 0;
    EXPECT_EQ(copies, 1);
}

TEST_F(NetworkPeers, AddressPingAndClosing)
{
    CNetwork& net = m_server.Network();
    EXPECT_EQ(net.GetPlayerAddress(m_a->Index()), 0x0100007Fu);  // 127.0.0.1, first octet lowest
    EXPECT_GE(net.GetPlayerPing(m_a->Index()), 0);
    EXPECT_EQ(net.GetPlayerAddress(99), 0u);
    EXPECT_EQ(net.GetPlayerPing(99), -1);
    EXPECT_EQ(net.GetPlayerAddress(-1), 0u);

    // False asks for a notice, which the client sees as reason 21; the other client must not be
    // affected.
    net.CloseConnection(m_a->Index(), false);
    ASSERT_TRUE(m_server.WaitForDisconnect(*m_a));
    EXPECT_EQ(m_a->DisconnectReason(), 21);  // with a notice
    EXPECT_TRUE(m_b->IsConnected());
}

TEST(NetworkAdmission, PasswordMaximumAndBanList)
{
    ServerOptions options;
    // Both limits come from the configuration at start-up. The refused attempts below must not use
    // up the single place, or the client with the right password could not get in.
    options.configLines = {"password secret", "maxplayers 1"};
    ServerFixture server(options);
    ASSERT_TRUE(server.Started());
    CNetwork& net = server.Network();
    EXPECT_EQ(net.GetMaxIncoming(), 1);

    TestClient wrong;
    EXPECT_EQ(wrong.Connect(server.Port(), "wrong"), ConnectResult::InvalidPassword);
    TestClient none;
    EXPECT_EQ(none.Connect(server.Port(), ""), ConnectResult::InvalidPassword);
    TestClient noNul;  // the right text without its NUL is a different password
    EXPECT_EQ(noNul.ConnectWithPasswordBytes(server.Port(), "secret", 6), ConnectResult::InvalidPassword);

    TestClient* first = server.ConnectClient("secret");
    ASSERT_NE(first, nullptr);
    TestClient full;
    // The password is right this time, so the lack of a free place is the one reason left to
    // refuse.
    EXPECT_EQ(full.Connect(server.Port(), "secret"), ConnectResult::NoFreeConnections);
    first->Disconnect();
    server.TickFor(5);

    // Raising the limit and clearing the password first leaves the ban as the sole ground for the
    // next refusal.
    net.SetMaxIncoming(5);
    net.SetPassword("");
    net.BanAddress("127.0.0.1");
    TestClient banned;
    EXPECT_EQ(banned.Connect(server.Port(), ""), ConnectResult::Banned);
    net.UnbanAddress("127.0.0.1");
    // Getting in with an empty password shows that the ban was lifted and that the password was
    // really cleared.
    EXPECT_NE(server.ConnectClient(""), nullptr);
}

}  // namespace
