// Objects on a real streamer with real players: moves and rotations kept as
// start, target and times and worked out when read, what each operation
// sends, and what a player streaming a moving object in is told.
#include <gtest/gtest.h>

#include <vector>

#include "players/player.h"
#include "shared/message_ids.h"
#include "support/world_fixture.h"
#include "support/world_messages.h"

namespace {

// Runs objects against a fixture clock and a sink that records what is sent. A test starts a
// motion, moves the clock with Advance, then reads the object through an Update call, a Tick or
// GetPose, which is what brings the stored pose up to date. The sink is usually cleared just
// before the step under test, so that the recorded messages belong to that step alone. Expected
// values follow from the share of the duration that has passed.
void ExpectNear(const Vector3& v, const Vector3& expected)
{
    EXPECT_NEAR(v.x, expected.x, 1e-3f);
    EXPECT_NEAR(v.y, expected.y, 1e-3f);
    EXPECT_NEAR(v.z, expected.z, 1e-3f);
}

class ObjectsTest : public WorldFixture {
protected:
    // The object starts in world 1, the same world as the players these tests add, so a player
    // close enough is sent its messages.
    CObject& Create(const Vector3& position = Vector3())
    {
        const int id = m_objects->Create(uint16_t(1337), uint16_t(1), position, uint8_t(255));
        return *m_objects->Get(id);
    }
};

TEST_F(ObjectsTest, AMoveIsReadOnDemandAndAnArrivingViewerGetsWhatIsLeft)
{
    CObject& object = Create(Vector3(0, 0, 0));
    object.MoveTo(Vector3(10, 0, 0), 2000);
    Advance(500);
    ExpectNear(object.UpdatePosition(), Vector3(2.5f, 0, 0));

    m_sink.Clear();
    // The player joins 500 ms into the move, so the create message must carry the position of that
    // moment, 10 * 500 / 2000 = 2.5, and the remaining 1500 ms instead of the full duration.
    AddPlayer(0, 1, Vector3(50, 0, 0));
    const auto created = m_sink.Decoded<ObjectCreateMsg>(MSG_OBJECT_CREATE);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].id, object.GetId());
    EXPECT_EQ(created[0].model, 1337);
    ExpectNear(created[0].position, Vector3(2.5f, 0, 0));
    // The value is 1 here with a move running and no rotation.
    EXPECT_EQ(created[0].motionFlags, 1);
    EXPECT_EQ(created[0].moveLeft, 1500);
    EXPECT_EQ(created[0].moveTarget, Vector3(10, 0, 0));

    Advance(1500);
    ExpectNear(object.UpdatePosition(), Vector3(10, 0, 0));
    EXPECT_FALSE(object.IsMoving());
}

TEST_F(ObjectsTest, MovesWithoutDurationAreSetAtOnce)
{
    AddPlayer(0, 1, Vector3(0, 0, 0));
    CObject& object = Create(Vector3(1, 1, 1));
    // The second pass sets a position the object already has, and the message is still expected.
    for (int32_t duration : {0, -100}) {
        m_sink.Clear();
        object.MoveTo(Vector3(5, 6, 7), duration);
        EXPECT_EQ(m_sink.Ids(), (std::vector<int>{MSG_OBJECT_POSITION})) << duration;
        EXPECT_FALSE(object.IsMoving());
        EXPECT_EQ(object.UpdatePosition(), Vector3(5, 6, 7));
    }
    EXPECT_EQ(m_sink.Decoded<ObjectPositionMsg>(MSG_OBJECT_POSITION)[0].position, Vector3(5, 6, 7));
}

TEST_F(ObjectsTest, ALongMoveAnnouncesItsLow16BitsAndEndsAtItsFullLength)
{
    AddPlayer(0, 1, Vector3(0, 0, 0));
    CObject& object = Create(Vector3(0, 0, 0));
    m_sink.Clear();
    object.MoveTo(Vector3(0, 10, 3000), 70000);
    const auto moves = m_sink.Decoded<ObjectMoveToMsg>(MSG_OBJECT_MOVE_TO);
    ASSERT_EQ(moves.size(), 1u);
    // The duration field holds 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(moves[0].duration, 4464);
    EXPECT_EQ(moves[0].from, Vector3(0, 0, 0));
    EXPECT_EQ(moves[0].to, Vector3(0, 10, 3000));
    Advance(65536);
    // The comma operator runs UpdatePosition first and drops its result. A move ends when it is
    // read, so IsMoving on its own would not show whether the move is over at this time.
    EXPECT_TRUE((object.UpdatePosition(), object.IsMoving()));
    Advance(70000 - 65536);
    // The remaining 4464 ms complete the 70000, and the target is then returned exactly.
    EXPECT_EQ(object.UpdatePosition(), Vector3(0, 10, 3000));
    EXPECT_FALSE(object.IsMoving());
}

TEST_F(ObjectsTest, TargetsOutsideTheWorldBoxAreClampedBeforeTheyAreAnnounced)
{
    AddPlayer(0, 1, Vector3(0, 0, 0));
    CObject& object = Create(Vector3(0, 0, 0));
    m_sink.Clear();
    object.MoveTo(Vector3(9000, 0, 0), 1000);
    // x stops at 1550, the edge of the box, and viewers get the clamped target, so they and the
    // server move the object to the same place.
    EXPECT_EQ(m_sink.Decoded<ObjectMoveToMsg>(MSG_OBJECT_MOVE_TO)[0].to, Vector3(1550, 0, 0));
}

TEST_F(ObjectsTest, MoveByCallsDuringOneMoveAddUpOnItsTarget)
{
    CObject& object = Create(Vector3(0, 0, 0));
    object.MoveBy(Vector3(1, 0, 0), 1000);
    Advance(100);
    AddPlayer(0, 1, Vector3(0, 0, 0));
    m_sink.Clear();
    // The new target is the old target plus the offset, 1 + 1 = 2, not the current place plus the
    // offset, 0.1 + 1 = 1.1. The move itself starts from the current place, so the object does not
    // jump.
    object.MoveBy(Vector3(1, 0, 0), 1000);
    const auto moves = m_sink.Decoded<ObjectMoveToMsg>(MSG_OBJECT_MOVE_TO);
    ASSERT_EQ(moves.size(), 1u);
    ExpectNear(moves[0].from, Vector3(0.1f, 0, 0));
    EXPECT_EQ(moves[0].to, Vector3(2, 0, 0));
    EXPECT_EQ(moves[0].duration, 1000);
    // The second move has its own full 1000 ms from the moment of the call, so it is still running
    // at 999 and over at 1000.
    Advance(999);
    EXPECT_TRUE((object.UpdatePosition(), object.IsMoving()));
    Advance(1);
    EXPECT_EQ(object.UpdatePosition(), Vector3(2, 0, 0));
    // At rest, MoveBy starts from where the object stands.
    object.MoveBy(Vector3(0, 1, 0), 0);
    EXPECT_EQ(object.UpdatePosition(), Vector3(2, 1, 0));
}

TEST_F(ObjectsTest, RotationsSlerpOnDemandAndRotateByComposesOnTheLeft)
{
    AddPlayer(0, 1, Vector3(0, 0, 0));
    CObject& object = Create();
    const float half = 0.70710678f;
    // The order is x, y, z, w. A quarter turn has sin 45 = cos 45 = 0.7071 in z and w.
    const Quaternion quarterZ(0, 0, half, half);
    m_sink.Clear();
    object.RotateTo(quarterZ, 1000);
    const auto turns = m_sink.Decoded<ObjectRotateToMsg>(MSG_OBJECT_ROTATE_TO);
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0].duration, 1000);
    EXPECT_EQ(turns[0].from, Quaternion());
    EXPECT_EQ(turns[0].to, quarterZ);
    Advance(500);
    // Half of the 90 degrees is done, and the quaternion holds half of that 45: 22.5 degrees, or
    // pi / 8.
    const Quaternion mid = object.UpdateRotation();
    EXPECT_NEAR(mid.z, std::sin(3.14159265f / 8), 1e-5f);
    EXPECT_NEAR(mid.w, std::cos(3.14159265f / 8), 1e-5f);

    // A second quarter turn during the first adds up on its target.
    m_sink.Clear();
    // 90 + 90 = 180 degrees gives z = sin 90 = 1 and w = cos 90 = 0. Adding to the current 45
    // degrees instead would give 135 and z of about 0.92.
    object.RotateBy(quarterZ, 1000);
    const auto second = m_sink.Decoded<ObjectRotateToMsg>(MSG_OBJECT_ROTATE_TO);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NEAR(second[0].to.z, 1.0f, 1e-5f);  // half a turn about z
    EXPECT_NEAR(second[0].to.w, 0.0f, 1e-5f);
    // The identity leaves the target as it is, and is still announced.
    m_sink.Clear();
    object.RotateBy(Quaternion(), 1000);
    const auto same = m_sink.Decoded<ObjectRotateToMsg>(MSG_OBJECT_ROTATE_TO);
    ASSERT_EQ(same.size(), 1u);
    EXPECT_NEAR(same[0].to.z, 1.0f, 1e-5f);

    // Without a duration it is set at once.
    m_sink.Clear();
    object.RotateTo(Quaternion(1, 0, 0, 0), 0);
    EXPECT_EQ(m_sink.Ids(), (std::vector<int>{MSG_OBJECT_ROTATION}));
    EXPECT_EQ(object.UpdateRotation(), Quaternion(1, 0, 0, 0));
    EXPECT_FALSE(object.IsRotating());
}

TEST_F(ObjectsTest, TheTickRefreshesAMovingObjectEvery300MsAndFinishesRotations)
{
    CObject& object = Create(Vector3(0, 0, 0));
    object.MoveTo(Vector3(100, 0, 0), 1000);
    object.RotateTo(Quaternion(0, 0, 1, 0), 1000);
    Advance(200);
    // GetPosition returns the stored position without working it out, so it shows whether the tick
    // refreshed it. UpdatePosition here would hide the difference.
    m_objects->Tick(m_uNow);
    EXPECT_EQ(object.GetPosition(), Vector3(0, 0, 0)) << "not yet 300 ms";
    Advance(101);
    // 301 ms have passed since the start: 100 * 301 / 1000 = 30.1.
    m_objects->Tick(m_uNow);
    ExpectNear(object.GetPosition(), Vector3(30.1f, 0, 0));
    // 200 + 101 + 699 = 1000 ms, the end of both motions. The tick alone has to finish them, as
    // nothing else reads the object.
    Advance(699);
    m_objects->Tick(m_uNow);
    EXPECT_EQ(object.GetPosition(), Vector3(100, 0, 0));
    EXPECT_FALSE(object.IsMoving());
    EXPECT_FALSE(object.IsRotating());
}

TEST_F(ObjectsTest, AlphaReportFlagsAndWorld)
{
    AddPlayer(0, 1, Vector3(0, 0, 0));
    CObject& object = Create();
    m_sink.Clear();
    object.SetAlpha(100, 70000);
    // The same alpha again is still sent, unlike an unchanged report flag. The six calls therefore
    // give five messages.
    object.SetAlpha(100, 5);
    object.SetReportFlag(OBJECT_REPORT_FLAG_A, true);
    object.SetReportFlag(OBJECT_REPORT_FLAG_A, true);  // unchanged: nothing
    object.SetReportFlag(OBJECT_REPORT_FLAG_B, true);
    object.SetReportFlag(OBJECT_REPORT_FLAG_A, false);
    EXPECT_EQ(m_sink.Ids(), (std::vector<int>{MSG_OBJECT_ALPHA, MSG_OBJECT_ALPHA, MSG_OBJECT_REPORT_FLAGS,
                                              MSG_OBJECT_REPORT_FLAGS, MSG_OBJECT_REPORT_FLAGS}));
    const auto alphas = m_sink.Decoded<ObjectAlphaMsg>(MSG_OBJECT_ALPHA);
    // 70000 keeps its low 16 bits, 4464.
    EXPECT_EQ(alphas[0].duration, 70000 & 0xFFFF);
    const auto flags = m_sink.Decoded<ObjectReportFlagsMsg>(MSG_OBJECT_REPORT_FLAGS);
    // The message carries the whole set of flags, not the one that changed: with A cleared, B is
    // left.
    EXPECT_EQ(flags.back().flags, OBJECT_REPORT_FLAG_B);

    m_sink.Clear();
    // The object is already in world 1, so nothing changes and nothing is sent. World 5 takes it
    // away from the viewer in world 1 at once.
    object.SetWorld(1);
    EXPECT_TRUE(m_sink.sent.empty());
    object.SetWorld(5);
    EXPECT_EQ(m_sink.Ids(), (std::vector<int>{MSG_OBJECT_DESTROY}));
    EXPECT_FALSE(m_objects->IsStreamedFor(object.GetId(), 0));
}

TEST_F(ObjectsTest, DeletionStreamsOutThenTellsThePlugins)
{
    AddPlayer(0, 1, Vector3(0, 0, 0));
    CObject& object = Create();
    // The identifier is copied first, so that nothing below reads the object after Delete.
    const int id = object.GetId();
    // In the event, 2 stands for an object, then come its identifier and 0 for created or 1 for
    // deleted.
    EXPECT_EQ(g_worldRecorder.events, (std::vector<WorldEvent>{{"EntityCreatedOrDeleted", 2, id, 0}}));
    m_sink.Clear();
    ASSERT_TRUE(m_objects->Delete(id));
    EXPECT_EQ(m_sink.Ids(), (std::vector<int>{MSG_OBJECT_DESTROY}));
    EXPECT_EQ(g_worldRecorder.events.back(), (WorldEvent{"EntityCreatedOrDeleted", 2, id, 1}));
}

TEST_F(ObjectsTest, SynchronisationReadsTheCurrentPoseOfAnObjectPlayersStandOn)
{
    CObject& object = Create(Vector3(0, 0, 0));
    object.MoveTo(Vector3(10, 0, 0), 1000);
    object.RotateTo(Quaternion(0, 0, 1, 0), 1000);
    Advance(1000);
    ISurfaceObjects& surfaces = *m_objects;
    Vector3 position(7, 7, 7);
    Quaternion rotation;
    // Neither Tick nor an Update call comes before this, so GetPose itself must bring both motions
    // up to date.
    ASSERT_TRUE(surfaces.GetPose(object.GetId(), position, rotation));
    EXPECT_EQ(position, Vector3(10, 0, 0));
    EXPECT_EQ(rotation, Quaternion(0, 0, 1, 0));
    position = Vector3(7, 7, 7);
    // Only one object exists, so the next identifier is free. The lookup fails and must leave the
    // caller's position as it was.
    EXPECT_FALSE(surfaces.GetPose(object.GetId() + 1, position, rotation));
    EXPECT_EQ(position, Vector3(7, 7, 7));
}

}  // namespace
