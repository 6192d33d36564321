#pragma once
// The shape every slot that works on one entity shares, so that each family
// states only what its slot does:
//
//     uint8_t TAZU_CALL IsPlayerAdmin(int32_t playerId)
//     {
//         return EntityValue<uint8_t>(FindPlayer(playerId), 0, [](const CPlayer& p) { return p.m_bAdmin ? 1 : 0; });
//     }
//     int32_t TAZU_CALL SetPlayerAdmin(int32_t playerId, uint8_t isAdmin)
//     {
//         return EntityAction(FindPlayer(playerId), [&](CPlayer& p) { p.m_bAdmin = isAdmin != 0; });
//     }
//
// The entity is looked up with its pool's Get, so one being deleted is still
// found: getters answer for it, actions do nothing and report Ok. Both end
// with the one trailing last-error call (function_table.h), after the action
// has run (callbacks it raises may set the last error on the way).
#include <cstdint>
#include <type_traits>

#include "entities/entity_hold.h"
#include "plugins/function_table.h"

// A getter: `failure` with NotFound when there is no entity, else what
// `get(entity)` gives, with Ok.
template <class T, class TEntity, class TGet>
T EntityValue(const TEntity* entity, T failure, TGet&& get)
{
    if (!entity)
        return FuncValue<T>(failure, NotFound);
    return FuncValue<T>(static_cast<T>(get(*entity)), Ok);
}

// A getter of one of the entity's numbered things (an option, a seat, a
// rule): as EntityValue, and `failure` with OutOfRange when `inRange` is
// false.
template <class T, class TEntity, class TGet>
T EntityValueAt(const TEntity* entity, bool inRange, T failure, TGet&& get)
{
    if (!entity)
        return FuncValue<T>(failure, NotFound);
    if (!inRange)
        return FuncValue<T>(failure, OutOfRange);
    return FuncValue<T>(static_cast<T>(get(*entity)), Ok);
}

// An action: NotFound when there is no entity; Ok, and nothing done, for one
// being deleted; else runs `act(entity)` and reports Ok, or the code it
// returns when it returns one. The entity is held while the action runs: a
// callback the action raises (a vehicle's occupants getting out, say) may
// delete it, and the action must still be able to look at it afterwards. A
// deletion meanwhile completes before the last error is set.
template <class TEntity, class TAct>
int32_t EntityAction(TEntity* entity, TAct&& act)
{
    if (!entity)
        return FuncResult(NotFound);
    if (entity->IsPendingDelete())
        return FuncResult(Ok);
    CEntityHold hold(entity);
    int32_t code = Ok;
    if constexpr (std::is_void_v<decltype(act(*entity))>)
        act(*entity);
    else
        code = act(*entity);
    hold.Release();
    return FuncResult(code);
}

// The entity with this id in the pool, or null (also while there is no
// pool).
template <class TPool>
auto FindIn(TPool* pool, int32_t id) -> decltype(pool->Get(id))
{
    return pool ? pool->Get(id) : nullptr;
}
