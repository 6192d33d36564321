/*
 * Fills a query snapshot from the server settings and from players added one at a time, cutting
 * each text to its fixed field and raising the player count when a slot is first occupied.
 */
#include "net/query_snapshot.h"

#include <cstring>

#include "platform/server_config.h"

namespace {

template <size_t N>
void CopyText(char (&dest)[N], const char* src)
{
    // At most N - 1 bytes are taken, which leaves room for the terminator; a null source becomes
    // empty text.
    size_t length = src ? strnlen(src, N - 1) : 0;
    memcpy(dest, src ? src : "", length);
    dest[length] = '\0';
}

// A bare cast would wrap: 65537 would come out as 1.
uint16_t ClampToU16(int32_t value)
{
    if (value < 0)
        return 0;
    if (value > 0xFFFF)
        return 0xFFFF;
    return static_cast<uint16_t>(value);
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
    // At most 24, so the narrowing loses nothing.
    abyNameLength[slot] = static_cast<uint8_t>(length);
    if (!abOccupied[slot]) {
        abOccupied[slot] = true;
        ++usPlayerCount;
    }
    return true;
}
