#pragma once
// The far-player record of message 198: where a player that is not streamed
// in stands, in tenths of a unit.
#include <cstdint>

#include "shared/vector.h"
#include "shared/wire.h"

constexpr size_t FAR_PLAYER_RECORD_SIZE = 7;

// A coordinate times 10, truncated towards zero and saturated to the int16
// range: heights up to 20000 do not fit in tenths, and converting an
// out-of-range float to an integer is undefined. A NaN becomes 0.
int16_t FarCoordinate(float value);

// The record's little-endian layout (slot at 0, x at 1, y at 3, z at 5),
// written as one reversed block.
void WriteFarPlayerRecord(BitWriter& out, uint8_t slot, const Vector3& position);
