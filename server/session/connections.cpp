#include "session/connections.h"

// Every connection index the networking library hands out has its slot,
// whatever the maximum number of players is at the moment: lowering the
// maximum at run time must not make joined players look unknown (and get
// them kicked at their next message).

void CConnectionTable::Clear()
{
    for (int i = 0; i < CONNECTION_SLOT_COUNT; ++i)
        Reset(i);
}

uint8_t CConnectionTable::GetState(int slot) const
{
    return IsValidSlot(slot) ? m_abyState[slot] : static_cast<uint8_t>(CONNECTION_NONE);
}

void CConnectionTable::SetState(int slot, uint8_t state)
{
    if (IsValidSlot(slot) && state <= CONNECTION_JOINED)
        m_abyState[slot] = state;
}

uint32_t CConnectionTable::GetDeadline(int slot) const
{
    return IsValidSlot(slot) ? m_auDeadline[slot] : 0;
}

void CConnectionTable::SetDeadline(int slot, uint32_t deadline)
{
    if (IsValidSlot(slot))
        m_auDeadline[slot] = deadline;
}
