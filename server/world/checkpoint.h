#pragma once
// CCheckpoint and CCheckpointPool: checkpoints and spheres 0 to 1999.
// Only what the pool needs lives here so far; the checkpoint's own state and
// behaviour join it with the rest of its subsystem.
#include <cstdint>

#include "players/entity_pool.h"

class CCheckpointPool;

class CCheckpoint : public IRefCounter {
public:
    CCheckpoint(CCheckpointPool& pool, int id, uint32_t key);
    ~CCheckpoint() override;
    CCheckpoint(const CCheckpoint&) = delete;
    CCheckpoint& operator=(const CCheckpoint&) = delete;

    int GetId() const { return m_nId; }
    uint32_t GetKey() const { return m_uKey; }

    CListNode m_activeNode;

private:
    CCheckpointPool& m_pool;
    int32_t m_nId;
    uint32_t m_uKey;
};

struct CheckpointPoolRules {
    static constexpr int SLOT_COUNT = 2000;
    static constexpr int FIRST_ID = 0;
    static constexpr int KEY_SHIFT = 0;
    static constexpr int PLUGIN_KIND = 8;
};

class CCheckpointPool final : public CEntityPool<CCheckpoint, CheckpointPoolRules, CCheckpointPool> {
public:
    CCheckpointPool() = default;
    ~CCheckpointPool() { DestroyAll(); }
};
