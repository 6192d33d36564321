#pragma once
// A player's last five velocities (on foot, and as an occupant of a moving
// vehicle) and their mean, which streaming uses to look ahead.
#include "players/player.h"

// Shifts the history towards the oldest entry, stores the velocity as the
// newest, and recomputes the average.
inline void PushVelocity(CPlayer& player, const Vector3& velocity)
{
    constexpr int count = sizeof player.m_avecVelocityHistory / sizeof player.m_avecVelocityHistory[0];
    Vector3 sum = velocity;
    for (int i = 0; i + 1 < count; ++i) {
        player.m_avecVelocityHistory[i] = player.m_avecVelocityHistory[i + 1];
        sum += player.m_avecVelocityHistory[i];
    }
    player.m_avecVelocityHistory[count - 1] = velocity;
    player.m_vecVelocityAverage = sum / static_cast<float>(count);
}

inline void ClearVelocityHistory(CPlayer& player)
{
    for (Vector3& entry : player.m_avecVelocityHistory)
        entry = Vector3();
    player.m_vecVelocityAverage = Vector3();
}
