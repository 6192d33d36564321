#include "streaming/far_players.h"

#include <cstdint>

int16_t FarCoordinate(float value)
{
    // In double the product is exact, so both builds truncate alike (the
    // 32-bit build's x87 arithmetic would otherwise round differently).
    const double tenths = static_cast<double>(value) * 10.0;
    if (!(tenths == tenths))
        return 0;
    if (tenths >= INT16_MAX)
        return INT16_MAX;
    if (tenths <= INT16_MIN)
        return INT16_MIN;
    return static_cast<int16_t>(tenths);
}

void WriteFarPlayerRecord(BitWriter& out, uint8_t slot, const Vector3& position)
{
    const int16_t coordinates[3] = {FarCoordinate(position.x), FarCoordinate(position.y), FarCoordinate(position.z)};
    uint8_t record[FAR_PLAYER_RECORD_SIZE];
    record[0] = slot;
    for (int i = 0; i < 3; ++i) {
        const uint16_t bits = static_cast<uint16_t>(coordinates[i]);
        record[1 + 2 * i] = static_cast<uint8_t>(bits & 0xFF);
        record[2 + 2 * i] = static_cast<uint8_t>(bits >> 8);
    }
    out.WriteReversedBlock(record, sizeof record);
}
