#include "net/query_snapshot.h"

#include <cstring>

#include "core/config.h"
#include "core/server.h"
#include "players/player_pool.h"

namespace {

template <size_t N>
void CopyText(char (&dest)[N], const char* src)
{
    size_t length = src ? strnlen(src, N - 1) : 0;
    memcpy(dest, src ? src : "", length);
    dest[length] = '\0';
}

uint16_t ClampToU16(int32_t value)
{
    if (value < 0)
        return 0;
    if (value > 0xFFFF)
        return 0xFFFF;
    return static_cast<uint16_t>(value);
}

static_assert(MAX_PLAYERS == QuerySnapshot::MAX_PLAYERS, "one query entry per player slot");
static_assert(sizeof(CPlayer::m_szName) <= QuerySnapshot::NAME_CAPACITY, "a nickname fits its query entry");

// Every player the pool holds, so that the count matches the pool's own.
void AddPoolPlayers(const CServer& server, QuerySnapshot& snapshot)
{
    const CPlayerPool* pool = server.GetPlayerPool();
    if (!pool)
        return;
    for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
        if (const CPlayer* player = pool->Get(slot))
            snapshot.AddPlayer(slot, player->GetName());
    }
}

}  // namespace

void QuerySnapshot::SetSettings(const ServerConfig& config)
{
    CopyText(szVersion, config.szVersion);
    CopyText(szServerName, config.szServerName);
    CopyText(szGameMode, config.szGameMode);
    CopyText(szMapName, config.szMapName);
    bPassworded = config.szPassword[0] != '\0';
    usMaxPlayers = ClampToU16(config.nMaxPlayers);
}

bool QuerySnapshot::AddPlayer(int slot, const char* name)
{
    if (slot < 0 || slot >= MAX_PLAYERS || !name)
        return false;
    size_t length = strnlen(name, NAME_CAPACITY - 1);
    memcpy(aszNames[slot], name, length);
    aszNames[slot][length] = '\0';
    abyNameLength[slot] = static_cast<uint8_t>(length);
    if (!abOccupied[slot]) {
        abOccupied[slot] = true;
        ++usPlayerCount;
    }
    return true;
}

std::shared_ptr<const QuerySnapshot> BuildQuerySnapshot(const CServer& server)
{
    auto snapshot = std::make_shared<QuerySnapshot>();
    snapshot->SetSettings(server.GetConfig());
    AddPoolPlayers(server, *snapshot);
    return snapshot;
}
