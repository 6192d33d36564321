/*
 * Keeps the key binds in a fixed array and sends changes in batches. Set() only marks an entry,
 * Flush() later sends the marked ones to everybody, and SendAll() gives one player the entries in
 * use without touching the marks. Both build their message with WriteList() and differ in the
 * filter they pass. Client reports come back through OnReport(), which checks them against the
 * same array before a plugin is called.
 */
#include "world/key_binds.h"

#include "net/message_sink.h"
#include "net/network.h"
#include "players/player.h"
#include "plugins/plugin_manager.h"
#include "shared/message_ids.h"
#include "shared/wire.h"

bool CKeyBindTable::Set(int id, bool onRelease, int32_t key1, int32_t key2, int32_t key3)
{
    if (!IsValidId(id))
        return false;
    KeyBind& bind = m_aBinds[id];
    bind.bOnRelease = onRelease;
    bind.anKeys[0] = key1;
    bind.anKeys[1] = key2;
    bind.anKeys[2] = key3;
    // Marked even when all keys are 0, so a removal reaches clients too, as an entry with three
    // zero keys.
    bind.bPending = true;
    m_bPending = true;
    return true;
}

int CKeyBindTable::FindFree() const
{
    for (int id = 0; id < KEY_BIND_COUNT; ++id) {
        if (m_aBinds[id].IsFree())
            return id;
    }
    return -1;
}

void CKeyBindTable::ResetAll(bool announce)
{
    for (KeyBind& bind : m_aBinds)
        bind = KeyBind();
    m_bPending = false;
    if (!announce)
        return;
    BitWriter out;
    out.WriteU8(MSG_KEY_BINDS);
    out.WriteU8(KEY_BINDS_ALL_REMOVED);
    m_sink.SendToAll(out, HIGH_PRIO, REL_RELIABLE_ORDERED);
}

// 223: a count, then per bind its id, release flag and the low 8 bits of its
// three keys. False when no bind qualified (nothing is to be sent).
template <class TInclude>
bool CKeyBindTable::WriteList(BitWriter& out, TInclude&& include) const
{
    // The count goes ahead of the entries, so the filter runs twice per bind and must answer the
    // same both times. At most 50 can qualify, which keeps the count clear of 255, the all-removed
    // value.
    int count = 0;
    for (const KeyBind& bind : m_aBinds)
        count += include(bind) ? 1 : 0;
    if (count == 0)
        return false;
    out.WriteU8(MSG_KEY_BINDS);
    out.WriteU8(static_cast<uint8_t>(count));
    for (int id = 0; id < KEY_BIND_COUNT; ++id) {
        const KeyBind& bind = m_aBinds[id];
        if (!include(bind))
            continue;
        out.WriteU8(static_cast<uint8_t>(id));
        out.WriteU8(bind.bOnRelease ? 1 : 0);
        for (int32_t key : bind.anKeys)
            out.WriteU8(static_cast<uint8_t>(key));
    }
    return true;
}

void CKeyBindTable::Flush()
{
    if (!m_bPending)
        return;
    m_bPending = false;
    BitWriter out;
    const bool any = WriteList(out, [](const KeyBind& bind) { return bind.bPending; });
    // Only now, because the filter above reads these marks.
    for (KeyBind& bind : m_aBinds)
        bind.bPending = false;
    if (any)
        m_sink.SendToAll(out, HIGH_PRIO, REL_RELIABLE_ORDERED);
}

void CKeyBindTable::SendAll(int playerId) const
{
    BitWriter out;
    if (WriteList(out, [](const KeyBind& bind) { return !bind.IsFree(); }))
        m_sink.SendToPlayer(playerId, out, HIGH_PRIO, REL_RELIABLE_ORDERED);
}

void CKeyBindTable::OnReport(CPlayer& player, int id, int state) const
{
    const KeyBind* bind = Get(id);
    if (!bind || bind->IsFree())
        return;
    if (state == 1)
        PluginManager().OnPlayerKeyBindDown(&player, player.GetId(), id);
    else if (bind->bOnRelease)
        PluginManager().OnPlayerKeyBindUp(&player, player.GetId(), id);
}
