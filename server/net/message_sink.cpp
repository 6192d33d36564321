/*
 * Each send is reported to the journal first, then passed to the endpoint; either pointer may be
 * null independently.
 */
#include "net/message_sink.h"

#include "net/journal_hooks.h"
#include "net/network.h"

void CEndpointSink::SendToPlayer(int playerId, const BitWriter& message, int priority, int reliability)
{
    // Records the request, not delivery: the endpoint still drops a message whose playerId no
    // connection holds.
    if (m_pRecorder)
        m_pRecorder->OnSent(SendTarget::Player, playerId, message, priority, reliability);
    if (m_pNetwork)
        m_pNetwork->SendToPlayer(playerId, message, priority, reliability, 0);
}

void CEndpointSink::SendToAllExcept(int playerId, const BitWriter& message, int priority, int reliability)
{
    if (m_pRecorder)
        m_pRecorder->OnSent(SendTarget::AllExcept, playerId, message, priority, reliability);
    if (m_pNetwork)
        m_pNetwork->SendToAllExcept(playerId, message, priority, reliability, 0);
}

void CEndpointSink::SendToAll(const BitWriter& message, int priority, int reliability)
{
    // SendToPlayer with -1 reaches the same clients, yet is recorded as Player, not All.
    if (m_pRecorder)
        m_pRecorder->OnSent(SendTarget::All, -1, message, priority, reliability);
    if (m_pNetwork)
        m_pNetwork->SendToAll(message, priority, reliability, 0);
}
