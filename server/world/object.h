#pragma once
// CObject and CObjectPool: objects 0 to 2999.
// Only what the pool needs lives here so far; the object's own state and
// behaviour join it with the rest of its subsystem.
#include <cstdint>

#include "world/world_entity_pool.h"

class CObjectPool;

class CObject final : public CEntity {
public:
    CObject(CObjectPool& pool, int id, uint32_t key);
    ~CObject() override;

private:
    CObjectPool& m_pool;
};

struct ObjectPoolRules {
    static constexpr int SLOT_COUNT = 3000;
    static constexpr int FIRST_ID = 0;
    static constexpr int KEY_SHIFT = 0;
    static constexpr int PLUGIN_KIND = 2;
};

class CObjectPool final : public CWorldEntityPool<CObject, ObjectPoolRules, CObjectPool> {
public:
    CObjectPool() = default;
    ~CObjectPool() { DestroyAll(); }
};
