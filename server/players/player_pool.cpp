/*
 * Admits, finds and removes players and drives their work on each tick. Add checks a private copy
 * of the name, builds the player, links it for the tick and the streaming grid, and only then
 * fills the slot and calls the plugins. Tick either hands a pending kick to the host or runs the
 * player's Process. Delete notes the reason and leaves the rest to the base pool; the destructor
 * comes back through OnPlayerDestroyed, which frees the slot. The count rises late in Add and
 * falls there, and the host is told both times.
 */
#include "players/player_pool.h"

#include <cstring>

#include "entities/sector_grid.h"
#include "players/player_streaming.h"
#include "plugins/plugin_manager.h"

namespace {

bool IsNameCharacter(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!': case '(': case ')': case '*': case '+': case '-': case '.': case '=': case '[': case ']': case '^':
    case '_':
        return true;
    default:
        return false;
    }
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        if (LowerAscii(*a) != LowerAscii(*b))
            return false;
    }
    // At least one string has ended here. "Bob" against "BOBBY" stops with the terminator facing a
    // 'B' and is unequal; only two strings that end together match.
    return *a == *b;
}

}  // namespace

bool CPlayerPool::ValidateName(char* name)
{
    if (!name)
        return false;
    const size_t length = std::strlen(name);
    if (length < 2 || length > 23)
        return false;
    for (size_t i = 0; i < length; ++i) {
        // Replacement is byte for byte, so the length checked above still holds: "A b" becomes
        // "A_b".
        if (!IsNameCharacter(name[i]))
            name[i] = '_';
    }
    return true;
}

bool CPlayerPool::IsNameFree(const char* name) const
{
    if (!name)
        return false;
    for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
        const CPlayer* player = Get(slot);
        if (player && EqualIgnoringCase(player->m_szName, name))
            return false;
    }
    return true;
}

int CPlayerPool::FindByName(const char* name) const
{
    if (!name)
        return -1;
    for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
        const CPlayer* player = Get(slot);
        if (player && std::strcmp(player->m_szName, name) == 0)
            return slot;
    }
    return -1;
}

bool CPlayerPool::Add(int slot, const char* name, const char* uid, const char* uid2, uint32_t now)
{
    if (!IsValidId(slot) || Get(slot) || !name)
        return false;
    // Both checks below see the cut and rewritten copy, so clashes are found on the final form:
    // "Al x" becomes "Al_x" and is refused while "AL_X" is playing.
    char validName[sizeof(CPlayer::m_szName)];
    const size_t length = strnlen(name, sizeof validName - 1);
    std::memcpy(validName, name, length);
    validName[length] = '\0';
    if (!ValidateName(validName) || !IsNameFree(validName))
        return false;

    const uint32_t key = TakeKey(slot);
    CPlayer* player =
        new (std::nothrow) CPlayer(*this, slot, key, validName, uid ? uid : "", uid2 ? uid2 : "", now);
    if (!player)
        return false;
    // Linked before its start-up messages, put into its slot after them:
    // the newcomer is not among the players it is told about.
    Link(player->m_activeNode, player);
    if (m_pStreaming)
        JoinGrid(*player, m_pStreaming->GetGrid(EntityKind::Player));
    player->SendJoinMessages();
    SetSlot(slot, player);
    // The hold keeps a newcomer that a plugin deletes in the callback alive until Release, so the
    // count is raised before OnPlayerDestroyed lowers it.
    CEntityHold hold(player);
    PluginManager().OnPlayerConnect(player, slot);
    ++m_nCount;
    m_services.host.OnPlayerListChanged();
    return !hold.Release();
}

bool CPlayerPool::Delete(int id, uint8_t reason)
{
    CPlayer* player = Get(id);
    if (!player)
        return false;
    if (!player->IsPendingDelete())
        player->m_byQuitReason = reason;
    return CEntityPool::Delete(id);
}

void CPlayerPool::DeleteAll()
{
    for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
        if (Get(slot))
            Delete(slot, 0);
    }
}

void CPlayerPool::OnPlayerDestroyed(int slot)
{
    ReleaseSlot(slot);
    --m_nCount;
    m_services.host.OnPlayerListChanged();
}

void CPlayerPool::Tick(uint32_t now)
{
    ForEachActive([this, now](CPlayer* player) {
        if (player->m_byPendingRemoval != 0) {
            // Requested from inside the player's own processing; carried out
            // here, where nothing runs on the player any more.
            m_services.host.KickRequested(player->GetId());
            return;
        }
        player->Process(now);
    });
}
