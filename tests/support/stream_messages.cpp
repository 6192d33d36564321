/*
 * Turns streaming payloads into structs and reports whether each payload had exactly the length of
 * its layout. The Decode overloads read first and judge afterwards, so the output is written even
 * when the result is false and counts only on true. DecodeStreamMessage picks the struct by
 * identifier and returns just the verdict.
 */
#include "support/stream_messages.h"

#include "shared/message_ids.h"
#include "shared/wire.h"
#include "support/decode_support.h"

namespace {

using decode_support::DecodesAs;

bool CompleteBytes(const BitReader& in, size_t expectedBytes)
{
    return decode_support::Complete(in, expectedBytes * 8);
}

}  // namespace

bool Decode(const std::vector<uint8_t>& payload, PlayerStreamInMsg& out)
{
    BitReader in(payload);
    out.key = in.ReadU32();
    out.team = in.ReadU8();
    out.skin = in.ReadU8();
    out.alpha = in.ReadU8();
    out.position = in.ReadVector3();
    out.heading = in.ReadFloat();
    out.vehicle = in.ReadU16();
    out.seat = in.ReadU8();
    out.options = in.ReadU16();
    // 4 + 1 + 1 + 1 + 12 + 4 + 2 + 1 + 2 bytes, in the order read above.
    return CompleteBytes(in, 28);
}

bool Decode(const std::vector<uint8_t>& payload, PlayerStreamOutMsg& out)
{
    BitReader in(payload);
    out.key = in.ReadU32();
    return CompleteBytes(in, 4);
}

bool Decode(const std::vector<uint8_t>& payload, FarPlayersMsg& out)
{
    BitReader in(payload);
    const uint8_t count = in.ReadU8();
    // Drops the entries of an earlier decode, so a struct can be used again.
    out.players.clear();
    for (int i = 0; i < count; ++i) {
        // The little-endian record reversed as a whole: z, y, x, slot.
        FarPlayerEntry entry;
        entry.z = in.ReadI16();
        entry.y = in.ReadI16();
        entry.x = in.ReadI16();
        entry.slot = in.ReadU8();
        out.players.push_back(entry);
    }
    // One count byte and 7 bytes per record: three players take 22 bytes, none takes 1. The count
    // is a single byte, so the loop ends after at most 255 records even when the payload is too
    // short for them.
    return CompleteBytes(in, 1 + 7 * static_cast<size_t>(count));
}

bool Decode(const std::vector<uint8_t>& payload, WorldKeyListMsg& out)
{
    BitReader in(payload);
    out.mode = in.ReadU8();
    const uint8_t count = in.ReadU8();
    out.keys.clear();
    for (int i = 0; i < count; ++i)
        out.keys.push_back(in.ReadU64());
    // Values are checked here as well as length: an empty list is refused although its 2 bytes
    // would fit the formula, and the longest accepted list, ten keys, takes 82 bytes.
    return out.mode <= 1 && count >= 1 && count <= 10 && CompleteBytes(in, 2 + 8 * static_cast<size_t>(count));
}

bool Decode(const std::vector<uint8_t>& payload, ExplosionMsg& out)
{
    BitReader in(payload);
    out.type = in.ReadU8();
    out.position.x = in.ReadFloat();
    out.position.y = in.ReadFloat();
    out.position.z = in.ReadFloat();
    out.creatorKey = in.ReadU32();
    out.flag = in.ReadU8();
    out.vehicle = in.ReadU16();
    // 1 + 12 + 4 + 1 + 2 bytes.
    return CompleteBytes(in, 20);
}

bool Decode(const std::vector<uint8_t>& payload, SoundMsg& out)
{
    BitReader in(payload);
    out.sound = in.ReadU16();
    out.position.x = in.ReadFloat();
    out.position.y = in.ReadFloat();
    out.position.z = in.ReadFloat();
    return CompleteBytes(in, 14);
}

bool DecodeStreamMessage(int id, const std::vector<uint8_t>& payload)
{
    switch (id) {
    case MSG_PLAYER_STREAM_IN: return DecodesAs<PlayerStreamInMsg>(payload);
    case MSG_PLAYER_STREAM_OUT: return DecodesAs<PlayerStreamOutMsg>(payload);
    case MSG_FAR_PLAYERS: return DecodesAs<FarPlayersMsg>(payload);
    case MSG_WORLD_KEY_LIST: return DecodesAs<WorldKeyListMsg>(payload);
    case MSG_EXPLOSION: return DecodesAs<ExplosionMsg>(payload);
    case MSG_SOUND: return DecodesAs<SoundMsg>(payload);
    // An unlisted identifier gives the same answer as a malformed payload, so the caller cannot
    // tell the two apart.
    default: return false;
    }
}
