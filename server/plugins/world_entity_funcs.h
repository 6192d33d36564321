#pragma once
// What the pickup, object and checkpoint slots share beyond entity_funcs.h:
// deletion, the streamed-in query and the position getter.
#include <cstdint>

#include "players/player_pool.h"
#include "plugins/entity_funcs.h"

// The pool's Delete: NotFound when the id names nothing.
template <class TPool>
int32_t DeleteIn(TPool* pool, int32_t id)
{
    if (!FindIn(pool, id))
        return FuncResult(NotFound);
    pool->Delete(id);
    return FuncResult(Ok);
}

// Whether the entity is streamed in for the player; NotFound (and 0) when
// either names nothing.
template <class TPool>
uint8_t StreamedFor(TPool* pool, const CPlayerPool* players, int32_t id, int32_t playerId)
{
    if (!FindIn(pool, id) || !FindIn(players, playerId))
        return FuncValue<uint8_t>(0, NotFound);
    return FuncValue<uint8_t>(pool->IsStreamedFor(id, playerId) ? 1 : 0, Ok);
}

// Fills the non-null outputs with the three components, or with 0 and
// NotFound when there is no entity.
inline int32_t PutVector(bool found, const Vector3& v, float* x, float* y, float* z)
{
    const Vector3 out = found ? v : Vector3();
    if (x)
        *x = out.x;
    if (y)
        *y = out.y;
    if (z)
        *z = out.z;
    return FuncResult(found ? Ok : NotFound);
}

template <class TEntity>
int32_t EntityPosition(const TEntity* entity, float* x, float* y, float* z)
{
    return PutVector(entity != nullptr, entity ? entity->GetPosition() : Vector3(), x, y, z);
}
