#pragma once
// The common shape of every entity pool: a fixed array of slots, an
// intrusive active list (newest first) and, for the kinds that clients know
// by key, a per-slot generation counter.
//
// An entity stays in its slot while it is pending deletion, so Get() still
// finds it and no newcomer can take the slot until its destructor has run.
// The destructor of the entity class undoes its registration (the plugins'
// deleted notice, Unlink(), ReleaseSlot()) in the order that class needs.
//
// The pool knows nothing above the entities: whom a new entity is announced
// to is the concrete pool's business (its OnCreated).
#include <cstdint>
#include <new>
#include <utility>

#include "entities/entity.h"
#include "entities/entity_hold.h"

// TRules provides:
//   SLOT_COUNT   number of slots
//   FIRST_ID     the id of slot 0 (ids run FIRST_ID .. FIRST_ID + SLOT_COUNT - 1)
//   KEY_SHIFT    0: the key is the id; otherwise key = slot | (generation << KEY_SHIFT)
// TEntity derives from CEntity and is constructed as
// TEntity(TPool&, int id, uint32_t key, args...); its destructor unregisters
// it (Unlink(m_activeNode), ReleaseSlot(id)).
// TPool (the concrete pool) provides OnCreated(TEntity&), called by Create
// once the entity is in its slot and linked, while Create holds it.
template <class TEntity, class TRules, class TPool>
class CEntityPool {
public:
    static constexpr int SLOT_COUNT = TRules::SLOT_COUNT;
    static constexpr int FIRST_ID = TRules::FIRST_ID;
    static constexpr int LAST_ID = FIRST_ID + SLOT_COUNT - 1;
    static constexpr int KEY_SHIFT = TRules::KEY_SHIFT;

    CEntityPool()
    {
        m_sentinel.pOlder = &m_sentinel;
        m_sentinel.pNewer = &m_sentinel;
    }
    CEntityPool(const CEntityPool&) = delete;
    CEntityPool& operator=(const CEntityPool&) = delete;

    static bool IsValidId(int id) { return id >= FIRST_ID && id <= LAST_ID; }

    TEntity* Get(int id) const { return IsValidId(id) ? m_apSlots[id - FIRST_ID] : nullptr; }
    // As Get, but null for an entity on its way out (it takes part in
    // nothing any more).
    TEntity* GetLive(int id) const
    {
        TEntity* entity = Get(id);
        return entity && !entity->IsPendingDelete() ? entity : nullptr;
    }

    // True when this call destroyed the entity. A locked entity only turns
    // inert here; its last Unlock() completes the deletion.
    bool Delete(int id)
    {
        TEntity* entity = Get(id);
        if (!entity)
            return false;
        entity->m_bPendingDelete = true;
        if (entity->m_nLockCounter != 0 || entity->m_bDeleted)
            return false;
        entity->m_bDeleted = true;
        delete entity;
        return true;
    }

    // Builds an entity in the lowest free slot, puts it there and links it
    // before anything else can see it, then raises the concrete pool's
    // OnCreated with the entity held (whoever is told may delete it; the
    // deletion then completes when the hold ends). The id, or -1 when every
    // slot is taken (or memory ran out).
    template <class... TArgs>
    int Create(TArgs&&... args)
    {
        const int id = FindFreeId();
        if (id < 0)
            return -1;
        const uint32_t key = TakeKey(id);
        TEntity* entity = new (std::nothrow) TEntity(static_cast<TPool&>(*this), id, key, std::forward<TArgs>(args)...);
        if (!entity)
            return -1;
        SetSlot(id, entity);
        Link(entity->m_activeNode, entity);
        CEntityHold hold(entity);
        static_cast<TPool&>(*this).OnCreated(*entity);
        return id;
    }

    // Visits every live entity, newest first. The action may delete any
    // entity, the visited one and the next one included: the walk is told
    // when a node it is about to visit goes away.
    template <class TAction>
    void ForEachActive(TAction&& action)
    {
        CWalk walk{m_sentinel.pOlder, m_pWalks};
        m_pWalks = &walk;
        while (walk.pNext != &m_sentinel) {
            CListNode* node = walk.pNext;
            walk.pNext = node->pOlder;
            action(static_cast<TEntity*>(node->pOwner));
        }
        m_pWalks = walk.pOuter;
    }

    // Destroys every remaining entity at once (shutdown). The player pool has
    // its own form that deletes with a disconnect reason.
    void DestroyAll()
    {
        for (int i = 0; i < SLOT_COUNT; ++i) {
            TEntity* entity = m_apSlots[i];
            if (!entity || entity->m_bDeleted)
                continue;
            entity->m_bPendingDelete = true;
            entity->m_bDeleted = true;
            delete entity;
            m_apSlots[i] = nullptr;
        }
    }

    // The key for a new occupant of the slot (the next generation for keyed
    // pools, the id itself for the others).
    uint32_t TakeKey(int id)
    {
        if (KEY_SHIFT == 0 || !IsValidId(id))
            return static_cast<uint32_t>(id);
        const int slot = id - FIRST_ID;
        const uint32_t generation = ++m_auGeneration[slot];
        return static_cast<uint32_t>(slot) | (generation << KEY_SHIFT);
    }
    uint32_t GetGeneration(int id) const { return (KEY_SHIFT != 0 && IsValidId(id)) ? m_auGeneration[id - FIRST_ID] : 0; }

    // Registration, used by the entity classes.
    void Link(CListNode& node, CEntity* owner)
    {
        if (node.pOwner)
            return;
        node.pOwner = owner;
        node.pOlder = m_sentinel.pOlder;
        node.pNewer = &m_sentinel;
        m_sentinel.pOlder->pNewer = &node;
        m_sentinel.pOlder = &node;
    }
    void Unlink(CListNode& node)
    {
        if (!node.pOwner)
            return;
        for (CWalk* walk = m_pWalks; walk; walk = walk->pOuter) {
            if (walk->pNext == &node)
                walk->pNext = node.pOlder;
        }
        node.pOlder->pNewer = node.pNewer;
        node.pNewer->pOlder = node.pOlder;
        node.pOwner = nullptr;
        node.pOlder = nullptr;
        node.pNewer = nullptr;
    }
    void SetSlot(int id, TEntity* entity)
    {
        if (IsValidId(id))
            m_apSlots[id - FIRST_ID] = entity;
    }
    void ReleaseSlot(int id) { SetSlot(id, nullptr); }

    int FindFreeId() const
    {
        for (int i = 0; i < SLOT_COUNT; ++i) {
            if (!m_apSlots[i])
                return FIRST_ID + i;
        }
        return -1;
    }

protected:
    ~CEntityPool() = default;  // the concrete pool destroys what is left first

private:
    struct CWalk {
        CListNode* pNext;
        CWalk* pOuter;
    };

    TEntity* m_apSlots[SLOT_COUNT] = {};
    uint32_t m_auGeneration[KEY_SHIFT != 0 ? SLOT_COUNT : 1] = {};
    CListNode m_sentinel;
    CWalk* m_pWalks = nullptr;
};
