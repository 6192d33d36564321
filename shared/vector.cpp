/*
 * Turns Euler angles into quaternions and back, rotates vectors by them, and confines positions to
 * the world box. ComposeRotation and Slerp send their results through Normalise, because Rotate's
 * matrix form is a pure rotation only at unit length. The functions share no state, so no call
 * depends on an earlier one.
 */
#include "shared/vector.h"

#include <algorithm>

Quaternion EulerToQuaternion(const Vector3& e)
{
    const float cx = std::cos(e.x * 0.5f), sx = std::sin(e.x * 0.5f);
    const float cy = std::cos(e.y * 0.5f), sy = std::sin(e.y * 0.5f);
    const float cz = std::cos(e.z * 0.5f), sz = std::sin(e.z * 0.5f);
    return {cz * cx * sy + sz * sx * cy,
            sz * cx * sy + sx * cz * cy,
            sz * cx * cy - sx * cz * sy,
            cz * cx * cy - sz * sx * sy};
}

Vector3 QuaternionToEuler(const Quaternion& q)
{
    // The third angle comes from asin and so lies within a quarter turn either way; angles beyond
    // that come back as a different triple.
    return {std::atan2(2.0f * (q.y * q.w - q.z * q.x), 1.0f - 2.0f * q.y * q.y - 2.0f * q.z * q.z),
            std::atan2(2.0f * (q.w * q.x - q.z * q.y), 1.0f - 2.0f * q.x * q.x - 2.0f * q.z * q.z),
            std::asin(2.0f * (q.w * q.z + q.x * q.y))};
}

Vector3 Rotate(const Quaternion& q, const Vector3& v)
{
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    return {(1 - 2 * yy - 2 * zz) * v.x + (2 * q.x * q.y - 2 * q.w * q.z) * v.y + (2 * q.w * q.y + 2 * q.x * q.z) * v.z,
            (2 * q.w * q.z + 2 * q.x * q.y) * v.x + (1 - 2 * zz - 2 * xx) * v.y + (2 * q.y * q.z - 2 * q.w * q.x) * v.z,
            (2 * q.x * q.z - 2 * q.w * q.y) * v.x + (2 * q.w * q.x + 2 * q.y * q.z) * v.y + (1 - 2 * xx - 2 * yy) * v.z};
}

Vector3 RotateInverse(const Quaternion& q, const Vector3& v)
{
    // The conjugate undoes q only at unit length.
    return Rotate(q.Conjugate(), v);
}

Quaternion Normalise(const Quaternion& q)
{
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // Dividing by a zero length would fill the components with NaN.
    if (length == 0.0f)
        return q;
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

Quaternion HamiltonProduct(const Quaternion& q, const Quaternion& p)
{
    return {q.w * p.x + q.x * p.w + q.y * p.z - q.z * p.y,
            q.w * p.y - q.x * p.z + q.y * p.w + q.z * p.x,
            q.w * p.z + q.x * p.y - q.y * p.x + q.z * p.w,
            q.w * p.w - q.x * p.x - q.y * p.y - q.z * p.z};
}

Quaternion ComposeRotation(const Quaternion& q, const Quaternion& target)
{
    return Normalise(HamiltonProduct(q, target));
}

static Quaternion Blend(float k1, const Quaternion& a, float k2, const Quaternion& b)
{
    return {k1 * a.x + k2 * b.x, k1 * a.y + k2 * b.y, k1 * a.z + k2 * b.z, k1 * a.w + k2 * b.w};
}

Quaternion Slerp(const Quaternion& from, const Quaternion& b, float t)
{
    Quaternion a = from;
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (d < 0.0f) {
        a = {-a.x, -a.y, -a.z, -a.w};
        d = -d;
    }
    const float pi = 3.14159265358979f;
    Quaternion result;
    if (d + 1.0f > 0.005f) {
        float k1 = 1.0f - t, k2 = t;
        // Near d = 1 the sine of theta nears 0 and the division breaks down, so the plain weights
        // 1 - t and t stay. Otherwise, with d = 0.5 and t = 0.5, theta is 60 degrees and both
        // weights are sin 30 / sin 60, about 0.577.
        if (1.0f - d >= 0.005f) {
            const float theta = std::acos(d);
            const float s = std::sin(theta);
            k1 = std::sin((1.0f - t) * theta) / s;
            k2 = std::sin(t * theta) / s;
        }
        result = Blend(k1, a, k2, b);
    } else {
        // Almost opposite: pass through a rotation perpendicular to a.
        // Only reachable with non-finite components, the sign flip above
        // making d non-negative otherwise.
        const Quaternion p(-a.y, a.x, -a.w, a.z);
        result = Blend(std::sin((0.5f - t) * pi), a, std::sin(t * pi), p);
    }
    return Normalise(result);
}

static float Finite(float f)
{
    return std::isfinite(f) ? f : 0.0f;
}

Vector3 SanitisePosition(const Vector3& v)
{
    // Finite must run first, since clamp passes NaN through. Infinity therefore becomes 0, not the
    // bound, while a z of -500 becomes -100.
    return {std::clamp(Finite(v.x), -2350.0f, 1550.0f),
            std::clamp(Finite(v.y), -1950.0f, 1950.0f),
            std::clamp(Finite(v.z), -100.0f, 20000.0f)};
}
