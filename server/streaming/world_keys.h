#pragma once
// CWorldKeyList: the distinct world keys that plugins set, in ascending
// order of their 8-byte value (the first of the four 16-bit values in the
// low bits), and the 221 messages that carry them.
#include <cstddef>
#include <cstdint>
#include <set>

#include "shared/wire.h"

enum WorldKeyMode : uint8_t {
    WORLD_KEYS_ADDED = 0,
    WORLD_KEYS_REMOVED = 1,
};

class CWorldKeyList {
public:
    static constexpr size_t KEYS_PER_MESSAGE = 10;

    static uint64_t MakeKey(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
    {
        return uint64_t{a} | (uint64_t{b} << 16) | (uint64_t{c} << 32) | (uint64_t{d} << 48);
    }

    // False when nothing changed (already there, or not there).
    bool Add(uint64_t key) { return m_keys.insert(key).second; }
    bool Remove(uint64_t key) { return m_keys.erase(key) != 0; }
    void Clear() { m_keys.clear(); }
    size_t Count() const { return m_keys.size(); }
    const std::set<uint64_t>& Keys() const { return m_keys; }

    // One message 221 with the given keys.
    static void WriteMessage(BitWriter& out, WorldKeyMode mode, const uint64_t* keys, size_t count);

    // Calls send(const BitWriter&) for each message of at most ten keys
    // that carries the whole list in ascending order; nothing when empty.
    template <class TSend>
    void ForEachMessage(WorldKeyMode mode, TSend&& send) const
    {
        uint64_t batch[KEYS_PER_MESSAGE];
        size_t count = 0;
        for (uint64_t key : m_keys) {
            batch[count++] = key;
            if (count == KEYS_PER_MESSAGE) {
                BitWriter out;
                WriteMessage(out, mode, batch, count);
                send(static_cast<const BitWriter&>(out));
                count = 0;
            }
        }
        if (count != 0) {
            BitWriter out;
            WriteMessage(out, mode, batch, count);
            send(static_cast<const BitWriter&>(out));
        }
    }

private:
    std::set<uint64_t> m_keys;
};
