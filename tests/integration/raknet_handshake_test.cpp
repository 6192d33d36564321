// RakNet's side of the connection handshake when every connection slot is
// taken by connected peers. (Handshakes that never finish give their slots
// up to new requests: tests/integration/handshake_lifetime_test.cpp.)
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "BitStream.h"
#include "MessageIdentifiers.h"
#include "RakNetVersion.h"
#include "RakPeerInterface.h"
#include "net/connection_guard.h"
#include "support/raknet_craft.h"
#include "support/test_client.h"

using namespace craft;

namespace {

constexpr int WAIT_MS = 4000;
// How long RakNet's update thread may take to free a closed slot: generous,
// as on a busy machine that thread may wait long for a core.
constexpr auto SLOT_FREED_WITHIN = std::chrono::seconds(30);
constexpr int SLOTS = 100;

std::vector<uint8_t> OpenConnectionRequest1()
{
    RakNet::BitStream bs;
    bs.Write(static_cast<RakNet::MessageID>(ID_OPEN_CONNECTION_REQUEST_1));
    bs.WriteAlignedBytes(RAKNET_OFFLINE_MESSAGE_ID, sizeof(RAKNET_OFFLINE_MESSAGE_ID));
    bs.Write(static_cast<RakNet::MessageID>(RAKNET_PROTOCOL_VERSION));
    bs.PadWithZeroToByteLength(548);
    return std::vector<uint8_t>(bs.GetData(), bs.GetData() + bs.GetNumberOfBytesUsed());
}

// Sends request 2 and then request 1, which RakNet always answers, and
// returns the first offline reply: RakNet handles both in order, so the
// answer to request 2, if any, comes first.
int FirstReply(CUdpSocket& socket, uint16_t serverPort, uint64_t guid)
{
    socket.SendTo(serverPort, BuildOpenConnectionRequest2(serverPort, guid));
    socket.SendTo(serverPort, OpenConnectionRequest1());
    uint8_t buffer[2048];
    for (;;) {
        const int n = socket.Receive(buffer, sizeof buffer, WAIT_MS);
        if (n <= 0)
            return -1;
        if (buffer[0] == ID_OPEN_CONNECTION_REPLY_1 || buffer[0] == ID_OPEN_CONNECTION_REPLY_2)
            return buffer[0];
    }
}

TEST(RaknetHandshake, RequestGetsNoAnswerWhileEverySlotIsTakenAndOneOnceASlotIsFree)
{
    CPeerServer server;
    ASSERT_TRUE(server.Started());
    std::vector<std::unique_ptr<CRawRakClient>> peers;
    for (int i = 0; i < SLOTS; ++i) {
        peers.push_back(std::make_unique<CRawRakClient>());
        ASSERT_TRUE(peers.back()->Connect(server.Port(), {0})) << "peer " << i;
    }
    // Connected, not merely handling the connection request.
    ASSERT_TRUE(server.WaitUntil([](const std::vector<CPeerServer::Event>& events) {
        int opened = 0;
        for (const CPeerServer::Event& e : events)
            opened += e.id == ID_NEW_INCOMING_CONNECTION ? 1 : 0;
        return opened == SLOTS;
    }, WAIT_MS));

    // An answer here would send the requester after a slot that does not
    // exist, and a RakNet client would then wait out its whole time-out.
    CUdpSocket probe;
    EXPECT_EQ(FirstReply(probe, server.Port(), 0xC0FFEE), ID_OPEN_CONNECTION_REPLY_1);

    server.Peer()->CloseConnection(RakNet::SystemAddress("127.0.0.1", peers[0]->LocalPort()), false);
    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + SLOT_FREED_WITHIN;
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        answered = FirstReply(probe, server.Port(), 0xC0FFEE) == ID_OPEN_CONNECTION_REPLY_2;
        PauseBriefly();
    }
    EXPECT_TRUE(answered);

    // And a real client gets the next free slot.
    server.Peer()->CloseConnection(RakNet::SystemAddress("127.0.0.1", peers[1]->LocalPort()), false);
    TestClient player;
    EXPECT_EQ(player.Connect(server.Port(), "", WAIT_MS), ConnectResult::Connected);
}

}  // namespace
