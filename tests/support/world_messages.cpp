/*
 * Turns payloads back into message structs so that tests can check what was sent. Each Decode
 * overload reads the fields in wire order through a BitReader and, with the exception of key binds
 * and radio streams, ends by giving Complete the total number of bits the layout takes. Fields are
 * filled in before that verdict, so a struct means something only when its Decode returned true.
 * DecodeWorldMessage picks the struct for an identifier and leaves the decoding to DecodesAs.
 */
#include "support/world_messages.h"

#include "shared/message_ids.h"
#include "shared/wire.h"
#include "support/decode_support.h"

namespace {

using decode_support::Complete;
using decode_support::DecodesAs;

void ReadColour(BitReader& in, uint8_t& red, uint8_t& green, uint8_t& blue, uint8_t& alpha)
{
    red = in.ReadU8();
    green = in.ReadU8();
    blue = in.ReadU8();
    alpha = in.ReadU8();
}

// Reads x, y and z in separate statements because the order of the reads is the wire order; as
// arguments of one call they could be evaluated in any order.
Vector3 ReadFloats3(BitReader& in)
{
    Vector3 v;
    v.x = in.ReadFloat();
    v.y = in.ReadFloat();
    v.z = in.ReadFloat();
    return v;
}

}  // namespace

bool Decode(const std::vector<uint8_t>& payload, PickupCreateMsg& out)
{
    BitReader in(payload);
    out.key = in.ReadU32();
    out.model = in.ReadU16();
    // Read as unsigned and cast, which keeps the bits: 0xFFFFFFFF becomes -1.
    out.quantity = static_cast<int32_t>(in.ReadU32());
    out.position = in.ReadVector3();
    out.alpha = in.ReadU8();
    // 4 key + 2 model + 4 quantity + 12 position + 1 alpha = 23 bytes.
    return Complete(in, 23 * 8);
}

bool Decode(const std::vector<uint8_t>& payload, PickupKeyMsg& out)
{
    BitReader in(payload);
    out.key = in.ReadU32();
    return Complete(in, 4 * 8);
}

bool Decode(const std::vector<uint8_t>& payload, PickupAlphaMsg& out)
{
    BitReader in(payload);
    out.key = in.ReadU32();
    out.alpha = in.ReadU8();
    return Complete(in, 5 * 8);
}

bool Decode(const std::vector<uint8_t>& payload, PickupPositionMsg& out)
{
    BitReader in(payload);
    out.key = in.ReadU32();
    out.position = ReadFloats3(in);
    return Complete(in, 16 * 8);
}

// The one object message of varying length: motionFlags says which optional blocks follow the
// fixed 35 bytes, so the expected size grows along with the reads. With both bits set it is 35 +
// 16 + 20 = 71 bytes.
bool Decode(const std::vector<uint8_t>& payload, ObjectCreateMsg& out)
{
    BitReader in(payload);
    out.id = in.ReadU16();
    out.model = in.ReadU16();
    out.alpha = in.ReadU8();
    out.position = in.ReadVector3();
    out.rotation = in.ReadQuaternion();
    out.reportFlags = in.ReadU8();
    out.motionFlags = in.ReadU8();
    size_t bytes = 2 + 2 + 1 + 12 + 16 + 1 + 1;
    // The movement block, 4 bytes of moveLeft and 12 of target, precedes the rotation block when
    // both are present; swapping the two tests would misread such a message. Without the bit, the
    // fields keep the values they had.
    if (out.motionFlags & 1) {
        out.moveLeft = static_cast<int32_t>(in.ReadU32());
        out.moveTarget = in.ReadVector3();
        bytes += 16;
    }
    if (out.motionFlags & 2) {
        out.rotateLeft = static_cast<int32_t>(in.ReadU32());
        out.rotateTarget = in.ReadQuaternion();
        bytes += 20;
    }
    // Flags above 3 are rejected even if the length fits: a value of 4 adds no block, so 35 bytes
    // alone would otherwise pass.
    return out.motionFlags <= 3 && Complete(in, bytes * 8);
}

bool Decode(const std::vector<uint8_t>& payload, ObjectIdMsg& out)
{
    BitReader in(payload);
    out.id = in.ReadU16();
    return Complete(in, 2 * 8);
}

bool Decode(const std::vector<uint8_t>& payload, ObjectAlphaMsg& out)
{
    BitReader in(payload);
    out.id = in.ReadU16();
    out.alpha = in.ReadU8();
    out.duration = in.ReadU16();
    return Complete(in, 5 * 8);
}

bool Decode(const std::vector<uint8_t>& payload, ObjectReportFlagsMsg& out)
{
    BitReader in(payload);
    out.id = in.ReadU16();
    out.flags = in.ReadU8();
    return Complete(in, 3 * 8);
}

bool Decode(const std::vector<uint8_t>& payload, ObjectRotateToMsg& out)
{
    BitReader in(payload);
    out.id = in.ReadU16();
    out.duration = in.ReadU16();
    out.from = in.ReadQuaternion();
    out.to = in.ReadQuaternion();
    // 2 id + 2 duration + two quaternions of 16 = 36 bytes.
    return Complete(in, 36 * 8);
}

bool Decode(const std::vector<uint8_t>& payload, ObjectMoveToMsg& out)
{
    BitReader in(payload);
    out.id = in.ReadU16();
    out.duration = in.ReadU16();
    out.from = in.ReadVector3();
    out.to = in.ReadVector3();
    return Complete(in, 28 * 8);
}

bool Decode(const std::vector<uint8_t>& payload, ObjectRotationMsg& out)
{
    BitReader in(payload);
    out.id = in.ReadU16();
    out.rotation = in.ReadQuaternion();
    return Complete(in, 18 * 8);
}

bool Decode(const std::vector<uint8_t>& payload, ObjectPositionMsg& out)
{
    BitReader in(payload);
    out.id = in.ReadU16();
    out.position = in.ReadVector3();
    return Complete(in, 14 * 8);
}

bool Decode(const std::vector<uint8_t>& payload, CheckpointCreateMsg& out)
{
    BitReader in(payload);
    out.id = in.ReadU16();
    out.sphere = in.ReadU8();
    out.position = in.ReadVector3();
    ReadColour(in, out.red, out.green, out.blue, out.alpha);
    out.radius = in.ReadFloat();
    // A sphere byte other than 0 or 1 fails even when all 23 bytes are there.
    return out.sphere <= 1 && Complete(in, 23 * 8);
}

bool Decode(const std::vector<uint8_t>& payload, CheckpointIdMsg& out)
{
    BitReader in(payload);
    out.id = in.ReadU16();
    return Complete(in, 2 * 8);
}

bool Decode(const std::vector<uint8_t>& payload, CheckpointUpdateMsg& out)
{
    BitReader in(payload);
    out.id = in.ReadU16();
    // No field tells the two forms apart, so the payload size has to choose before anything after
    // the id is read. Any size other than 14 is taken as the radius form and must then be exactly
    // 6 bytes.
    out.isPosition = payload.size() == 14;
    if (out.isPosition) {
        out.position = ReadFloats3(in);
        return Complete(in, 14 * 8);
    }
    out.radius = in.ReadFloat();
    return Complete(in, 6 * 8);
}

bool Decode(const std::vector<uint8_t>& payload, CheckpointColourMsg& out)
{
    BitReader in(payload);
    out.id = in.ReadU16();
    ReadColour(in, out.red, out.green, out.blue, out.alpha);
    return Complete(in, 6 * 8);
}

bool Decode(const std::vector<uint8_t>& payload, KeyBindsMsg& out)
{
    BitReader in(payload);
    const uint8_t count = in.ReadU8();
    // Emptied first, so a reused struct does not keep binds from an earlier message.
    out.binds.clear();
    out.allRemoved = count == 255;
    // 255 is a marker, not a count, and has to stand alone in the payload; it is handled before
    // the range test below, which would refuse it.
    if (out.allRemoved)
        return Complete(in, 8);
    // Each bind takes 5 bytes: id, onRelease and three keys. Two binds therefore need 1 + 10 = 11
    // bytes. With the exact size settled here, the loop cannot run past the end and no Complete
    // call is needed after it.
    if (count == 0 || count > 50 || payload.size() != 1 + size_t(count) * 5)
        return false;
    for (int i = 0; i < count; ++i) {
        KeyBindsMsgEntry entry;
        entry.id = in.ReadU8();
        entry.onRelease = in.ReadU8();
        for (uint8_t& key : entry.keys)
            key = in.ReadU8();
        // Ids run from 0 to 49. A bad entry fails the whole message, though entries before it stay
        // in out.binds.
        if (entry.id >= 50 || entry.onRelease > 1)
            return false;
        out.binds.push_back(entry);
    }
    return true;
}

bool Decode(const std::vector<uint8_t>& payload, BlipCreateMsg& out)
{
    BitReader in(payload);
    out.index = in.ReadU8();
    out.position = in.ReadVector3();
    out.scale = in.ReadU8();
    out.colour = in.ReadU32();
    out.sprite = in.ReadU8();
    // Index 99 is the highest accepted; the layout is 1 + 12 + 1 + 4 + 1 = 19 bytes.
    return out.index < 100 && Complete(in, 19 * 8);
}

bool Decode(const std::vector<uint8_t>& payload, BlipDestroyMsg& out)
{
    BitReader in(payload);
    out.index = in.ReadU8();
    return out.index < 100 && Complete(in, 8);
}

bool Decode(const std::vector<uint8_t>& payload, RadioStreamMsg& out)
{
    BitReader in(payload);
    out.station = in.ReadU8();
    const uint8_t urlLength = in.ReadU8();
    // The length byte comes from the payload itself, so it is compared with what is left before
    // that much text is read.
    if (in.BitsLeft() < size_t(urlLength) * 8)
        return false;
    out.url = in.ReadText(urlLength);
    const uint8_t nameLength = in.ReadU8();
    // The extra 1 reserves the flag bit behind the name, which may have 23 characters at most.
    if (nameLength > 23 || in.BitsLeft() < size_t(nameLength) * 8 + 1)
        return false;
    out.name = in.ReadText(nameLength);
    out.flag = in.ReadBit();
    // The flag is a single bit, so the payload ends in up to 7 unused bits; a whole spare byte
    // fails. With a 10-byte url and a 5-byte name the reader must stop at (3 + 15) * 8 + 1 = 145
    // bits, in a payload of 19 bytes. The 3 covers the station and the two length bytes.
    return out.station >= 11 && out.station <= 30 && in.BitsLeft() < 8 &&
           in.BitPosition() == (3 + size_t(urlLength) + nameLength) * 8 + 1;
}

bool DecodeWorldMessage(int id, const std::vector<uint8_t>& payload)
{
    switch (id) {
    case MSG_PICKUP_CREATE: return DecodesAs<PickupCreateMsg>(payload);
    case MSG_PICKUP_DESTROY:
    case MSG_PICKUP_REFRESH: return DecodesAs<PickupKeyMsg>(payload);
    case MSG_PICKUP_ALPHA: return DecodesAs<PickupAlphaMsg>(payload);
    case MSG_PICKUP_POSITION: return DecodesAs<PickupPositionMsg>(payload);
    case MSG_OBJECT_CREATE: return DecodesAs<ObjectCreateMsg>(payload);
    case MSG_OBJECT_DESTROY: return DecodesAs<ObjectIdMsg>(payload);
    case MSG_OBJECT_ALPHA: return DecodesAs<ObjectAlphaMsg>(payload);
    case MSG_OBJECT_REPORT_FLAGS: return DecodesAs<ObjectReportFlagsMsg>(payload);
    case MSG_OBJECT_ROTATE_TO: return DecodesAs<ObjectRotateToMsg>(payload);
    case MSG_OBJECT_MOVE_TO: return DecodesAs<ObjectMoveToMsg>(payload);
    case MSG_OBJECT_ROTATION: return DecodesAs<ObjectRotationMsg>(payload);
    case MSG_OBJECT_POSITION: return DecodesAs<ObjectPositionMsg>(payload);
    case MSG_CHECKPOINT_CREATE: return DecodesAs<CheckpointCreateMsg>(payload);
    case MSG_CHECKPOINT_DESTROY: return DecodesAs<CheckpointIdMsg>(payload);
    case MSG_CHECKPOINT_UPDATE: return DecodesAs<CheckpointUpdateMsg>(payload);
    case MSG_CHECKPOINT_COLOUR: return DecodesAs<CheckpointColourMsg>(payload);
    case MSG_KEY_BINDS: return DecodesAs<KeyBindsMsg>(payload);
    case MSG_BLIP_CREATE: return DecodesAs<BlipCreateMsg>(payload);
    case MSG_BLIP_DESTROY: return DecodesAs<BlipDestroyMsg>(payload);
    case MSG_RADIO_STREAM: return DecodesAs<RadioStreamMsg>(payload);
    // Looks the same to the caller as a malformed payload, whereas DecodeVehicleMessage returns
    // nullopt for an identifier it does not know.
    default: return false;
    }
}
