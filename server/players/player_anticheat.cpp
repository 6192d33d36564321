// Temporary: replaced by the anticheat bookkeeping when it lands.
#include "players/player.h"

uint32_t CPlayer::StampSet(int kind, uint32_t now)
{
    if (kind < 0 || kind > 2)
        return 0;
    m_auSetTime[kind] = now;
    m_auSetSeq[kind] = m_uNextSetSeq++;
    return m_auSetSeq[kind];
}
