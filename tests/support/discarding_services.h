#pragma once
// CDiscardingServices: a message sink and the server's host interfaces in
// one object that drops every message and answers every player as being at
// 127.0.0.1, for tests and measurements that look past the messages.
#include <cstdint>

#include "net/message_sink.h"
#include "players/player_pool.h"
#include "world/world_settings.h"

class CDiscardingServices final : public IMessageSink, public IWorldHost, public IPlayerHost {
public:
    void SendToPlayer(int, const BitWriter&, int, int) override {}
    void SendToAllExcept(int, const BitWriter&, int, int) override {}
    void SendToAll(const BitWriter&, int, int) override {}
    void SetPassword(const char*) override {}
    void SetMaxIncoming(int) override {}
    void OnPlayerListChanged() override {}
    void KickRequested(int) override {}
    uint32_t GetPlayerAddress(int) override { return 0x0100007Fu; }
};
