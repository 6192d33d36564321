#pragma once
// IMessageSink: where the server's messages to its clients go. The server
// owns one (CEndpointSink, over its network endpoint) and passes it by
// reference to everything that sends: the pools and their entities, the
// world settings, weapon data, the handlers. Unit tests pass a recording
// sink instead (tests/support/recording_sink.h).
//
// A message is a whole bit stream starting with its identifier; priority
// and reliability take the endpoint's values (network.h). The channel is
// always 0.
#include "shared/wire.h"

class CNetwork;
class IJournalRecorder;

class IMessageSink {
public:
    virtual ~IMessageSink() = default;
    // -1 as the player: every connected client, as SendToAll.
    virtual void SendToPlayer(int playerId, const BitWriter& message, int priority, int reliability) = 0;
    virtual void SendToAllExcept(int playerId, const BitWriter& message, int priority, int reliability) = 0;
    virtual void SendToAll(const BitWriter& message, int priority, int reliability) = 0;
};

// The server's sink: sends through its endpoint on channel 0, and drops
// every message while it has none (before start-up, after shutdown, in
// tests that never start one).
class CEndpointSink final : public IMessageSink {
public:
    void SetEndpoint(CNetwork* network) { m_pNetwork = network; }
    // The session journal hears every message, also those dropped here.
    void SetRecorder(IJournalRecorder* recorder) { m_pRecorder = recorder; }
    void SendToPlayer(int playerId, const BitWriter& message, int priority, int reliability) override;
    void SendToAllExcept(int playerId, const BitWriter& message, int priority, int reliability) override;
    void SendToAll(const BitWriter& message, int priority, int reliability) override;

private:
    CNetwork* m_pNetwork = nullptr;
    IJournalRecorder* m_pRecorder = nullptr;
};
