/*
 * Judges a vehicle message by its length alone: the identifier picks the size its layout allows,
 * and no byte is looked at except the leading count of MSG_HANDLING_RULES.
 */
#include "support/vehicle_messages.h"

#include "shared/message_ids.h"
#include "shared/sync_records.h"

std::optional<bool> DecodeVehicleMessage(int id, const std::vector<uint8_t>& payload)
{
    const size_t n = payload.size();
    switch (id) {
    case MSG_UNOCCUPIED_VEHICLE_RELAY: return n == 2 + VehicleStateRecord::SIZE;
    // The entering player's own copy adds the radio station and one bit.
    case MSG_VEHICLE_ENTRY_ACCEPTED: return n == 9 || n == 11;
    case MSG_VEHICLE_ENTRY_REFUSED: return n == 10;
    // The size test comes first so that payload[0] exists when it is read. That byte counts 1 to
    // 20 entries of 7 bytes each: a count of 3 needs 1 + 21 = 22 bytes.
    case MSG_HANDLING_RULES: return n >= 8 && payload[0] >= 1 && payload[0] <= 20 && n == 1 + 7u * payload[0];
    case MSG_VEHICLE_CREATE: return n == 46;
    case MSG_VEHICLE_DESTROY:
    case MSG_VEHICLE_SYNC_RELEASE:
    case MSG_VEHICLE_WRECK: return n == 2;
    case MSG_VEHICLE_POSITION:
    case MSG_VEHICLE_SPEED:
    case MSG_VEHICLE_SPEED_ADD:
    case MSG_VEHICLE_SPEED_ADD_RELATIVE:
    case MSG_VEHICLE_TURN_SPEED:
    case MSG_VEHICLE_TURN_SPEED_ADD:
    case MSG_VEHICLE_TURN_SPEED_ADD_RELATIVE: return n == 14;
    case MSG_VEHICLE_ROTATION: return n == 18;
    case MSG_VEHICLE_COLOURS:
    case MSG_VEHICLE_STATUS:
    case MSG_VEHICLE_RADIO_STATE: return n == 4;
    case MSG_VEHICLE_HEALTH:
    case MSG_VEHICLE_DAMAGE:
    case MSG_VEHICLE_SYNC_ASSIGN: return n == 6;
    default: return std::nullopt;
    }
}
