/*
 * Works out where a timed motion stands from its start, its end and a clock reading, and clears
 * the times once the target is reached.
 */
#include "world/object_motion.h"

bool MotionTimes::Begin(uint32_t now, int32_t duration)
{
    uStart = now;
    uLastUpdate = now;
    uEnd = now + static_cast<uint32_t>(duration > 0 ? duration : 0);
    if (uEnd != uStart)
        return true;
    Clear();
    return false;
}

float MotionTimes::Fraction(uint32_t now) const
{
    const uint32_t span = uEnd - uStart;
    // From 1000 to 3000, a reading of 1500 gives 500 / 2000 = 0.25.
    return span == 0 ? 1.0f : static_cast<float>(now - uStart) / static_cast<float>(span);
}

bool LinearMotion::Advance(uint32_t now, Vector3& position)
{
    if (!times.InProgress())
        return false;
    // Tested before interpolating: a late call would give a fraction above 1 and overshoot. The
    // target is copied, so no rounding remains.
    if (times.IsDue(now)) {
        position = vecTo;
        times.Clear();
        return true;
    }
    const float t = times.Fraction(now);
    position = vecFrom + (vecTo - vecFrom) * t;
    times.uLastUpdate = now;
    return true;
}

bool RotationMotion::Advance(uint32_t now, Quaternion& rotation)
{
    if (!times.InProgress())
        return false;
    if (times.IsDue(now)) {
        rotation = quatTo;
        times.Clear();
        return true;
    }
    rotation = Slerp(quatFrom, quatTo, times.Fraction(now));
    times.uLastUpdate = now;
    return true;
}
