#include "streaming/world_keys.h"

#include "shared/message_ids.h"

void CWorldKeyList::WriteMessage(BitWriter& out, WorldKeyMode mode, const uint64_t* keys, size_t count)
{
    out.WriteU8(MSG_WORLD_KEY_LIST);
    out.WriteU8(mode);
    out.WriteU8(static_cast<uint8_t>(count));
    // Each key is one 8-byte block, reversed as a whole: its value most
    // significant byte first.
    for (size_t i = 0; i < count; ++i)
        out.WriteU64(keys[i]);
}
