// Hostile clients: every message identifier a packet can carry, 0 to 344,
// with an empty, a truncated and an over-long payload, from a joined
// connection and from one that has not joined. Whatever each message does to
// its own sender (nothing, a refusal, a kick), the server must keep running
// and a bystander must not notice: it stays joined and still receives the
// broadcast of a later join.
//
// The cases run in rounds of many clients at once. Each client sends its one
// hostile message and then something whose outcome is certain once that
// message has been handled: a client that has not joined sends a valid join
// request (answered with 175 unless the hostile message got it kicked), a
// joined one disconnects (its slot is free once the server is done with it).
// Both sides of each end are bounded, and every wait by a deadline in real
// time.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "RakPeerInterface.h"
#include "core/server.h"
#include "hostile_fleet.h"
#include "session/connections.h"
#include "net/network.h"
#include "players/player_pool.h"
#include "shared/message_ids.h"
#include "support/server_messages.h"
#include "support/server_fixture.h"

namespace {

constexpr int LAST_ID = 344;
constexpr int CLIENTS_PER_ROUND = 80;

enum class Variant { Empty, Truncated, OverLong };
const char* Name(Variant v)
{
    return v == Variant::Empty ? "empty" : v == Variant::Truncated ? "truncated" : "over-long";
}

struct Case {
    int id;
    Variant variant;
    bool joined;
    std::string Describe() const
    {
        return "id " + std::to_string(id) + ", " + Name(variant) + ", " + (joined ? "joined" : "not joined");
    }
};

std::vector<uint8_t> JoinBytes(const std::string& name)
{
    JoinRequest request;
    request.name = name;
    return EncodeJoinRequest(request).Bytes();
}

std::vector<uint8_t> Payload(const Case& c, int serial)
{
    switch (c.variant) {
    case Variant::Empty:
        return {};
    case Variant::Truncated:
        if (c.id == MSG_JOIN_REQUEST) {
            std::vector<uint8_t> join = JoinBytes("Cut" + std::to_string(serial));
            join.resize(join.size() / 2);
            return join;
        }
        // A 16-bit length of 5 (and a 32-bit one of 0x00050061...) with one
        // byte behind it.
        return {0x00, 0x05, 'a'};
    case Variant::OverLong: {
        std::vector<uint8_t> bytes;
        if (c.id == MSG_JOIN_REQUEST)
            bytes = JoinBytes("Long" + std::to_string(serial));
        else
            bytes = {0xFF, 0xFF, 0xFF, 0xFF};
        bytes.resize(bytes.size() + 3000, 'A');
        return bytes;
    }
    }
    return {};
}

class HostileMessages : public ::testing::Test {
protected:
    HostileMessages() : m_fixture(Options()) {}
    ~HostileMessages() override { StopFleet(m_fleet); }

    static ServerOptions Options()
    {
        ServerOptions options;
        options.configLines = {"maxplayers 100"};
        return options;
    }

    CServer& Server() { return m_fixture.Server(); }

    int ServerIndexOf(const CFleetClient& client)
    {
        RakNet::RakPeerInterface* peer = m_fixture.Network().GetPeer();
        const RakNet::SystemAddress address = peer->GetSystemAddressFromGuid(RakNet::RakNetGUID(client.Guid()));
        if (address == RakNet::UNASSIGNED_SYSTEM_ADDRESS)
            return -1;
        return peer->GetIndexFromSystemAddress(address);
    }

    // Both ends of one case's client, for failure messages.
    std::string Describe(const Case& c, size_t i)
    {
        std::string text = "client " + std::to_string(i) + " (case " + c.Describe() + "): " + m_fleet[i]->Describe();
        const int index = ServerIndexOf(*m_fleet[i]);
        if (index < 0)
            return text + "; the server holds no connection of it";
        return text + "; the server holds it as connection " + std::to_string(index) + " in state " +
               std::to_string(Server().GetConnectionState(index));
    }

    // Pumps the fleet and ticks the server until `ready(i)` holds for every
    // case of the round, or the deadline has passed. On failure, says what
    // was awaited and, for each case still not ready, what both ends hold.
    template <class Ready>
    bool Drive(const std::vector<Case>& cases, const char* what, Ready ready)
    {
        auto done = [&] {
            for (size_t i = 0; i < cases.size(); ++i)
                if (!ready(i))
                    return false;
            return true;
        };
        if (DriveFleet(m_fixture, m_fleet, done))
            return true;
        std::string held;
        size_t count = 0;
        for (size_t i = 0; i < cases.size(); ++i)
            if (!ready(i)) {
                ++count;
                held += "\n  " + Describe(cases[i], i);
            }
        ADD_FAILURE() << "still waiting, after " << ServerFixture::WAIT_TIMEOUT.count() << " ms, for " << what
                      << ": " << count << " of " << cases.size() << " clients not there yet" << held;
        return false;
    }

    // One round: every case on a client of its own.
    void RunRound(const std::vector<Case>& cases, int& serial)
    {
        // The clients are kept from round to round: starting and stopping a
        // RakNet peer takes RakNet tens of milliseconds.
        while (m_fleet.size() < cases.size()) {
            m_fleet.push_back(std::make_unique<CFleetClient>(LoopbackAddress(int(m_fleet.size()))));
            ASSERT_TRUE(m_fleet.back()->Started());
        }
        std::vector<std::unique_ptr<CFleetClient>>& fleet = m_fleet;
        // A client is reusable once both ends have let go of its previous
        // connection: while the server still holds it, RakNet refuses the new
        // one as already connected.
        ASSERT_TRUE(Drive(cases, "every client to be reusable and released by the server",
                          [&](size_t i) { return fleet[i]->Reusable() && ServerIndexOf(*fleet[i]) < 0; }));
        for (size_t i = 0; i < cases.size(); ++i)
            ASSERT_TRUE(fleet[i]->Connect(m_fixture.Port())) << Describe(cases[i], i);
        ASSERT_TRUE(Drive(cases, "a verdict on every connection attempt",
                          [&](size_t i) { return fleet[i]->GetState() != CFleetClient::State::Connecting; }));
        std::vector<int> index(cases.size(), -1);
        for (size_t i = 0; i < cases.size(); ++i)
            ASSERT_EQ(fleet[i]->GetState(), CFleetClient::State::Connected) << Describe(cases[i], i);
        // The server has taken each connection (its 146 is dispatched).
        ASSERT_TRUE(Drive(cases, "the server to take every connection", [&](size_t i) {
            if (index[i] < 0)
                index[i] = ServerIndexOf(*fleet[i]);
            return index[i] >= 0 && Server().GetConnectionState(index[i]) == CONNECTION_CONNECTED;
        }));

        std::vector<int> serials(cases.size());
        for (size_t i = 0; i < cases.size(); ++i) {
            serials[i] = ++serial;
            if (cases[i].joined)
                fleet[i]->Send(MSG_JOIN_REQUEST, JoinBytes("J" + std::to_string(serials[i])));
        }
        ASSERT_TRUE(Drive(cases, "the joining clients to have joined", [&](size_t i) {
            return !cases[i].joined || Server().GetConnectionState(index[i]) == CONNECTION_JOINED;
        }));

        // The hostile messages, then what settles each.
        for (size_t i = 0; i < cases.size(); ++i) {
            fleet[i]->Send(cases[i].id, Payload(cases[i], serials[i]));
            if (cases[i].joined)
                fleet[i]->Close();
            else
                fleet[i]->Send(MSG_JOIN_REQUEST, JoinBytes("S" + std::to_string(serials[i])));
        }
        std::vector<bool> answered(cases.size(), false);
        // Settled: the server let the connection go, or (not joined) it
        // answered the join request that followed the hostile message.
        if (!Drive(cases, "every hostile message to be settled", [&](size_t i) {
                if (!cases[i].joined && !answered[i])
                    answered[i] = fleet[i]->Take(MSG_SERVER_INFO);
                return Server().GetConnectionState(index[i]) == CONNECTION_NONE || (answered[i] && !cases[i].joined);
            }))
            return;

        // Whoever is still there leaves properly, so the next round has its
        // slots.
        for (size_t i = 0; i < cases.size(); ++i)
            if (Server().GetConnectionState(index[i]) != CONNECTION_NONE)
                fleet[i]->Close();
        ASSERT_TRUE(Drive(cases, "the server to let every connection of the round go",
                          [&](size_t i) { return Server().GetConnectionState(index[i]) == CONNECTION_NONE; }));
        for (size_t i = 0; i < cases.size(); ++i)
            fleet[i]->Drop();
    }

    ServerFixture m_fixture;
    std::vector<std::unique_ptr<CFleetClient>> m_fleet;
};

TEST_F(HostileMessages, EveryIdentifierAndPayloadLeavesTheServerAndABystanderUnaffected)
{
    ASSERT_TRUE(m_fixture.Started());
    TestClient* bystander = JoinPlayer(m_fixture, "Bystander");
    ASSERT_NE(bystander, nullptr);
    const int bystanderSlot = bystander->Index();

    std::vector<Case> cases;
    for (int id = 0; id <= LAST_ID; ++id)
        for (Variant v : {Variant::Empty, Variant::Truncated, Variant::OverLong})
            for (bool joined : {true, false})
                cases.push_back({id, v, joined});

    int serial = 0;
    for (size_t start = 0; start < cases.size(); start += CLIENTS_PER_ROUND) {
        const std::vector<Case> round(cases.begin() + long(start),
                                      cases.begin() + long(std::min(cases.size(), start + CLIENTS_PER_ROUND)));
        RunRound(round, serial);
        ASSERT_FALSE(HasFatalFailure()) << "round from " << round.front().Describe();
        ASSERT_EQ(Server().GetConnectionState(bystanderSlot), CONNECTION_JOINED)
            << "after the round from " << round.front().Describe();
    }

    // Only the bystander is left, and it still hears of a newcomer.
    EXPECT_EQ(Server().GetPlayerPool()->GetCount(), 1);
    EXPECT_TRUE(bystander->IsConnected());
    bystander->Drain();
    ASSERT_NE(JoinPlayer(m_fixture, "Latecomer"), nullptr);
    bool heard = false;
    for (int attempt = 0; attempt < 3 && !heard; ++attempt) {
        auto joined = m_fixture.WaitFor(*bystander, MSG_PLAYER_JOINED);
        ASSERT_TRUE(joined.has_value());
        PlayerJoinedMsg message;
        heard = Decode(joined->payload, message) && message.name == "Latecomer";
    }
    EXPECT_TRUE(heard);
}

}  // namespace
