// The send path of our RakNet copy: sends held until released, and the
// per-connection byte statistics, which count per millisecond rather than
// per message. Both are driven through the endpoint, with the fixture's
// server never ticked while a test holds sends (a tick releases them).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "RakPeerInterface.h"
#include "RakNetStatistics.h"
#include "net/network.h"
#include "support/server_fixture.h"

namespace {

constexpr int kProbeId = 330;  // no game message uses it
int g_nProbes = 0;
void CountProbe(int, int, const uint8_t*, int) { ++g_nProbes; }

BitWriter Message(int id, uint8_t value, size_t padding = 0)
{
    BitWriter out;
    CNetwork::WriteMessageId(out, id);
    out.WriteU8(value);
    for (size_t i = 0; i < padding; ++i)
        out.WriteU8(0);
    return out;
}

std::vector<uint8_t> Probe()
{
    BitWriter out;
    CNetwork::WriteMessageId(out, kProbeId);
    return out.Bytes();
}

class RakNetSendPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Started());
        m_client = m_server.ConnectClient();
        ASSERT_NE(m_client, nullptr);
        m_net = &m_server.Network();
        m_net->RegisterHandler(kProbeId, CountProbe);
        g_nProbes = 0;
    }

    uint64_t Statistic(int statistic, bool lastSecond)
    {
        RakNet::RakNetStatistics stats;
        const RakNet::SystemAddress address = m_net->GetPeer()->GetSystemAddressFromIndex(unsigned(m_client->Index()));
        if (!m_net->GetPeer()->GetStatistics(address, &stats))
            return ~0ull;
        return lastSecond ? stats.valueOverLastSecond[statistic] : stats.runningTotal[statistic];
    }

    // The client sends a probe and the server's main thread takes it: RakNet's
    // update thread has run a cycle since.
    bool RoundTrip()
    {
        const int before = g_nProbes;
        m_client->SendRaw(Probe());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (g_nProbes == before && std::chrono::steady_clock::now() < until) {
            m_net->ProcessPackets();
            m_client->Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return g_nProbes > before;
    }

    ServerFixture m_server;
    TestClient* m_client = nullptr;
    CNetwork* m_net = nullptr;
};

TEST_F(RakNetSendPath, HeldSendsWaitUntilReleasedThenArriveInOrder)
{
    const uint64_t before = Statistic(RakNet::USER_MESSAGE_BYTES_PUSHED, false);
    m_net->HoldSends();
    m_net->SendToPlayer(m_client->Index(), Message(203, 1), HIGH_PRIO, REL_RELIABLE_ORDERED, 0);
    const int both[] = {m_client->Index()};
    m_net->SendToPlayers(both, 1, Message(203, 2), HIGH_PRIO, REL_UNRELIABLE, 0);
    m_net->SendToPlayer(m_client->Index(), Message(203, 3), HIGH_PRIO, REL_RELIABLE_ORDERED, 0);
    // Two whole update cycles after the sends, received data still flows
    // while none of them has reached the connection.
    ASSERT_TRUE(RoundTrip());
    ASSERT_TRUE(RoundTrip());
    EXPECT_EQ(Statistic(RakNet::USER_MESSAGE_BYTES_PUSHED, false), before);
    EXPECT_EQ(m_client->Count(203), 0);

    m_net->ReleaseSends();
    m_net->ReleaseSends();  // a second release is harmless
    m_net->SendToPlayer(m_client->Index(), Message(204, 0), HIGH_PRIO, REL_RELIABLE_ORDERED, 0);
    ASSERT_TRUE(m_server.WaitFor(*m_client, 204));
    std::vector<int> values;
    for (const auto& m : m_client->Drain())
        if (m.id == 203 && m.payload.size() == 1)
            values.push_back(m.payload[0]);
    EXPECT_EQ(values, (std::vector<int>{1, 2, 3}));
}

TEST_F(RakNetSendPath, ClosingAConnectionWhileHeldStillSendsWhatCameFirst)
{
    m_net->HoldSends();
    m_net->SendToPlayer(m_client->Index(), Message(203, 9), HIGH_PRIO, REL_RELIABLE_ORDERED, 0);
    m_net->CloseConnection(m_client->Index(), false);
    m_net->ReleaseSends();
    ASSERT_TRUE(m_server.WaitForDisconnect(*m_client));
    EXPECT_EQ(m_client->DisconnectReason(), 21);  // with its notice
    EXPECT_EQ(m_client->Count(203), 1);
}

TEST_F(RakNetSendPath, ABurstOfMoreDatagramsThanOneBatchArrivesWholeAndInOrder)
{
    // About 100 datagrams in one update cycle: more than one batch of the
    // socket's, each message in a datagram of its own.
    constexpr int kMessages = 100;
    m_net->HoldSends();
    for (int i = 0; i < kMessages; ++i) {
        BitWriter out;
        CNetwork::WriteMessageId(out, 203);
        out.WriteU16(uint16_t(i));
        for (int pad = 0; pad < 900; ++pad)
            out.WriteU8(uint8_t(i));
        m_net->SendToPlayer(m_client->Index(), out, HIGH_PRIO, REL_UNRELIABLE, 0);
    }
    m_net->SendToPlayer(m_client->Index(), Message(204, 0), HIGH_PRIO, REL_RELIABLE_ORDERED, 0);
    m_net->ReleaseSends();
    ASSERT_TRUE(m_server.WaitFor(*m_client, 204));
    std::vector<int> order;
    bool intact = true;
    for (const auto& m : m_client->Drain()) {
        if (m.id != 203 || m.payload.size() != 902)
            continue;
        const int value = (m.payload[0] << 8) | m.payload[1];
        order.push_back(value);
        for (size_t b = 2; b < m.payload.size(); ++b)
            intact = intact && m.payload[b] == uint8_t(value);
    }
    std::vector<int> expected(kMessages);
    for (int i = 0; i < kMessages; ++i)
        expected[size_t(i)] = i;
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(intact);
}

TEST_F(RakNetSendPath, ByteStatisticsCountEveryMessageAndExpireAfterASecond)
{
    constexpr int kMessages = 400;
    constexpr size_t kBytes = 100;  // each message's size on the sender
    ASSERT_TRUE(RoundTrip());
    const uint64_t total = Statistic(RakNet::USER_MESSAGE_BYTES_PUSHED, false);
    for (int i = 0; i < kMessages; ++i)
        m_net->SendToPlayer(m_client->Index(), Message(203, uint8_t(i), kBytes - 2), HIGH_PRIO, REL_UNRELIABLE, 0);
    m_net->SendToPlayer(m_client->Index(), Message(204, 0), HIGH_PRIO, REL_RELIABLE_ORDERED, 0);
    ASSERT_TRUE(m_server.WaitFor(*m_client, 204));
    // Pings of RakNet's own may add a few bytes, never hundreds.
    const uint64_t sent = uint64_t(kMessages) * kBytes + 2;  // and the marker
    const uint64_t added = Statistic(RakNet::USER_MESSAGE_BYTES_PUSHED, false) - total;
    EXPECT_GE(added, sent);
    EXPECT_LT(added, sent + 200);
    EXPECT_GE(Statistic(RakNet::USER_MESSAGE_BYTES_PUSHED, true), sent);
    EXPECT_GE(Statistic(RakNet::ACTUAL_BYTES_SENT, false), sent);

    // A second later the last-second figure lets go of them.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Statistic(RakNet::USER_MESSAGE_BYTES_PUSHED, true) >= sent && std::chrono::steady_clock::now() < until)
        m_server.TickFor(10);
    EXPECT_LT(Statistic(RakNet::USER_MESSAGE_BYTES_PUSHED, true), sent);
    EXPECT_GE(Statistic(RakNet::USER_MESSAGE_BYTES_PUSHED, false), total + sent);
}

}  // namespace
