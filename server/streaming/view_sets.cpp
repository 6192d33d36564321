/*
 * Backs the view sets with one flat bit table per purpose and a pool of list entries. AddEntry
 * draws an entry from the pool and ClearSlot gives entries back, so the pool grows only when its
 * free list is empty.
 */
#include "streaming/view_sets.h"

#include <new>

CViewSets::CViewSets()
    : m_aStreamed(static_cast<size_t>(STREAM_VIEWER_COUNT) * WORDS_PER_SLOT, 0),
      m_aListed(static_cast<size_t>(STREAM_VIEWER_COUNT) * WORDS_PER_SLOT, 0),
      m_apHeads(static_cast<size_t>(STREAM_VIEWER_COUNT) * ENTITY_KIND_COUNT, nullptr)
{
}

bool CViewSets::AddEntry(int owner, EntityKind kind, int id)
{
    if (IsListed(owner, kind, id))
        return true;
    // Taken before anything is changed, so a failure leaves the list and the listed bit as they
    // were.
    CEntry* entry = Take();
    if (!entry)
        return false;
    CEntry*& head = Head(owner, kind);
    entry->nId = id;
    entry->pNext = head;
    head = entry;
    SetBit(m_aListed, owner, kind, id, true);
    return true;
}

void CViewSets::ClearSlot(int slot, EntityKind kind)
{
    CEntry*& head = Head(slot, kind);
    while (CEntry* entry = head) {
        head = entry->pNext;
        Free(entry);
    }
    // Both bit tables share one layout, so one range serves both. With 129 words per slot, the
    // vehicles of slot 2 start at word 2 * 129 + 2 = 260 and take 16 words.
    const size_t first = WordIndex(slot, kind, 0);
    const size_t count = static_cast<size_t>(KindBitsetWords(KindIndex(kind)));
    for (size_t i = 0; i < count; ++i) {
        m_aListed[first + i] = 0;
        m_aStreamed[first + i] = 0;
    }
}

CViewSets::CEntry* CViewSets::Take()
{
    if (!m_pFree) {
        std::unique_ptr<CEntry[]> block(new (std::nothrow) CEntry[ENTRIES_PER_BLOCK]);
        if (!block)
            return nullptr;
        for (size_t i = 0; i < ENTRIES_PER_BLOCK; ++i) {
            block[i].pNext = m_pFree;
            m_pFree = &block[i];
        }
        m_blocks.push_back(std::move(block));
    }
    CEntry* entry = m_pFree;
    m_pFree = entry->pNext;
    ++m_nInUse;
    return entry;
}

void CViewSets::Free(CEntry* entry)
{
    entry->pNext = m_pFree;
    m_pFree = entry;
    --m_nInUse;
}
