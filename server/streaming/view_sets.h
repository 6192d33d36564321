#pragma once
// CViewSets: for every player slot and entity kind, the set of entities
// streamed in for that player (a bitset, so the test is one bit) and a list
// of entries for walking them (from a pooled free list), each with a
// "listed" bit so that an entity stands at most once in a list.
//
// The streamed-in bits are indexed by viewer; the lists and listed bits by
// their owner. For vehicles, pickups, objects and checkpoints the owner is
// the viewer and the entries are entity ids. For players the owner is the
// subject and its entries are the viewers that have it streamed in.
//
// Entries are dropped lazily: streaming out only clears the bit, and a walk
// drops the entries its caller reports stale. Entry blocks are never
// released, so a steady state allocates nothing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "entities/entity.h"

constexpr int ENTITY_KIND_COUNT = 5;
constexpr int STREAM_VIEWER_COUNT = 100;

// The ids each kind may have.
struct KindIdRange {
    int first;
    int last;
};
constexpr KindIdRange KIND_ID_RANGES[ENTITY_KIND_COUNT] = {
    {0, 99},    // players
    {1, 1000},  // vehicles
    {0, 1999},  // pickups
    {0, 2999},  // objects
    {0, 1999},  // checkpoints
};

inline int KindIndex(EntityKind kind) { return static_cast<int>(kind); }
inline bool IsKindId(EntityKind kind, int id)
{
    const int k = KindIndex(kind);
    return k >= 0 && k < ENTITY_KIND_COUNT && id >= KIND_ID_RANGES[k].first && id <= KIND_ID_RANGES[k].last;
}

// 64-bit words of one kind's bitset: players 2, vehicles 16, pickups 32,
// objects 47, checkpoints 32 (ids index the bits directly).
constexpr int KindBitsetWords(int k) { return (KIND_ID_RANGES[k].last + 64) / 64; }

class CViewSets {
public:
    static constexpr size_t ENTRIES_PER_BLOCK = 500;

    CViewSets();
    CViewSets(const CViewSets&) = delete;
    CViewSets& operator=(const CViewSets&) = delete;

    // Callers check the slot and IsKindId first.
    bool Test(int viewer, EntityKind kind, int id) const { return TestBit(m_aStreamed, viewer, kind, id); }
    void Set(int viewer, EntityKind kind, int id) { SetBit(m_aStreamed, viewer, kind, id, true); }
    void Clear(int viewer, EntityKind kind, int id) { SetBit(m_aStreamed, viewer, kind, id, false); }
    bool IsListed(int owner, EntityKind kind, int id) const { return TestBit(m_aListed, owner, kind, id); }

    // Puts the id at the head of the owner's list unless it is listed
    // already. False only when no entry could be allocated.
    bool AddEntry(int owner, EntityKind kind, int id);

    // Walks the owner's list, newest first. keep(id) returns false for a
    // stale entry, which is dropped (its listed bit cleared) at once. keep
    // may stream entities in or out (add entries, change bits) but must not
    // walk or clear this same list.
    template <class TKeep>
    void Walk(int owner, EntityKind kind, TKeep&& keep)
    {
        CEntry** link = &Head(owner, kind);
        while (CEntry* entry = *link) {
            if (keep(static_cast<int>(entry->nId))) {
                link = &entry->pNext;
                continue;
            }
            *link = entry->pNext;
            SetBit(m_aListed, owner, kind, entry->nId, false);
            Free(entry);
        }
    }

    // Drops the owner's whole list and clears its listed bits and, for the
    // same slot as viewer, its streamed-in bits of that kind.
    void ClearSlot(int slot, EntityKind kind);

    // Entries taken from the pool, and blocks allocated (for tests and the
    // benchmark).
    size_t EntriesInUse() const { return m_nInUse; }
    size_t BlockCount() const { return m_blocks.size(); }

private:
    struct CEntry {
        CEntry* pNext;
        int32_t nId;
    };
    static constexpr int KIND_WORD_OFFSET[ENTITY_KIND_COUNT + 1] = {
        0,
        KindBitsetWords(0),
        KindBitsetWords(0) + KindBitsetWords(1),
        KindBitsetWords(0) + KindBitsetWords(1) + KindBitsetWords(2),
        KindBitsetWords(0) + KindBitsetWords(1) + KindBitsetWords(2) + KindBitsetWords(3),
        KindBitsetWords(0) + KindBitsetWords(1) + KindBitsetWords(2) + KindBitsetWords(3) + KindBitsetWords(4),
    };
    static constexpr int WORDS_PER_SLOT = KIND_WORD_OFFSET[ENTITY_KIND_COUNT];
    using Bits = std::vector<uint64_t>;

    static size_t WordIndex(int slot, EntityKind kind, int id)
    {
        return static_cast<size_t>(slot) * WORDS_PER_SLOT + static_cast<size_t>(KIND_WORD_OFFSET[KindIndex(kind)]) +
               static_cast<size_t>(id / 64);
    }
    static bool TestBit(const Bits& bits, int slot, EntityKind kind, int id)
    {
        return (bits[WordIndex(slot, kind, id)] >> (id % 64)) & 1u;
    }
    static void SetBit(Bits& bits, int slot, EntityKind kind, int id, bool on)
    {
        uint64_t& word = bits[WordIndex(slot, kind, id)];
        const uint64_t mask = uint64_t{1} << (id % 64);
        word = on ? (word | mask) : (word & ~mask);
    }
    CEntry*& Head(int owner, EntityKind kind)
    {
        return m_apHeads[static_cast<size_t>(owner) * ENTITY_KIND_COUNT + static_cast<size_t>(KindIndex(kind))];
    }
    CEntry* Take();
    void Free(CEntry* entry);

    Bits m_aStreamed;
    Bits m_aListed;
    std::vector<CEntry*> m_apHeads;
    CEntry* m_pFree = nullptr;
    std::vector<std::unique_ptr<CEntry[]>> m_blocks;
    size_t m_nInUse = 0;
};
