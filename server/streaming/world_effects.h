#pragma once
// Explosions (201) and sounds (202): sent one message per receiving player,
// to the players in the player-grid cells around the spot who see its world.
// The search is by cells only, with no exact distance test.
#include <cstdint>

#include "shared/vector.h"

class CStreamer;

constexpr float EXPLOSION_HALF_SIZE = 150.0f;
constexpr float SOUND_HALF_SIZE = 200.0f;
constexpr uint32_t NO_CREATOR_KEY = 0xFFFFFFFFu;

struct Explosion {
    uint8_t byType = 0;
    Vector3 vecPosition;
    uint32_t uCreatorKey = NO_CREATOR_KEY;  // the causing player's key
    uint8_t byFlag = 0;                     // passed through; 0 from players
};

void CreateExplosion(CStreamer& streamer, uint16_t world, const Explosion& explosion);
// An explosion attached to a vehicle: its position is given in the
// vehicle's own axes (offset) and in the world (explosion.vecPosition, the
// vehicle's position plus the rotated offset). A receiver that has the
// vehicle streamed in gets the offset and the vehicle id, any other the
// world position and vehicle 0.
void CreateVehicleExplosion(CStreamer& streamer, uint16_t vehicleWorld, int vehicleId, const Vector3& offset,
                            const Explosion& explosion);
// With a coordinate that is not finite there is no spot to search around:
// every player who sees the world hears it.
void PlaySound(CStreamer& streamer, uint16_t world, uint16_t sound, const Vector3& position);
