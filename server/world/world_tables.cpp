/*
 * Forwards each player event to the tables it concerns: a join sends all three, hiding and showing
 * touch blips alone, and a departure deletes the player's checkpoints.
 */
#include "world/world_tables.h"

#include "players/player.h"
#include "world/checkpoint.h"

void CWorldTables::SendJoinTables(CPlayer& joining)
{
    m_blips.SendVisible(joining);
    m_keyBinds.SendAll(joining.GetId());
    m_radio.SendAll(joining.GetId());
}

void CWorldTables::HideWorldBlips(CPlayer& player)
{
    m_blips.RemoveVisible(player);
}

void CWorldTables::ShowWorldBlips(CPlayer& player)
{
    m_blips.SendVisible(player);
}

void CWorldTables::OnPlayerLeft(int slot)
{
    if (m_pCheckpoints)
        m_pCheckpoints->DeleteOwnedBy(slot);
}
