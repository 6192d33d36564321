#include "world/checkpoint.h"

CCheckpoint::CCheckpoint(CCheckpointPool& pool, int id, uint32_t key) : CEntity(EntityKind::Checkpoint, id, key), m_pool(pool)
{
}

CCheckpoint::~CCheckpoint()
{
    m_pool.OnDeleting(*this);
    m_pool.Unlink(m_activeNode);
    m_pool.ReleaseSlot(m_nId);
}
