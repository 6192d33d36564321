// A crowd at the door: 200 clients connect at once to a server for 100
// players. Every one of them gets an answer: the first 100 are taken and join,
// the rest are refused by the networking library with
// ID_NO_FREE_INCOMING_CONNECTIONS; and the server goes on serving the ones it
// took.
#include <gtest/gtest.h>

#include <memory>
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

// The clients (by number, with their state) for which `pending` holds.
template <class Pending>
std::string Which(std::vector<std::unique_ptr<CFleetClient>>& crowd, Pending pending)
{
    std::string text;
    for (size_t i = 0; i < crowd.size(); ++i)
        if (pending(*crowd[i]))
            text += "\n  client " + std::to_string(i) + ": " + crowd[i]->Describe();
    return text;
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

    auto unanswered = [](const CFleetClient& c) { return c.GetState() == CFleetClient::State::Connecting; };
    ASSERT_TRUE(DriveFleet(fixture, crowd, [&] {
        for (auto& c : crowd)
            if (unanswered(*c))
                return false;
        return true;
    })) << "some clients were never answered:" << Which(crowd, unanswered);

    std::vector<CFleetClient*> taken;
    int refused = 0;
    for (auto& c : crowd) {
        if (c->GetState() == CFleetClient::State::Connected)
            taken.push_back(c.get());
        else if (c->GetState() == CFleetClient::State::Refused && c->RefusalId() == ID_NO_FREE_INCOMING_CONNECTIONS)
            ++refused;
        else
            ADD_FAILURE() << "unexpected answer: " << c->Describe();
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
    EXPECT_TRUE(DriveFleet(fixture, crowd, [&] {
        bool all = true;
        for (size_t i = 0; i < taken.size(); ++i) {
            if (!joined[i])
                joined[i] = taken[i]->Take(MSG_SERVER_INFO);
            all = all && joined[i];
        }
        return all;
    })) << "not every client taken heard that it joined";
    EXPECT_EQ(fixture.Server().GetPlayerPool()->GetCount(), int(taken.size()));

    // And the server still serves them: one leaves and another hears of it.
    ASSERT_GE(taken.size(), 2u);
    taken[0]->Close();
    EXPECT_TRUE(DriveFleet(fixture, crowd, [&] { return taken[1]->Take(MSG_PLAYER_LEFT); }))
        << "the second client never heard of the first one leaving: " << taken[1]->Describe();
    EXPECT_EQ(fixture.Server().GetPlayerPool()->GetCount(), int(taken.size()) - 1);
    StopFleet(crowd);
}

}  // namespace
