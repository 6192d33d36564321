// Streaming on an in-process server with real clients: two spawned players
// come into each other's view at the right distance and leave it again, and
// the plugin functions of streaming (explosions, sounds, world keys, the
// streamed-in query) reach the clients they should.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "core/server.h"
#include "entities/sector_grid.h"
#include "players/player_pool.h"
#include "shared/message_ids.h"
#include "streaming/streamer.h"
#include "support/server_fixture.h"
#include "support/server_messages.h"
#include "support/spawn_client.h"
#include "support/stream_messages.h"
#include "support/sync_messages.h"

#include "funcs_support.h"
#include "two_players_fixture.h"

namespace {

using namespace funcs_test;

// A joined player that selects a class and spawns, then is placed by the
// server (without telling the client).
CPlayer* Spawned(ServerFixture& fixture, TestClient& client, float x, float y)
{
    if (!SelectClassAndSpawn(fixture, client))
        return nullptr;
    CPlayer* player = fixture.Server().GetPlayerPool()->Get(fixture.IndexOf(client));
    if (player)
        SetEntityPosition(*player, Vector3(x, y, 10.0f));
    return player;
}

// Enough passes, a second apart, for every player's streaming update.
void RunStreamingCycles(ServerFixture& fixture)
{
    fixture.TickFor(8, 1000);
}

// Waits for a message whose sending needs streaming cycles to come round
// (so the clock moves on while waiting).
std::optional<ReceivedMessage> WaitWhileStreaming(ServerFixture& fixture, TestClient& client, int id)
{
    if (!fixture.TickUntil([&] { return client.Count(id) > 0; }, ServerFixture::WAIT_TIMEOUT, 100))
        return std::nullopt;
    return client.Take(id);
}

class StreamingServer : public TwoPlayersServer {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(JoinAndPlace(Spawned, 330.0f));
        // They spawned at one spot: whatever that streamed in goes first.
        RunStreamingCycles(m_fixture);
        m_a->Drain();
        m_b->Drain();
    }
};

TEST_F(StreamingServer, TwoSpawnedPlayersStreamEachOtherInWithin320AndOutBeyond340)
{
    PluginFuncs* f = Funcs();
    RunStreamingCycles(m_fixture);
    EXPECT_EQ(m_a->Count(MSG_PLAYER_STREAM_IN), 0);
    EXPECT_EQ(f->IsPlayerStreamedForPlayer(m_pb->GetId(), m_pa->GetId()), 0);
    EXPECT_EQ(f->GetLastFunctionError(), Ok);

    SetEntityPosition(*m_pb, Vector3(319.0f, 0.0f, 10.0f));
    const auto aSeesB = DecodeOrFail<PlayerStreamInMsg>(WaitWhileStreaming(m_fixture, *m_a, MSG_PLAYER_STREAM_IN));
    EXPECT_EQ(aSeesB.key, m_pb->GetKey());
    EXPECT_EQ(aSeesB.position, Vector3(319.0f, 0.0f, 10.0f));
    const auto bSeesA = DecodeOrFail<PlayerStreamInMsg>(WaitWhileStreaming(m_fixture, *m_b, MSG_PLAYER_STREAM_IN));
    EXPECT_EQ(bSeesA.key, m_pa->GetKey());
    EXPECT_EQ(f->IsPlayerStreamedForPlayer(m_pb->GetId(), m_pa->GetId()), 1);
    EXPECT_EQ(f->IsPlayerStreamedForPlayer(m_pa->GetId(), m_pb->GetId()), 1);

    // Drifting out to 335 keeps both in view.
    SetEntityPosition(*m_pb, Vector3(335.0f, 0.0f, 10.0f));
    RunStreamingCycles(m_fixture);
    EXPECT_EQ(m_a->Count(MSG_PLAYER_STREAM_OUT), 0);
    EXPECT_EQ(m_a->Count(MSG_PLAYER_STREAM_IN), 0);

    SetEntityPosition(*m_pb, Vector3(341.0f, 0.0f, 10.0f));
    const auto gone = DecodeOrFail<PlayerStreamOutMsg>(WaitWhileStreaming(m_fixture, *m_a, MSG_PLAYER_STREAM_OUT));
    EXPECT_EQ(gone.key, m_pb->GetKey());
    DecodeOrFail<PlayerStreamOutMsg>(WaitWhileStreaming(m_fixture, *m_b, MSG_PLAYER_STREAM_OUT));
    EXPECT_EQ(f->IsPlayerStreamedForPlayer(m_pb->GetId(), m_pa->GetId()), 0);

    // Out of view, B is on A's far-player list, in tenths.
    m_a->Drain();
    const auto far = DecodeOrFail<FarPlayersMsg>(WaitWhileStreaming(m_fixture, *m_a, MSG_FAR_PLAYERS));
    ASSERT_EQ(far.players.size(), 1u);
    EXPECT_EQ(far.players[0].slot, m_pb->GetId());
    EXPECT_EQ(far.players[0].x, 3410);
    EXPECT_EQ(far.players[0].z, 100);

    EXPECT_EQ(f->IsPlayerStreamedForPlayer(99, m_pa->GetId()), 0);
    EXPECT_EQ(f->GetLastFunctionError(), NotFound);
    EXPECT_EQ(f->IsPlayerStreamedForPlayer(m_pa->GetId(), -1), 0);
    EXPECT_EQ(f->GetLastFunctionError(), NotFound);
}

// B walks by its own on-foot reports: A streams it in within 320, hears its
// relays while it is in view, and neither once it has left beyond 340.
TEST_F(StreamingServer, APlayerWalkingByItsReportsComesIntoViewAndIsRelayedOnlyThen)
{
    auto walkTo = [&](float x) {
        OnFootRecord record;
        record.vecPosition = Vector3(x, 0.0f, 10.0f);
        record.byHealth = 100;
        m_b->Send(MSG_ONFOOT_SYNC, EncodeOnFootSync(0, record));
        EXPECT_TRUE(m_fixture.TickUntil([&] { return m_pb->m_vecPosition.x == x; })) << "walking to " << x;
    };
    for (float x : {400.0f, 360.0f, 330.0f}) {
        walkTo(x);
        RunStreamingCycles(m_fixture);
    }
    EXPECT_EQ(m_a->Count(MSG_PLAYER_STREAM_IN), 0);
    EXPECT_EQ(m_a->Count(MSG_ONFOOT_SYNC_RELAY), 0);

    walkTo(319.0f);
    const auto in = DecodeOrFail<PlayerStreamInMsg>(WaitWhileStreaming(m_fixture, *m_a, MSG_PLAYER_STREAM_IN));
    EXPECT_EQ(in.key, m_pb->GetKey());
    EXPECT_EQ(in.position, Vector3(319.0f, 0.0f, 10.0f));
    m_a->Drain();
    walkTo(318.0f);
    const auto relay = WaitWhileStreaming(m_fixture, *m_a, MSG_ONFOOT_SYNC_RELAY);
    ASSERT_TRUE(relay.has_value());
    OnFootRelayMsg decoded;
    ASSERT_TRUE(Decode(relay->payload, decoded));
    EXPECT_EQ(decoded.slot, m_pb->GetId());
    EXPECT_EQ(decoded.onFoot.vecPosition, Vector3(318.0f, 0.0f, 10.0f));

    walkTo(345.0f);
    DecodeOrFail<PlayerStreamOutMsg>(WaitWhileStreaming(m_fixture, *m_a, MSG_PLAYER_STREAM_OUT));
    m_a->Drain();
    walkTo(346.0f);
    RunStreamingCycles(m_fixture);
    EXPECT_EQ(m_a->Count(MSG_ONFOOT_SYNC_RELAY), 0);
}

TEST_F(StreamingServer, ExplosionsAndSoundsReachThePlayersAroundThemOrEveryoneForANaN)
{
    PluginFuncs* f = Funcs();
    SetEntityPosition(*m_pb, Vector3(1500.0f, 1500.0f, 10.0f));
    EXPECT_EQ(f->CreateExplosion(1, 12, 0, 0, 0, -1, 0), OutOfRange);
    EXPECT_EQ(f->CreateExplosion(1, -1, 0, 0, 0, -1, 0), OutOfRange);
    EXPECT_EQ(f->CreateExplosion(1, 11, 0, 0, 0, 77, 0), NotFound);
    EXPECT_EQ(f->CreateExplosion(1, 11, 5.0f, 0, 0, m_pb->GetId(), 1), Ok);
    const auto boom = DecodeOrFail<ExplosionMsg>(m_fixture.WaitFor(*m_a, MSG_EXPLOSION));
    EXPECT_EQ(boom.type, 11);
    EXPECT_EQ(boom.creatorKey, m_pb->GetKey());
    EXPECT_EQ(boom.flag, 1);
    EXPECT_EQ(boom.position, Vector3(5.0f, 0.0f, 0.0f));

    EXPECT_EQ(f->PlaySound(1, 9942, 0, 0, 0), OutOfRange);
    EXPECT_EQ(f->PlaySound(1, 100000, 0, 0, 0), OutOfRange);
    EXPECT_EQ(f->PlaySound(1, 70000, 0, 0, 0), Ok);
    EXPECT_EQ(DecodeOrFail<SoundMsg>(m_fixture.WaitFor(*m_a, MSG_SOUND)).sound, 4464);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(f->PlaySound(1, 50000, nan, 0, 0), Ok);
    const auto far = DecodeOrFail<SoundMsg>(m_fixture.WaitFor(*m_b, MSG_SOUND));
    EXPECT_EQ(far.sound, 50000);
    EXPECT_TRUE(std::isnan(far.position.x));
    m_fixture.TickFor(20);
    EXPECT_EQ(m_b->Count(MSG_EXPLOSION), 0);
    EXPECT_EQ(m_b->Count(MSG_SOUND), 0);
}

TEST_F(StreamingServer, WorldKeysReachEveryPlayerOnceAndNewcomersAtJoin)
{
    PluginFuncs* f = Funcs();
    EXPECT_EQ(f->AddWorldKey(0x10001, 2, 3, -1), Ok);  // cut to 16 bits: 1, 2, 3, 0xFFFF
    EXPECT_EQ(f->AddWorldKey(1, 2, 3, 0xFFFF), Ok);     // the same key
    const auto added = DecodeOrFail<WorldKeyListMsg>(m_fixture.WaitFor(*m_b, MSG_WORLD_KEY_LIST));
    EXPECT_EQ(added.mode, 0);
    EXPECT_EQ(added.keys, (std::vector<uint64_t>{0xFFFF000300020001ull}));
    DecodeOrFail<WorldKeyListMsg>(m_fixture.WaitFor(*m_a, MSG_WORLD_KEY_LIST));
    m_fixture.TickFor(20);
    EXPECT_EQ(m_b->Count(MSG_WORLD_KEY_LIST), 0);

    TestClient* c = JoinPlayer(m_fixture, "Carol");
    ASSERT_NE(c, nullptr);
    const auto atJoin = DecodeOrFail<WorldKeyListMsg>(m_fixture.WaitFor(*c, MSG_WORLD_KEY_LIST));
    EXPECT_EQ(atJoin.mode, 0);
    EXPECT_EQ(atJoin.keys, added.keys);

    EXPECT_EQ(f->ClearWorldKeys(), Ok);
    const auto cleared = DecodeOrFail<WorldKeyListMsg>(m_fixture.WaitFor(*m_a, MSG_WORLD_KEY_LIST));
    EXPECT_EQ(cleared.mode, 1);
    EXPECT_EQ(cleared.keys, added.keys);
    EXPECT_EQ(f->RemoveWorldKey(1, 2, 3, 0xFFFF), Ok);  // gone already: nothing sent
    m_fixture.TickFor(20);
    EXPECT_EQ(m_a->Count(MSG_WORLD_KEY_LIST), 0);
}

}  // namespace
