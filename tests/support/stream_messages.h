#pragma once
// Decoders of the streaming and world-effect messages: players coming into
// and leaving view, the far-player list, the world key list, explosions and
// sounds. Each returns true only when the payload (after the identifier)
// holds exactly its fields.
#include <cstdint>
#include <vector>

#include "shared/vector.h"

struct PlayerStreamInMsg {  // 156
    uint32_t key = 0;
    uint8_t team = 0, skin = 0, alpha = 0;
    Vector3 position;
    float heading = 0;
    uint16_t vehicle = 0;
    uint8_t seat = 0;
    uint16_t options = 0;
};
struct PlayerStreamOutMsg {  // 157
    uint32_t key = 0;
};
struct FarPlayerEntry {
    uint8_t slot = 0;
    int16_t x = 0, y = 0, z = 0;  // tenths of a unit
};
struct FarPlayersMsg {  // 198
    std::vector<FarPlayerEntry> players;
};
struct WorldKeyListMsg {  // 221
    uint8_t mode = 0;  // 0 added, 1 removed
    std::vector<uint64_t> keys;
};
struct ExplosionMsg {  // 201
    uint8_t type = 0;
    Vector3 position;
    uint32_t creatorKey = 0;
    uint8_t flag = 0;
    uint16_t vehicle = 0;
};
struct SoundMsg {  // 202
    uint16_t sound = 0;
    Vector3 position;
};

bool Decode(const std::vector<uint8_t>& payload, PlayerStreamInMsg& out);
bool Decode(const std::vector<uint8_t>& payload, PlayerStreamOutMsg& out);
bool Decode(const std::vector<uint8_t>& payload, FarPlayersMsg& out);
bool Decode(const std::vector<uint8_t>& payload, WorldKeyListMsg& out);
bool Decode(const std::vector<uint8_t>& payload, ExplosionMsg& out);
bool Decode(const std::vector<uint8_t>& payload, SoundMsg& out);

// DecodeServerMessage's part for these identifiers: false for any other.
bool DecodeStreamMessage(int id, const std::vector<uint8_t>& payload);
