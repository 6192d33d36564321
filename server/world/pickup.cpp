#include "world/pickup.h"

CPickup::CPickup(CPickupPool& pool, int id, uint32_t key) : CEntity(EntityKind::Pickup, id, key), m_pool(pool)
{
}

CPickup::~CPickup()
{
    m_pool.OnDeleting(*this);
    m_pool.Unlink(m_activeNode);
    m_pool.ReleaseSlot(m_nId);
}
