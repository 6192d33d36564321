#pragma once
// The shape the four world entity pools (vehicles, pickups, objects,
// checkpoints) share on top of the generic pool: the plugins hear of every
// creation and deletion, with the kind number of TRules::PLUGIN_KIND.
#include "entities/entity_pool.h"
#include "plugins/plugin_manager.h"

template <class TEntity, class TRules, class TPool>
class CWorldEntityPool : public CEntityPool<TEntity, TRules, TPool> {
public:
    static constexpr int PLUGIN_KIND = TRules::PLUGIN_KIND;

    // Called by Create, with the entity held.
    void OnCreated(TEntity& entity) { PluginManager().OnEntityCreated(&entity, PLUGIN_KIND, entity.GetId()); }
    // Called by the entity's destructor at its place in the kind's order.
    void OnDeleting(TEntity& entity) { PluginManager().OnEntityCreatedOrDeleted(PLUGIN_KIND, entity.GetId(), true); }

protected:
    ~CWorldEntityPool() = default;
};
