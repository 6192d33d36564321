/*
 * Keeps a fixed array of entries, indexed by station minus 11, and mirrors its changes to the
 * clients as whole-entry messages. Create and Delete alter the entry first, then broadcast it, and
 * tell the plugins last, so a callback already sees the new state. SendAll uses the same Write, so
 * a joining client reads the same form as a broadcast.
 */
#include "world/radio_streams.h"

#include <cstring>

#include "net/message_sink.h"
#include "net/network.h"
#include "plugins/plugin_manager.h"
#include "shared/message_ids.h"
#include "shared/wire.h"

bool CRadioStreamTable::Create(int station, const char* name, const char* url, bool flag)
{
    if (!IsValidStation(station) || !name || !url)
        return false;
    Entry& entry = m_aEntries[station - RADIO_FIRST_STATION];
    entry.bInUse = true;
    // Looks at no more than 23 bytes, which leaves room for the NUL set below.
    const size_t nameLength = strnlen(name, RADIO_NAME_SIZE - 1);
    std::memcpy(entry.szName, name, nameLength);
    entry.szName[nameLength] = '\0';
    entry.strUrl = url;
    entry.bFlag = flag;
    BitWriter out;
    Write(out, station, entry);
    m_sink.SendToAll(out, HIGH_PRIO, REL_RELIABLE);
    // The plugins count from 0: station 15 is reported as id 4.
    PluginManager().OnEntityCreatedOrDeleted(RADIO_PLUGIN_KIND, station - RADIO_FIRST_STATION, false);
    return true;
}

bool CRadioStreamTable::Delete(int station)
{
    if (!Exists(station))
        return false;
    Entry& entry = m_aEntries[station - RADIO_FIRST_STATION];
    // Clearing the texts and the flag too is what makes Write produce the empty form.
    entry = Entry();
    BitWriter out;
    Write(out, station, entry);
    m_sink.SendToAll(out, HIGH_PRIO, REL_RELIABLE);
    PluginManager().OnEntityCreatedOrDeleted(RADIO_PLUGIN_KIND, station - RADIO_FIRST_STATION, true);
    return true;
}

bool CRadioStreamTable::Exists(int station) const
{
    const Entry* entry = Find(station);
    return entry && entry->bInUse;
}

void CRadioStreamTable::SendAll(int playerId) const
{
    for (int station = RADIO_FIRST_STATION; station <= RADIO_LAST_STATION; ++station) {
        const Entry& entry = m_aEntries[station - RADIO_FIRST_STATION];
        if (!entry.bInUse)
            continue;
        BitWriter out;
        Write(out, station, entry);
        m_sink.SendToPlayer(playerId, out, HIGH_PRIO, REL_RELIABLE);
    }
}

const char* CRadioStreamTable::GetName(int station) const
{
    // Null only for an invalid station; a free one holds an empty name.
    const Entry* entry = Find(station);
    return entry ? entry->szName : "";
}

const char* CRadioStreamTable::GetUrl(int station) const
{
    const Entry* entry = Find(station);
    return entry ? entry->strUrl.c_str() : "";
}

bool CRadioStreamTable::GetFlag(int station) const
{
    const Entry* entry = Find(station);
    return entry && entry->bFlag;
}

// 227: station, address and name as 8-bit lengths and bytes, the flag as
// one closing bit. A free entry writes two zero lengths and a 0 bit.
void CRadioStreamTable::Write(BitWriter& out, int station, const Entry& entry)
{
    out.WriteU8(MSG_RADIO_STREAM);
    out.WriteU8(static_cast<uint8_t>(station));
    // The length travels in 8 bits, so an address of 300 characters goes out as its first 255,
    // while strUrl keeps all 300.
    const size_t urlLength = entry.strUrl.size() < RADIO_URL_WIRE_MAX ? entry.strUrl.size() : RADIO_URL_WIRE_MAX;
    out.WriteU8(static_cast<uint8_t>(urlLength));
    out.WriteBytes(entry.strUrl.data(), urlLength);
    const size_t nameLength = std::strlen(entry.szName);
    out.WriteU8(static_cast<uint8_t>(nameLength));
    out.WriteBytes(entry.szName, nameLength);
    out.WriteBit(entry.bFlag);
}
