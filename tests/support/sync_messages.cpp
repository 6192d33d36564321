/*
 * Builds the payloads of a client's action, shot and projectile reports and takes apart what the
 * server relays. The encoders write fields in wire order and leave the identifier to whoever sends
 * the result; some longer reports are built by extending a shorter one, so a change to the shorter
 * layout carries over. DecodeSyncMessage chooses a decoder by identifier and discards the decoded
 * fields.
 */
#include "support/sync_messages.h"

#include "shared/message_ids.h"
#include "support/decode_support.h"

using decode_support::DecodesAs;

BitWriter EncodeActionA(uint8_t a, uint8_t b)
{
    BitWriter out;
    out.WriteU8(a);
    out.WriteU8(b);
    return out;
}

BitWriter EncodeActionB(uint32_t value, uint8_t a, uint8_t b)
{
    BitWriter out;
    out.WriteU32(value);
    out.WriteU8(a);
    out.WriteU8(b);
    return out;
}

BitWriter EncodeActionC(uint8_t a, uint8_t b, uint8_t c)
{
    BitWriter out = EncodeActionA(a, b);
    out.WriteU8(c);
    return out;
}

BitWriter EncodeShotReport(uint8_t weapon, const Vector3& first, const Vector3& second)
{
    BitWriter out;
    out.WriteU8(weapon);
    out.WriteVector3(first);
    out.WriteVector3(second);
    return out;
}

BitWriter EncodeProjectileLaunch(uint8_t weapon, const Vector3& position, const Vector3& second,
                                 const Quaternion& rotation)
{
    // A launch opens with the 25 bytes of a shot report (1 + 12 + 12), and the rotation follows.
    BitWriter out = EncodeShotReport(weapon, position, second);
    out.WriteQuaternion(rotation);
    return out;
}

BitWriter EncodeProjectileExplode(uint16_t serial, const Vector3& position, uint16_t vehicle)
{
    BitWriter out;
    out.WriteU16(serial);
    out.WriteVector3(position);
    out.WriteU16(vehicle);
    return out;
}

BitWriter EncodeWeaponRemoved(uint8_t weapon)
{
    BitWriter out;
    out.WriteU8(weapon);
    return out;
}

BitWriter EncodeClientValue(uint64_t value)
{
    BitWriter out;
    // The value goes out as a single eight-byte reversed block, not through the integer writers
    // used by the other encoders.
    out.WriteReversedBlock(&value, sizeof value);
    return out;
}

bool Decode(const std::vector<uint8_t>& payload, ScoreboardMsg& out)
{
    BitReader in(payload);
    if (in.BytesLeft() < 2)
        return false;
    out.count = in.ReadU8();
    out.admin = in.ReadU8() != 0;
    out.entries.clear();
    // Slot, score and ping take 1 + 4 + 4 bytes; the address adds 4 more when the admin byte is
    // not zero.
    const size_t entrySize = out.admin ? 13 : 9;
    // The bytes left, not the count byte, decide how many entries are read. Without addresses, 20
    // payload bytes give two entries (2 + 2 * 9); with 21, one byte is left over and the final
    // test returns false.
    while (in.BytesLeft() >= entrySize) {
        ScoreboardEntry entry;
        entry.slot = in.ReadU8();
        entry.score = in.ReadI32();
        entry.ping = in.ReadU32();
        if (out.admin)
            entry.address = in.ReadU32();
        out.entries.push_back(entry);
    }
    return in.BitsLeft() == 0;
}

bool Decode(const std::vector<uint8_t>& payload, ShotRelayMsg& out)
{
    BitReader in(payload);
    // Taken before the reads, which use up the bytes it measures: 4 + 1 + 12 + 12.
    const bool whole = in.BytesLeft() == 29;
    out.key = in.ReadU32();
    out.weapon = in.ReadU8();
    out.first = in.ReadVector3();
    out.second = in.ReadVector3();
    return whole;
}

bool Decode(const std::vector<uint8_t>& payload, ProjectileRelayMsg& out)
{
    BitReader in(payload);
    // Measured ahead of the reads here too: 4 + 1 + 2 + 12 + 12 + 16.
    const bool whole = in.BytesLeft() == 47;
    out.key = in.ReadU32();
    out.weapon = in.ReadU8();
    out.serial = in.ReadU16();
    out.position = in.ReadVector3();
    out.second = in.ReadVector3();
    out.rotation = in.ReadQuaternion();
    return whole;
}

bool DecodeActionRelay(int id, const std::vector<uint8_t>& payload, ActionRelayMsg& out)
{
    const size_t byteCount = id == MSG_PLAYER_ACTION_C_RELAY ? 3 : 2;
    const bool withValue = id == MSG_PLAYER_ACTION_B_RELAY;
    BitReader in(payload);
    // The whole size is known from the identifier: 6 bytes for A, 10 for B, 7 for C. A mismatch
    // returns before anything is written to the output.
    if (payload.size() != 4 + (withValue ? 4 : 0) + byteCount)
        return false;
    out.key = in.ReadU32();
    // Zero for A and C, so a reused struct does not keep the value of an earlier B.
    out.value = withValue ? in.ReadU32() : 0;
    out.bytes.clear();
    for (size_t i = 0; i < byteCount; ++i)
        out.bytes.push_back(in.ReadU8());
    return true;
}

std::optional<bool> DecodeSyncMessage(int id, const std::vector<uint8_t>& payload)
{
    switch (id) {
    case MSG_ONFOOT_SYNC_RELAY: return DecodesAs<OnFootRelayMsg>(payload);
    case MSG_AIM_SYNC_RELAY: return DecodesAs<AimRelayMsg>(payload);
    case MSG_DRIVER_SYNC_RELAY: return DecodesAs<DriverRelayMsg>(payload);
    case MSG_PASSENGER_SYNC_RELAY: return DecodesAs<PassengerRelayMsg>(payload);
    case MSG_PLAYER_LIST: return DecodesAs<ScoreboardMsg>(payload);
    case MSG_SHOT_RELAY: return DecodesAs<ShotRelayMsg>(payload);
    case MSG_PROJECTILE_RELAY: return DecodesAs<ProjectileRelayMsg>(payload);
    case MSG_PLAYER_ACTION_A_RELAY:
    case MSG_PLAYER_ACTION_B_RELAY:
    case MSG_PLAYER_ACTION_C_RELAY: {
        ActionRelayMsg msg;
        return DecodeActionRelay(id, payload, msg);
    }
    // No value means the identifier is not handled here, while a contained false means a known
    // message that did not decode. An optional holding false still tests as true, so callers must
    // look at the value inside.
    default: return std::nullopt;
    }
}
