#pragma once
// CEntity: what every pooled entity (player, vehicle, pickup, object,
// checkpoint) has in common, so that the pools, the world grid and streaming
// can treat the five kinds alike: its id and key, its world and position,
// its node in its pool's active list and its node in the world grid.
//
// The entity classes add their own state and write their destructors, which
// unregister the entity in the order that kind needs (see entity_pool.h).
#include <cstdint>

#include "refcounter.h"
#include "shared/vector.h"

class CEntity;
class CSectorGrid;

// One intrusive doubly linked node, embedded in the entity: for its pool's
// active list and for the world-grid cell it lies in. A node whose owner is
// null is not linked.
struct CListNode {
    CEntity* pOwner = nullptr;
    CListNode* pOlder = nullptr;  // towards the tail (older entries)
    CListNode* pNewer = nullptr;  // towards the head (newer entries)
    bool IsLinked() const { return pOwner != nullptr; }
};

enum class EntityKind : uint8_t {
    Player,
    Vehicle,
    Pickup,
    Object,
    Checkpoint,
};

class CEntity : public IRefCounter {
public:
    CEntity(EntityKind kind, int id, uint32_t key) : m_eKind(kind), m_nId(id), m_uKey(key) {}
    CEntity(const CEntity&) = delete;
    CEntity& operator=(const CEntity&) = delete;

    EntityKind GetKind() const { return m_eKind; }
    int GetId() const { return m_nId; }
    uint32_t GetKey() const { return m_uKey; }
    uint16_t GetWorld() const { return m_usWorld; }
    const Vector3& GetPosition() const { return m_vecPosition; }

    const EntityKind m_eKind;
    const int32_t m_nId;
    uint32_t m_uKey;  // pickups renew theirs (a new generation of the same slot)
    uint16_t m_usWorld = 1;
    Vector3 m_vecPosition;
    // Linked by the pool while the entity is live (see CEntityPool::Link).
    CListNode m_activeNode;
    // The grid of the entity's kind and its node in one cell of it, kept by
    // the grid: the cell number while linked, -1 otherwise.
    CSectorGrid* m_pGrid = nullptr;
    CListNode m_gridNode;
    int32_t m_nGridCell = -1;
};
