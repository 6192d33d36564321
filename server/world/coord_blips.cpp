/*
 * Keeps a fixed table of blips and mirrors it to the players who see each blip's world. Create and
 * Destroy message the current viewers at once and then tell the plugins; SendVisible and
 * RemoveVisible go through the whole table for a single player. Who sees a blip is worked out
 * afresh for each send and not recorded.
 */
#include "world/coord_blips.h"

#include "net/message_sink.h"
#include "net/network.h"
#include "players/player.h"
#include "players/player_pool.h"
#include "plugins/plugin_manager.h"
#include "shared/message_ids.h"
#include "shared/wire.h"

namespace {

// Worlds are 16-bit; a blip stored with a world beyond that range matches
// none of a player's worlds (rather than whichever its low bits name).
bool Sees(const CPlayer& player, const CoordBlip& blip)
{
    // The range check comes before the cast, which would turn 65537 into world 1 and -1 into world
    // 65535.
    return blip.nWorld >= 0 && blip.nWorld <= 0xFFFF && player.IsWorldVisible(static_cast<uint16_t>(blip.nWorld));
}

}  // namespace

int CCoordBlipTable::Create(int index, int32_t world, const Vector3& position, int32_t scale, uint32_t colour,
                            int32_t sprite)
{
    if (index == -1) {
        // Picks the lowest free index. With a full table the index stays -1 and is turned down
        // below.
        for (int i = 0; i < COORD_BLIP_COUNT && index == -1; ++i) {
            if (!m_aBlips[i].bInUse)
                index = i;
        }
    }
    if (!IsValidIndex(index))
        return -1;
    // An occupied index is emptied first: the old blip may belong to another world, so its viewers
    // need their own destroy message. On a free index this does nothing.
    Destroy(index);
    CoordBlip& blip = m_aBlips[index];
    blip.bInUse = true;
    blip.nWorld = world;
    blip.vecPosition = position;
    blip.nScale = scale;
    blip.uColour = colour;
    blip.nSprite = sprite;
    BitWriter out;
    WriteCreate(out, index, blip);
    SendToViewers(blip, out);
    PluginManager().OnEntityCreatedOrDeleted(COORD_BLIP_PLUGIN_KIND, index, false);
    return index;
}

bool CCoordBlipTable::Destroy(int index)
{
    if (!Get(index))
        return false;
    BitWriter out;
    WriteDestroy(out, index);
    SendToViewers(m_aBlips[index], out);
    // Cleared before the plugins are told, so that Get already returns null for this index during
    // the notice.
    m_aBlips[index].bInUse = false;
    PluginManager().OnEntityCreatedOrDeleted(COORD_BLIP_PLUGIN_KIND, index, true);
    return true;
}

const CoordBlip* CCoordBlipTable::Get(int index) const
{
    return IsValidIndex(index) && m_aBlips[index].bInUse ? &m_aBlips[index] : nullptr;
}

void CCoordBlipTable::SendVisible(const CPlayer& player) const
{
    for (int index = 0; index < COORD_BLIP_COUNT; ++index) {
        const CoordBlip& blip = m_aBlips[index];
        if (!blip.bInUse || !Sees(player, blip))
            continue;
        BitWriter out;
        WriteCreate(out, index, blip);
        m_sink.SendToPlayer(player.GetId(), out, HIGH_PRIO, REL_RELIABLE_ORDERED);
    }
}

// The test uses the player's worlds as they are at the call, so on a world change this must run
// before the change takes effect, and SendVisible after it.
void CCoordBlipTable::RemoveVisible(const CPlayer& player) const
{
    for (int index = 0; index < COORD_BLIP_COUNT; ++index) {
        const CoordBlip& blip = m_aBlips[index];
        if (!blip.bInUse || !Sees(player, blip))
            continue;
        BitWriter out;
        WriteDestroy(out, index);
        m_sink.SendToPlayer(player.GetId(), out, HIGH_PRIO, REL_RELIABLE_ORDERED);
    }
}

void CCoordBlipTable::SendToViewers(const CoordBlip& blip, const BitWriter& out) const
{
    if (!m_pPlayers)
        return;
    for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
        const CPlayer* player = m_pPlayers->Get(slot);
        if (player && Sees(*player, blip))
            m_sink.SendToPlayer(slot, out, HIGH_PRIO, REL_RELIABLE_ORDERED);
    }
}

// 225: index, the position as one reversed block, then scale, colour and
// sprite.
void CCoordBlipTable::WriteCreate(BitWriter& out, int index, const CoordBlip& blip)
{
    out.WriteU8(MSG_BLIP_CREATE);
    out.WriteU8(static_cast<uint8_t>(index));
    out.WriteVector3(blip.vecPosition);
    // Only the low byte goes out: a stored scale of 300 is sent as 44.
    out.WriteU8(static_cast<uint8_t>(blip.nScale));
    out.WriteU32(blip.uColour);
    out.WriteU8(static_cast<uint8_t>(blip.nSprite));
}

void CCoordBlipTable::WriteDestroy(BitWriter& out, int index)
{
    out.WriteU8(MSG_BLIP_DESTROY);
    out.WriteU8(static_cast<uint8_t>(index));
}
