#pragma once
// World-space vectors and rotations, shared by the server and its test
// clients. Memory order is x, y, z (and w); on the wire a whole Vector3 or
// Quaternion travels byte-reversed as one block (see shared/wire.h).
#include <cmath>

struct Vector3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    // A zero divisor yields the zero vector.
    Vector3 operator/(float d) const { return d == 0.0f ? Vector3{} : Vector3{x / d, y / d, z / d}; }
    Vector3& operator+=(const Vector3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vector3& o) const { return !(*this == o); }

    float LengthSquared() const { return x * x + y * y + z * z; }
    float Length() const { return std::sqrt(LengthSquared()); }
};
static_assert(sizeof(Vector3) == 12, "Vector3 is three packed floats");

inline float DistanceSquared(const Vector3& a, const Vector3& b) { return (a - b).LengthSquared(); }

struct Quaternion {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    bool operator==(const Quaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const Quaternion& o) const { return !(*this == o); }
    Quaternion Conjugate() const { return {-x, -y, -z, w}; }
};
static_assert(sizeof(Quaternion) == 16, "Quaternion is four packed floats");

// Euler angles in radians. The quaternion's x is driven by the y angle and its
// y by the x angle; clients use the same convention.
Quaternion EulerToQuaternion(const Vector3& euler);
Vector3 QuaternionToEuler(const Quaternion& q);
// Rotation by a unit quaternion, and the inverse rotation (by the conjugate).
Vector3 Rotate(const Quaternion& q, const Vector3& v);
Vector3 RotateInverse(const Quaternion& q, const Vector3& v);

// Rotations that plugins or clients set are kept as they come; only the
// server's own products and interpolations are normalised.
// Each component divided by the length; a zero quaternion stays zero.
Quaternion Normalise(const Quaternion& q);
// The Hamilton product q * p, not normalised: rotating by it rotates by p
// first, then by q.
Quaternion HamiltonProduct(const Quaternion& q, const Quaternion& p);
// Turns `target` further by q: the normalised product q * target.
Quaternion ComposeRotation(const Quaternion& q, const Quaternion& target);
// Spherical interpolation from a (t = 0) to b (t = 1) along the shorter arc,
// normalised. q and -q being one orientation, a and b may differ in sign.
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);

// World bounds applied to every position a client reports or a plugin sets
// (players, vehicles, pickups, objects, checkpoints): non-finite coordinates
// become 0, then each axis is clamped.
Vector3 SanitisePosition(const Vector3& v);
