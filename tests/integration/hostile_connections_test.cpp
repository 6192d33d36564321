// A crowd at the door: 200 clients connect at once to a server for 100
// players. Every one of them gets an answer: the first 100 are taken and join,
// the rest are refused by the networking library with
// ID_NO_FREE_INCOMING_CONNECTIONS; and the server goes on serving the ones it
// took.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "MessageIdentifiers.h"
#include "core/server.h"
#include "hostile_fleet.h"
#include "players/player_pool.h"
#include "shared/message_ids.h"
#include "support/server_messages.h"
#include "support/server_fixture.h"

namespace {

constexpr int CROWD = 200;
constexpr int MAX_PLAYERS_SETTING = 100;
constexpr int MAX_PASSES = 6000;

template <class Predicate>
bool Drive(ServerFixture& fixture, std::vector<std::unique_ptr<CFleetClient>>& crowd, Predicate done)
{
    for (int pass = 0; pass < MAX_PASSES; ++pass) {
        for (auto& client : crowd)
            client->Pump();
        if (done())
            return true;
        fixture.Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

TEST(HostileConnections, TwoHundredAtOnceAreAllAnsweredAndTheFirstHundredJoin)
{
    ServerOptions options;
    options.configLines = {"maxplayers 100"};
    ServerFixture fixture(options);
    ASSERT_TRUE(fixture.Started());

    std::vector<std::unique_ptr<CFleetClient>> crowd;
    for (int i = 0; i < CROWD; ++i) {
        crowd.push_back(std::make_unique<CFleetClient>(LoopbackAddress(i)));
        ASSERT_TRUE(crowd.back()->Started()) << "client " << i;
    }
    for (auto& client : crowd)
        ASSERT_TRUE(client->Connect(fixture.Port()));

    ASSERT_TRUE(Drive(fixture, crowd, [&] {
        for (auto& c : crowd)
            if (c->GetState() == CFleetClient::State::Connecting)
                return false;
        return true;
    })) << "some clients were never answered";

    std::vector<CFleetClient*> taken;
    int refused = 0;
    for (auto& c : crowd) {
        if (c->GetState() == CFleetClient::State::Connected)
            taken.push_back(c.get());
        else if (c->GetState() == CFleetClient::State::Refused && c->RefusalId() == ID_NO_FREE_INCOMING_CONNECTIONS)
            ++refused;
        else
            ADD_FAILURE() << "unexpected answer: state " << int(c->GetState()) << ", id " << c->RefusalId();
    }
    EXPECT_EQ(int(taken.size()), MAX_PLAYERS_SETTING);
    EXPECT_EQ(refused, CROWD - MAX_PLAYERS_SETTING);

    // Every connection taken joins.
    for (size_t i = 0; i < taken.size(); ++i) {
        JoinRequest request;
        request.name = "Crowd" + std::to_string(i);
        taken[i]->Send(MSG_JOIN_REQUEST, EncodeJoinRequest(request).Bytes());
    }
    std::vector<bool> joined(taken.size(), false);
    EXPECT_TRUE(Drive(fixture, crowd, [&] {
        bool all = true;
        for (size_t i = 0; i < taken.size(); ++i) {
            if (!joined[i])
                joined[i] = taken[i]->Take(MSG_SERVER_INFO);
            all = all && joined[i];
        }
        return all;
    }));
    EXPECT_EQ(fixture.Server().GetPlayerPool()->GetCount(), int(taken.size()));

    // And the server still serves them: one leaves and another hears of it.
    ASSERT_GE(taken.size(), 2u);
    taken[0]->Close();
    EXPECT_TRUE(Drive(fixture, crowd, [&] { return taken[1]->Take(MSG_PLAYER_LEFT); }));
    EXPECT_EQ(fixture.Server().GetPlayerPool()->GetCount(), int(taken.size()) - 1);
    StopFleet(crowd);
}

}  // namespace
