#pragma once
// CCheckpoint and CCheckpointPool: checkpoints and spheres 0 to 1999.
// Only what the pool needs lives here so far; the checkpoint's own state and
// behaviour join it with the rest of its subsystem.
#include <cstdint>

#include "world/world_entity_pool.h"

class CCheckpointPool;

class CCheckpoint final : public CEntity {
public:
    CCheckpoint(CCheckpointPool& pool, int id, uint32_t key);
    ~CCheckpoint() override;

private:
    CCheckpointPool& m_pool;
};

struct CheckpointPoolRules {
    static constexpr int SLOT_COUNT = 2000;
    static constexpr int FIRST_ID = 0;
    static constexpr int KEY_SHIFT = 0;
    static constexpr int PLUGIN_KIND = 8;
};

class CCheckpointPool final : public CWorldEntityPool<CCheckpoint, CheckpointPoolRules, CCheckpointPool> {
public:
    CCheckpointPool() = default;
    ~CCheckpointPool() { DestroyAll(); }
};
