#include "world/vehicle.h"

CVehicle::CVehicle(CVehiclePool& pool, int id, uint32_t key) : CEntity(EntityKind::Vehicle, id, key), m_pool(pool)
{
}

CVehicle::~CVehicle()
{
    m_pool.OnDeleting(*this);
    m_pool.Unlink(m_activeNode);
    m_pool.ReleaseSlot(m_nId);
}
