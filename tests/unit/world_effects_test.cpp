// Explosions and sounds: who receives them, and with which position.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "plugins/plugin_manager.h"
#include "shared/message_ids.h"
#include "streaming/world_effects.h"
#include "support/stream_messages.h"
#include "support/stream_world.h"

namespace {

// Places players at chosen positions and worlds, triggers an explosion or a sound, and reads from
// the recording sink who got a message and what it said. Each test gets its own StreamWorld and a
// reset plugin manager. The sink is cleared after the setup, so only messages of the call under
// test count. Recipients keeps the sending order, so comparing its result with a list checks the
// order as well as the membership.
class WorldEffectsTest : public ::testing::Test {
protected:
    void SetUp() override { PluginManager().Reset(); }
    void TearDown() override
    {
        // As a member, the world would otherwise be destroyed only after TearDown, and so after
        // the plugin manager's reset.
        m_world.reset();
        PluginManager().Reset();
    }
    // The recipients of every message with the id, in order.
    std::vector<int> Recipients(int id) const
    {
        std::vector<int> slots;
        for (const SentMessage& m : m_world->sink.WithId(id))
            slots.push_back(m.playerId);
        return slots;
    }

    std::unique_ptr<StreamWorld> m_world = std::make_unique<StreamWorld>();
};

TEST_F(WorldEffectsTest, AnExplosionReachesThePlayersInTheCellsAroundItWhoSeeItsWorld)
{
    m_world->AddPlayer(0, 100.0f, 0.0f);
    m_world->AddPlayer(1, 100.0f, 0.0f).m_usWorld = 2;  // another world...
    CPlayer& secondary = m_world->AddPlayer(2, 100.0f, 0.0f);
    secondary.m_usWorld = 3;
    secondary.m_usSecondaryWorld = 1;                   // ...or one seen as second world
    m_world->AddPlayer(3, 155.0f, 0.0f, false);         // 155 away, but in a cell the square overlaps
    m_world->AddPlayer(4, 300.0f, 0.0f);                // cells away
    CPlayer& creator = m_world->AddPlayer(5, 0.0f, -100.0f);
    m_world->sink.Clear();

    Explosion explosion;
    explosion.byType = 7;
    explosion.vecPosition = Vector3(0.0f, 0.0f, 5.0f);
    explosion.uCreatorKey = creator.GetKey();
    explosion.byFlag = 3;
    CreateExplosion(*m_world->streamer, 1, explosion);
    // Player 1 is left out for its world and player 4 for its distance. The creator, player 5,
    // gets the message like the others.
    EXPECT_EQ(Recipients(MSG_EXPLOSION), (std::vector<int>{5, 3, 2, 0}));  // the cell's newest first
    const auto messages = m_world->sink.Decoded<ExplosionMsg>(MSG_EXPLOSION);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].type, 7);
    EXPECT_EQ(messages[0].position, Vector3(0.0f, 0.0f, 5.0f));
    EXPECT_EQ(messages[0].creatorKey, creator.GetKey());
    EXPECT_EQ(messages[0].flag, 3);
    // Vehicle 0 marks a position that is not relative to a vehicle.
    EXPECT_EQ(messages[0].vehicle, 0);

    // World 0 is seen from every world.
    m_world->sink.Clear();
    CreateExplosion(*m_world->streamer, 0, explosion);
    // Player 1 now joins the four from before, while player 4 is still too far away.
    EXPECT_EQ(Recipients(MSG_EXPLOSION).size(), 5u);
}

TEST_F(WorldEffectsTest, AVehicleExplosionIsRelativeOnlyForThoseWhoHaveTheVehicle)
{
    CPlayer& near = m_world->AddPlayer(0, 10.0f, 0.0f);
    m_world->AddPlayer(1, 20.0f, 0.0f);
    CEntity& vehicle = m_world->vehicles.Place(9, Vector3(0.0f, 0.0f, 10.0f));
    // Both players are near, but only player 0 is given the vehicle, so the difference between the
    // two messages comes from that alone.
    ASSERT_TRUE(m_world->streamer->StreamIn(near, EntityKind::Vehicle, vehicle));
    m_world->sink.Clear();

    Explosion explosion;
    explosion.byType = 2;
    explosion.vecPosition = Vector3(1.0f, 2.0f, 13.0f);
    // Both forms of the position are passed in: the offset (1, 2, 3) and, inside explosion, the
    // same point in the world, (0, 0, 10) + (1, 2, 3) = (1, 2, 13).
    CreateVehicleExplosion(*m_world->streamer, 1, 9, Vector3(1.0f, 2.0f, 3.0f), explosion);
    const auto messages = m_world->sink.Decoded<ExplosionMsg>(MSG_EXPLOSION);
    ASSERT_EQ(Recipients(MSG_EXPLOSION), (std::vector<int>{1, 0}));
    // The recipients are 1 and then 0, so messages[0] is the one for the player without the
    // vehicle.
    EXPECT_EQ(messages[0].vehicle, 0);
    EXPECT_EQ(messages[0].position, Vector3(1.0f, 2.0f, 13.0f));
    // The test sets no creator, so this is the value an Explosion starts with.
    EXPECT_EQ(messages[0].creatorKey, NO_CREATOR_KEY);
    EXPECT_EQ(messages[1].vehicle, 9);
    EXPECT_EQ(messages[1].position, Vector3(1.0f, 2.0f, 3.0f));
}

TEST_F(WorldEffectsTest, ASoundWithoutAFinitePositionReachesEveryoneInTheWorld)
{
    m_world->AddPlayer(0, 0.0f, 0.0f);
    m_world->AddPlayer(1, 190.0f, 0.0f);    // within the 200 square
    m_world->AddPlayer(2, 1500.0f, 1500.0f);
    m_world->AddPlayer(3, 0.0f, 0.0f).m_usWorld = 4;
    m_world->sink.Clear();

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A finite position keeps player 2 out at 1500. One NaN or infinite coordinate on any axis
    // lets it in, but player 3 in world 4 gets nothing in any row.
    const struct {
        Vector3 position;
        std::vector<int> recipients;
    } cases[] = {
        {Vector3(0.0f, 0.0f, 0.0f), {0, 1}},  // cell by cell
        {Vector3(0.0f, 0.0f, nan), {0, 1, 2}},
        {Vector3(nan, 0.0f, 0.0f), {0, 1, 2}},
        {Vector3(0.0f, inf, 0.0f), {0, 1, 2}},
    };
    for (const auto& c : cases) {
        m_world->sink.Clear();
        PlaySound(*m_world->streamer, 1, 4464, c.position);
        EXPECT_EQ(Recipients(MSG_SOUND), c.recipients) << c.position.x << " " << c.position.y << " " << c.position.z;
    }
    // The loop clears the sink at the start of each row, so these are the messages of the last row
    // only.
    const auto sounds = m_world->sink.Decoded<SoundMsg>(MSG_SOUND);
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds[0].sound, 4464);
}

}  // namespace
