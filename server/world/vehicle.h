#pragma once
// CVehicle and CVehiclePool: vehicles 1 to 1000 (id 0 means no vehicle).
// Only what the pool needs lives here so far; the vehicle's own state and
// behaviour join it with the rest of its subsystem.
#include <cstdint>

#include "world/world_entity_pool.h"

class CVehiclePool;

class CVehicle final : public CEntity {
public:
    CVehicle(CVehiclePool& pool, int id, uint32_t key);
    ~CVehicle() override;

private:
    CVehiclePool& m_pool;
};

struct VehiclePoolRules {
    static constexpr int SLOT_COUNT = 1000;
    static constexpr int FIRST_ID = 1;
    static constexpr int KEY_SHIFT = 0;
    static constexpr int PLUGIN_KIND = 1;
};

class CVehiclePool final : public CWorldEntityPool<CVehicle, VehiclePoolRules, CVehiclePool> {
public:
    CVehiclePool() = default;
    ~CVehiclePool() { DestroyAll(); }
};
