// Checkpoints and spheres on a real streamer with real players: who sees
// them, what each change sends, and what becomes of a checkpoint whose
// owner leaves.
#include <gtest/gtest.h>

#include <vector>

#include "players/player.h"
#include "shared/message_ids.h"
#include "support/world_fixture.h"
#include "support/world_messages.h"
#include "world/world_tables.h"

namespace {

// Adds one shortcut to the shared world fixture, so the tests name only what they vary: owner,
// position and world.
class CheckpointsTest : public WorldFixture {
protected:
    // Owner -1 means everyone. The fixed values are four different numbers, so a message that
    // swaps two colour fields is noticed, and the flag passed as true is read back as sphere 1.
    int Create(int owner, const Vector3& position, uint16_t world = 1)
    {
        return m_checkpoints->Create(owner, world, true, position, CheckpointColour{1, 2, 3, 4}, 5.0f);
    }
};

// Two players stand on the same spot, so distance can't explain why only one of them gets the
// owned checkpoint.
TEST_F(CheckpointsTest, AnOwnedCheckpointIsStreamedToItsOwnerOnly)
{
    AddPlayer(3, 1, Vector3(0, 0, 0));
    AddPlayer(4, 1, Vector3(0, 0, 0));
    // Drops the messages from the players' arrival; what is counted below comes from the two
    // checkpoints alone.
    m_sink.Clear();
    const int owned = Create(3, Vector3(0, 0, 0));
    const int everyone = Create(-1, Vector3(10, 0, 0));
    EXPECT_TRUE(m_checkpoints->IsStreamedFor(owned, 3));
    EXPECT_FALSE(m_checkpoints->IsStreamedFor(owned, 4)) << "even standing inside it";
    EXPECT_TRUE(m_checkpoints->IsStreamedFor(everyone, 3));
    EXPECT_TRUE(m_checkpoints->IsStreamedFor(everyone, 4));
    // And later updates of player 4 do not bring it in either.
    MovePlayer(*m_players.pool->Get(4), Vector3(1, 0, 0));
    // Moving makes the streamer look at player 4 again, a second path on which the owner has to be
    // respected.
    EXPECT_FALSE(m_checkpoints->IsStreamedFor(owned, 4));

    const auto created = m_sink.Decoded<CheckpointCreateMsg>(MSG_CHECKPOINT_CREATE);
    // One message for the owned checkpoint and two for the shared one, which goes to both players.
    // The fatal check also guards the indexing below.
    ASSERT_EQ(created.size(), 3u);
    // Creation streams at once, so the first message belongs to the checkpoint made first.
    EXPECT_EQ(created[0].id, owned);
    EXPECT_EQ(created[0].sphere, 1);
    EXPECT_EQ(created[0].blue, 3);
    EXPECT_EQ(created[0].alpha, 4);
    EXPECT_EQ(created[0].radius, 5.0f);
}

// The receiver can tell a new radius from a new position only by the payload's length, so these
// sizes are part of the protocol.
TEST_F(CheckpointsTest, PositionAndRadiusShareOneIdentifierInTwoLengths)
{
    AddPlayer(0, 1, Vector3(0, 0, 0));
    CCheckpoint& checkpoint = *m_checkpoints->Get(Create(-1, Vector3(0, 0, 0)));
    m_sink.Clear();
    checkpoint.SetRadius(7.5f);
    checkpoint.SetPosition(Vector3(1, 2, 3));
    const auto updates = m_sink.WithId(MSG_CHECKPOINT_UPDATE);
    ASSERT_EQ(updates.size(), 2u);
    // Six bytes are one float of 4 and 2 more; fourteen are the three floats of a position, 12,
    // and the same 2.
    EXPECT_EQ(updates[0].payload.size(), 6u);
    EXPECT_EQ(updates[1].payload.size(), 14u);
    const auto decoded = m_sink.Decoded<CheckpointUpdateMsg>(MSG_CHECKPOINT_UPDATE);
    EXPECT_EQ(decoded[0].radius, 7.5f);
    EXPECT_EQ(decoded[1].position, Vector3(1, 2, 3));

    m_sink.Clear();
    checkpoint.SetColour(CheckpointColour{1, 2, 3, 4});
    checkpoint.SetColour(CheckpointColour{1, 2, 3, 4});  // the same colour: sent again
    EXPECT_EQ(m_sink.WithId(MSG_CHECKPOINT_COLOUR).size(), 2u);
    checkpoint.SetWorld(1);  // the same world: nothing
    // Counts messages of every kind: still the two colour updates, so setting the same world sent
    // nothing at all.
    EXPECT_EQ(m_sink.sent.size(), 2u);
}

// The player pool reaches the checkpoints through the world tables, so the test connects those by
// hand before it deletes the owner.
TEST_F(CheckpointsTest, ACheckpointWhoseOwnerLeavesIsDeletedWithItsNotice)
{
    AddPlayer(3, 1, Vector3(0, 0, 0));
    const int owned = Create(3, Vector3(0, 0, 0));
    const int other = Create(-1, Vector3(0, 0, 0));
    CWorldTables tables(m_sink);
    tables.SetCheckpoints(m_checkpoints.get());
    m_players.pool->SetWorldTables(&tables);
    // Forgets the notices recorded while the checkpoints were made, so that exactly one event is
    // expected below.
    g_worldRecorder.events.clear();
    ASSERT_TRUE(m_players.pool->Delete(3, 0));
    // The tables are local to this test, whereas the pool belongs to the fixture and outlives
    // them; it must not keep a pointer to them.
    m_players.pool->SetWorldTables(nullptr);
    EXPECT_EQ(m_checkpoints->Get(owned), nullptr);
    EXPECT_NE(m_checkpoints->Get(other), nullptr);
    // Comparing the whole list proves that the notice comes once, and that the shared checkpoint
    // causes none.
    EXPECT_EQ(g_worldRecorder.Named("EntityCreatedOrDeleted"),
              (std::vector<WorldEvent>{{"EntityCreatedOrDeleted", 8, owned, 1}}));
    // The next player in slot 3 sees no trace of it.
    AddPlayer(3, 1, Vector3(0, 0, 0));
    // Asks about a checkpoint that is gone, for a slot that has been used again: what was streamed
    // to the earlier player must not pass to the new one.
    EXPECT_FALSE(m_checkpoints->IsStreamedFor(owned, 3));
    EXPECT_TRUE(m_checkpoints->IsStreamedFor(other, 3));
}

// Clearing the sink first lets the test demand exactly one message from the deletion, with the
// plugin notice as the last event recorded.
TEST_F(CheckpointsTest, DeletionStreamsOutThenTellsThePlugins)
{
    AddPlayer(0, 1, Vector3(0, 0, 0));
    const int id = Create(-1, Vector3(0, 0, 0));
    m_sink.Clear();
    ASSERT_TRUE(m_checkpoints->Delete(id));
    EXPECT_EQ(m_sink.Ids(), (std::vector<int>{MSG_CHECKPOINT_DESTROY}));
    EXPECT_EQ(g_worldRecorder.events.back(), (WorldEvent{"EntityCreatedOrDeleted", 8, id, 1}));
}

}  // namespace
