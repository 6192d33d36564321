#pragma once
// How an object moves and turns over time without being stepped every tick:
// a motion keeps its start and target values and its three times, and the
// current value is computed only when somebody asks for it (a getter, a
// player streaming the object in, the world grid every 300 ms).
#include <cstdint>

#include "shared/vector.h"

// Start, end and last-update times of one motion. The motion is in progress
// while the last update is before the end; all three are 0 at rest.
// Times are compared as offsets from the start, so a motion that spans the
// wrap of the 32-bit millisecond clock runs its course like any other.
struct MotionTimes {
    uint32_t uStart = 0;
    uint32_t uEnd = 0;
    uint32_t uLastUpdate = 0;

    bool InProgress() const { return uLastUpdate - uStart < uEnd - uStart; }
    // True once `now` has reached the end.
    bool IsDue(uint32_t now) const { return now - uStart >= uEnd - uStart; }
    void Clear() { uStart = uEnd = uLastUpdate = 0; }
    // Starts at `now` for `duration` ms (a negative duration counts as 0).
    // False when the motion ends at once (nothing is in progress then).
    bool Begin(uint32_t now, int32_t duration);
    // The fraction of the span that has passed at `now`.
    float Fraction(uint32_t now) const;
    // What a client is told: the whole span cut to 16 bits, and the time
    // left at `now`.
    uint16_t WireDuration() const { return static_cast<uint16_t>(uEnd - uStart); }
    int32_t Left(uint32_t now) const { return static_cast<int32_t>(uEnd - now); }
};

struct LinearMotion {
    Vector3 vecFrom;
    Vector3 vecTo;
    MotionTimes times;

    // Brings `position` up to date at `now`; true when it changed (the
    // motion then may have ended).
    bool Advance(uint32_t now, Vector3& position);
};

struct RotationMotion {
    Quaternion quatFrom;
    Quaternion quatTo;
    MotionTimes times;

    bool Advance(uint32_t now, Quaternion& rotation);
};
