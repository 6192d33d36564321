// Object motions: interpolated on demand from start, target and times.
#include <gtest/gtest.h>

#include "world/object_motion.h"

namespace {

// Drives the motion types with explicit clock values, so no test waits for real time. Begin fixes
// the start and end, Advance writes the value for a given time, and the Advance that reaches the
// end also ends the motion. InProgress is therefore checked after an Advance, not merely after
// time has gone by.
void ExpectNear(const Vector3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

}  // namespace

TEST(ObjectMotion, NonPositiveDurationsEndAtOnce)
{
    // A refused Begin must leave both times at zero, so the motion still counts as at rest.
    for (int32_t duration : {0, -100}) {
        MotionTimes times;
        EXPECT_FALSE(times.Begin(5000, duration)) << duration;
        EXPECT_FALSE(times.InProgress());
        EXPECT_EQ(times.uStart, 0u);
        EXPECT_EQ(times.uEnd, 0u);
    }
}

TEST(ObjectMotion, LinearMoveReadMidwayThenFinished)
{
    LinearMotion move;
    move.vecFrom = {0, 0, 0};
    move.vecTo = {10, 0, 0};
    ASSERT_TRUE(move.times.Begin(1000, 2000));
    Vector3 position;
    // 500 of 2000 ms have passed, a quarter of the way: 10 * 0.25 = 2.5, with 3000 - 1500 = 1500
    // ms left.
    EXPECT_TRUE(move.Advance(1500, position));
    ExpectNear(position, 2.5f, 0, 0);
    EXPECT_EQ(move.times.Left(1500), 1500);
    EXPECT_TRUE(move.times.InProgress());
    EXPECT_TRUE(move.Advance(3000, position));
    ExpectNear(position, 10, 0, 0);
    EXPECT_FALSE(move.times.InProgress());
    // At rest nothing is recomputed.
    position = {7, 7, 7};
    // The 7s are a marker: an Advance at rest returns false and must not write to its output.
    EXPECT_FALSE(move.Advance(4000, position));
    ExpectNear(position, 7, 7, 7);
}

TEST(ObjectMotion, LongMoveAnnouncesLow16BitsButEndsAtFullDuration)
{
    LinearMotion move;
    move.vecTo = {1, 0, 0};
    ASSERT_TRUE(move.times.Begin(0x100, 70000));
    // 70000 - 65536 = 4464. Only the announced value is cut; the end time keeps all 70000 ms, so
    // the move still runs at 65536.
    EXPECT_EQ(move.times.WireDuration(), 4464);
    Vector3 position;
    move.Advance(0x100 + 65536, position);
    EXPECT_TRUE(move.times.InProgress());
    move.Advance(0x100 + 70000, position);
    EXPECT_FALSE(move.times.InProgress());
    ExpectNear(position, 1, 0, 0);
}

TEST(ObjectMotion, MoveAcrossClockWrap)
{
    LinearMotion move;
    move.vecTo = {4, 0, 0};
    // The end wraps to 0xFFFFFF00 + 0x200 = 0x100, numerically below the start, so times must be
    // compared by difference. At 0xFFFFFF80, 0x80 of 0x200 has passed, a quarter of 4.
    ASSERT_TRUE(move.times.Begin(0xFFFFFF00u, 0x200));
    EXPECT_TRUE(move.times.InProgress());
    Vector3 position;
    move.Advance(0xFFFFFF80u, position);
    ExpectNear(position, 1, 0, 0);
    move.Advance(0x80u, position);  // past the wrap, three quarters
    ExpectNear(position, 3, 0, 0);
    EXPECT_TRUE(move.times.InProgress());
    move.Advance(0x100u, position);
    ExpectNear(position, 4, 0, 0);
    EXPECT_FALSE(move.times.InProgress());
}

TEST(ObjectMotion, RotationToTheNegatedQuaternionStaysThere)
{
    RotationMotion turn;
    const Quaternion q = Normalise({0.3f, -0.2f, 0.5f, 0.7f});
    turn.quatFrom = q;
    // q and -q are the same rotation, so nothing should turn. The result carries the target's sign
    // from the first reading on.
    turn.quatTo = {-q.x, -q.y, -q.z, -q.w};
    ASSERT_TRUE(turn.times.Begin(0, 1000));
    for (uint32_t now : {100u, 500u, 900u}) {
        Quaternion r;
        turn.Advance(now, r);
        EXPECT_NEAR(r.x, -q.x, 1e-5f);
        EXPECT_NEAR(r.y, -q.y, 1e-5f);
        EXPECT_NEAR(r.z, -q.z, 1e-5f);
        EXPECT_NEAR(r.w, -q.w, 1e-5f);
    }
}

TEST(ObjectMotion, RotationHalfWayAboutOneAxis)
{
    RotationMotion turn;
    turn.quatFrom = {0, 0, 0, 1};
    const float half = 0.70710678f;
    turn.quatTo = {0, 0, half, half};  // 90 degrees about z
    ASSERT_TRUE(turn.times.Begin(0, 1000));
    Quaternion r;
    turn.Advance(500, r);
    // Halfway through 90 degrees is 45, and a quaternion holds half the angle: 22.5 degrees, or pi
    // / 8.
    EXPECT_NEAR(r.z, std::sin(3.14159265f / 8), 1e-5f);
    EXPECT_NEAR(r.w, std::cos(3.14159265f / 8), 1e-5f);
    turn.Advance(1000, r);
    EXPECT_EQ(r, turn.quatTo);
    EXPECT_FALSE(turn.times.InProgress());
}
