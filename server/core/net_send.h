#pragma once
// Sending through the server's network endpoint from code that does not hold
// it. Every call does nothing while there is no endpoint (before start-up,
// after shutdown, in unit tests). The channel is always 0.
#include "net/network.h"

inline void NetSendToPlayer(int playerId, const BitWriter& message, int priority, int reliability)
{
    if (CNetwork* network = CNetwork::Get())
        network->SendToPlayer(playerId, message, priority, reliability, 0);
}

inline void NetSendToAllExcept(int playerId, const BitWriter& message, int priority, int reliability)
{
    if (CNetwork* network = CNetwork::Get())
        network->SendToAllExcept(playerId, message, priority, reliability, 0);
}

inline void NetSendToAll(const BitWriter& message, int priority, int reliability)
{
    if (CNetwork* network = CNetwork::Get())
        network->SendToAll(message, priority, reliability, 0);
}
