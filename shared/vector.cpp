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
    return Rotate(q.Conjugate(), v);
}

static float Finite(float f)
{
    return std::isfinite(f) ? f : 0.0f;
}

Vector3 SanitisePosition(const Vector3& v)
{
    return {std::clamp(Finite(v.x), -2350.0f, 1550.0f),
            std::clamp(Finite(v.y), -1950.0f, 1950.0f),
            std::clamp(Finite(v.z), -100.0f, 20000.0f)};
}
