#include "world/world_tables.h"

#include "players/player.h"

void CWorldTables::SendJoinTables(CPlayer& joining)
{
    m_blips.SendVisible(joining);
    m_keyBinds.SendAll(joining.GetId());
    m_radio.SendAll(joining.GetId());
}
