/*
 * Copies the settings and the players' names into a new snapshot, handed out as const so that its
 * holders can only read it; without a pool it has settings alone.
 */
#include "session/query_state.h"

#include "platform/server_config.h"
#include "players/player_pool.h"

// AddPlayer is given pool slots, so both sides must agree on their range.
static_assert(MAX_PLAYERS == QuerySnapshot::MAX_PLAYERS, "one query entry per player slot");
static_assert(sizeof(CPlayer::m_szName) <= QuerySnapshot::NAME_CAPACITY, "a nickname fits its query entry");

std::shared_ptr<const QuerySnapshot> BuildQuerySnapshot(const ServerConfig& config, const CPlayerPool* pool)
{
    auto snapshot = std::make_shared<QuerySnapshot>();
    snapshot->SetSettings(config);
    // Every player the pool holds, so that the count matches the pool's own.
    if (pool) {
        for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
            if (const CPlayer* player = pool->Get(slot))
                snapshot->AddPlayer(slot, player->GetName());
        }
    }
    return snapshot;
}
