#pragma once
// Decoders of the server's messages about one player's properties, class
// selection, spawning and death. Each message is a fixed list of fields, so
// one layout string per identifier describes it:
//   b uint8, w uint16, d uint32 (also int32 and keys), f float,
//   v Vector3 (one reversed block), s text with an 8-bit length.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/vector.h"

struct PlayerMsgField {
    uint32_t u = 0;  // b, w, d
    float f = 0.0f;  // f
    Vector3 v;       // v
    std::string s;   // s
};
using PlayerMsgFields = std::vector<PlayerMsgField>;

// The layout of a player message, or null when `id` is not one of them.
const char* PlayerMessageLayout(int id);
// The fields of the message, or nothing unless the payload holds exactly
// what the layout says.
std::optional<PlayerMsgFields> DecodePlayerMessage(int id, const std::vector<uint8_t>& payload);
