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
// Both sides of each end are bounded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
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
constexpr int MAX_PASSES = 4000;  // loop passes per wait, each ~1 ms of pause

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

    // Pumps the fleet and ticks the server until `done` holds.
    template <class Predicate>
    bool Drive(std::vector<std::unique_ptr<CFleetClient>>& fleet, Predicate done)
    {
        for (int pass = 0; pass < MAX_PASSES; ++pass) {
            for (auto& client : fleet)
                client->Pump();
            if (done())
                return true;
            m_fixture.Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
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
        ASSERT_TRUE(Drive(fleet, [&] {
            for (size_t i = 0; i < cases.size(); ++i)
                if (!fleet[i]->Reusable() || ServerIndexOf(*fleet[i]) >= 0)
                    return false;
            return true;
        }));
        for (size_t i = 0; i < cases.size(); ++i)
            ASSERT_TRUE(fleet[i]->Connect(m_fixture.Port()));
        ASSERT_TRUE(Drive(fleet, [&] {
            for (size_t i = 0; i < cases.size(); ++i)
                if (fleet[i]->GetState() == CFleetClient::State::Connecting)
                    return false;
            return true;
        }));
        std::vector<int> index(cases.size(), -1);
        for (size_t i = 0; i < cases.size(); ++i)
            ASSERT_EQ(fleet[i]->GetState(), CFleetClient::State::Connected)
                << cases[i].Describe() << ": refusal " << fleet[i]->RefusalId();
        // The server has taken each connection (its 146 is dispatched).
        ASSERT_TRUE(Drive(fleet, [&] {
            for (size_t i = 0; i < cases.size(); ++i) {
                if (index[i] < 0)
                    index[i] = ServerIndexOf(*fleet[i]);
                if (index[i] < 0 || Server().GetConnectionState(index[i]) != CONNECTION_CONNECTED)
                    return false;
            }
            return true;
        }));

        std::vector<int> serials(cases.size());
        for (size_t i = 0; i < cases.size(); ++i) {
            serials[i] = ++serial;
            if (cases[i].joined)
                fleet[i]->Send(MSG_JOIN_REQUEST, JoinBytes("J" + std::to_string(serials[i])));
        }
        ASSERT_TRUE(Drive(fleet, [&] {
            for (size_t i = 0; i < cases.size(); ++i)
                if (cases[i].joined && Server().GetConnectionState(index[i]) != CONNECTION_JOINED)
                    return false;
            return true;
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
        const bool settled = Drive(fleet, [&] {
            for (size_t i = 0; i < cases.size(); ++i) {
                if (!cases[i].joined && !answered[i])
                    answered[i] = fleet[i]->Take(MSG_SERVER_INFO);
                const bool gone = Server().GetConnectionState(index[i]) == CONNECTION_NONE;
                if (!gone && !(answered[i] && !cases[i].joined))
                    return false;
            }
            return true;
        });
        if (!settled) {
            for (size_t i = 0; i < cases.size(); ++i)
                if (Server().GetConnectionState(index[i]) != CONNECTION_NONE && !answered[i])
                    ADD_FAILURE() << cases[i].Describe() << ": never settled";
            return;
        }

        // Whoever is still there leaves properly, so the next round has its
        // slots.
        for (size_t i = 0; i < cases.size(); ++i)
            if (Server().GetConnectionState(index[i]) != CONNECTION_NONE)
                fleet[i]->Close();
        ASSERT_TRUE(Drive(fleet, [&] {
            for (int slot : index)
                if (Server().GetConnectionState(slot) != CONNECTION_NONE)
                    return false;
            return true;
        }));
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
