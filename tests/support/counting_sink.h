#pragma once
// CCountingSink: a message sink that only counts the bytes it is handed,
// for measurements where sending must cost next to nothing.
#include <cstdint>

#include "net/message_sink.h"

class CCountingSink final : public IMessageSink {
public:
    void SendToPlayer(int, const BitWriter& message, int, int) override { bytes += message.ByteCount(); }
    void SendToAllExcept(int, const BitWriter& message, int, int) override { bytes += message.ByteCount(); }
    void SendToAll(const BitWriter& message, int, int) override { bytes += message.ByteCount(); }
    uint64_t bytes = 0;
};
