#include "world/object.h"

CObject::CObject(CObjectPool& pool, int id, uint32_t key) : CEntity(EntityKind::Object, id, key), m_pool(pool)
{
}

CObject::~CObject()
{
    m_pool.OnDeleting(*this);
    m_pool.Unlink(m_activeNode);
    m_pool.ReleaseSlot(m_nId);
}
