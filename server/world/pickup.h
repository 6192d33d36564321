#pragma once
// CPickup and CPickupPool: pickups 0 to 1999, named to clients by a key with
// the slot in bits 0-10 and the slot's generation above.
// Only what the pool needs lives here so far; the pickup's own state and
// behaviour join it with the rest of its subsystem.
#include <cstdint>

#include "world/world_entity_pool.h"

class CPickupPool;

class CPickup final : public CEntity {
public:
    CPickup(CPickupPool& pool, int id, uint32_t key);
    ~CPickup() override;

private:
    CPickupPool& m_pool;
};

struct PickupPoolRules {
    static constexpr int SLOT_COUNT = 2000;
    static constexpr int FIRST_ID = 0;
    static constexpr int KEY_SHIFT = 11;
    static constexpr int PLUGIN_KIND = 3;
};

class CPickupPool final : public CWorldEntityPool<CPickup, PickupPoolRules, CPickupPool> {
public:
    CPickupPool() = default;
    ~CPickupPool() { DestroyAll(); }
};
