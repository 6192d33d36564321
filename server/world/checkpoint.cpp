#include "world/checkpoint.h"

CCheckpoint::CCheckpoint(CCheckpointPool& pool, int id, uint32_t key) : m_pool(pool), m_nId(id), m_uKey(key)
{
    m_pool.Link(m_activeNode, this);
}

CCheckpoint::~CCheckpoint()
{
    PluginManager().OnEntityCreatedOrDeleted(CheckpointPoolRules::PLUGIN_KIND, m_nId, true);
    m_pool.Unlink(m_activeNode);
    m_pool.ReleaseSlot(m_nId);
}
