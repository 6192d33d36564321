// Euler conversions, rotation of vectors, the product and the interpolation
// of rotations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shared/vector.h"

namespace {

const float kPi = 3.14159265358979f;
const float kHalfRoot2 = std::sqrt(0.5f);

void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

void ExpectNear(const Quaternion& a, const Quaternion& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
    EXPECT_NEAR(a.w, b.w, eps);
}

float Length(const Quaternion& q)
{
    return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
}

const Quaternion kIdentity;
const Quaternion kQuarterTurnZ(0, 0, kHalfRoot2, kHalfRoot2);
const Quaternion kQuarterTurnX(kHalfRoot2, 0, 0, kHalfRoot2);

TEST(Rotation, EulerAnglesConvertWithTheirAxesCrossed)
{
    ExpectNear(EulerToQuaternion({0, 0, 0}), kIdentity);
    ExpectNear(EulerToQuaternion({0, 0, kPi / 2}), kQuarterTurnZ);
    // The x angle drives the quaternion's y, and the y angle its x.
    ExpectNear(EulerToQuaternion({kPi / 2, 0, 0}), Quaternion(0, kHalfRoot2, 0, kHalfRoot2));
    ExpectNear(EulerToQuaternion({0, kPi / 2, 0}), kQuarterTurnX);

    const Vector3 angles[] = {{0.3f, -0.5f, 0.7f}, {1.0f, 0.2f, -0.4f}, {0, 0, 1.2f}, {-2.5f, 0.1f, 0}};
    for (const Vector3& e : angles)
        ExpectNear(QuaternionToEuler(EulerToQuaternion(e)), e);

    // The asin argument is not clamped: a non-unit quaternion may give NaN.
    EXPECT_TRUE(std::isnan(QuaternionToEuler(Quaternion(0, 0, 2, 2)).z));
}

TEST(Rotation, VectorsTurnByTheQuaternionAndBackByItsConjugate)
{
    const Vector3 v(1, 2, 3);
    EXPECT_EQ(Rotate(kIdentity, v), v);
    ExpectNear(Rotate(kQuarterTurnZ, {1, 0, 0}), {0, 1, 0});
    ExpectNear(Rotate(kQuarterTurnZ, {0, 1, 0}), {-1, 0, 0});
    ExpectNear(RotateInverse(kQuarterTurnZ, {0, 1, 0}), {1, 0, 0});
    ExpectNear(Rotate(kQuarterTurnX, {0, 1, 0}), {0, 0, 1});

    const Quaternion q = EulerToQuaternion({0.3f, -0.5f, 0.7f});
    ExpectNear(RotateInverse(q, Rotate(q, v)), v);
    // q and -q are one orientation.
    ExpectNear(Rotate(Quaternion(-q.x, -q.y, -q.z, -q.w), v), Rotate(q, v));
}

TEST(Rotation, ProductTurnsByTheRightFactorFirst)
{
    ExpectNear(HamiltonProduct(kQuarterTurnZ, kQuarterTurnZ), Quaternion(0, 0, 1, 0));
    ExpectNear(HamiltonProduct(kQuarterTurnX, kQuarterTurnZ), Quaternion(0.5f, -0.5f, 0.5f, 0.5f));
    ExpectNear(HamiltonProduct(kQuarterTurnZ, kQuarterTurnX), Quaternion(0.5f, 0.5f, 0.5f, 0.5f));

    const Vector3 v(1, 2, 3);
    const Quaternion q = EulerToQuaternion({0.3f, -0.5f, 0.7f});
    const Quaternion p = EulerToQuaternion({-1.1f, 0.4f, 2.0f});
    ExpectNear(Rotate(HamiltonProduct(q, p), v), Rotate(q, Rotate(p, v)));

    // The raw product keeps the length; the composition normalises it.
    const Quaternion unnormalised(0, 0, 2, 2);
    ExpectNear(HamiltonProduct(kIdentity, unnormalised), unnormalised);
    ExpectNear(ComposeRotation(kIdentity, unnormalised), kQuarterTurnZ);
    EXPECT_EQ(ComposeRotation(kIdentity, Quaternion(0, 0, 0, 0)), Quaternion(0, 0, 0, 0));
    EXPECT_EQ(Normalise(Quaternion(0, 0, 0, 0)), Quaternion(0, 0, 0, 0));
}

TEST(Rotation, SlerpTakesTheShorterArcAndNormalises)
{
    ExpectNear(Slerp(kIdentity, kQuarterTurnZ, 0), kIdentity);
    ExpectNear(Slerp(kIdentity, kQuarterTurnZ, 1), kQuarterTurnZ);
    ExpectNear(Slerp(kIdentity, kQuarterTurnZ, 0.5f), EulerToQuaternion({0, 0, kPi / 4}));

    // From q to -q, the same orientation: -q all the way.
    const Quaternion q = EulerToQuaternion({0.3f, -0.5f, 0.7f});
    const Quaternion minusQ(-q.x, -q.y, -q.z, -q.w);
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f})
        ExpectNear(Slerp(q, minusQ, t), minusQ);

    // Towards -(quarter turn) the result stays on the short 45-degree way.
    const Quaternion minusQuarter(0, 0, -kHalfRoot2, -kHalfRoot2);
    ExpectNear(Rotate(Slerp(kIdentity, minusQuarter, 0.5f), {1, 0, 0}), {kHalfRoot2, kHalfRoot2, 0});

    // Nearly equal ends interpolate linearly, still of unit length.
    const Quaternion nearly = Normalise(Quaternion(0.001f, 0, 0, 1));
    EXPECT_NEAR(Length(Slerp(kIdentity, nearly, 0.5f)), 1.0f, 1e-6f);
    // Non-unit ends give a unit result.
    EXPECT_NEAR(Length(Slerp(Quaternion(0, 0, 0, 2), Quaternion(0, 0, 3, 3), 0.3f)), 1.0f, 1e-6f);
}

}  // namespace
