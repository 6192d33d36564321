#pragma once
// CRecordingSink: a message sink for unit tests. It keeps every message the
// code under test sends, with whom it went to and how, and checks on the way
// that each one decodes as the server message its identifier names (see
// DecodeServerMessage): a malformed or unknown message fails the test.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "net/message_sink.h"
#include "support/server_messages.h"

enum class SentTo { Player, AllExcept, All };

struct SentMessage {
    SentTo to;
    int playerId;  // the recipient, the one left out, or -1 for all
    int id;
    std::vector<uint8_t> payload;  // after the identifier
    int priority;
    int reliability;
};

class CRecordingSink final : public IMessageSink {
public:
    void SendToPlayer(int playerId, const BitWriter& message, int priority, int reliability) override;
    void SendToAllExcept(int playerId, const BitWriter& message, int priority, int reliability) override;
    void SendToAll(const BitWriter& message, int priority, int reliability) override;

    // Everything sent with this identifier, in order.
    std::vector<SentMessage> WithId(int id) const;
    // The payloads of WithId(id), each decoded as TMsg.
    template <class TMsg>
    std::vector<TMsg> Decoded(int id) const
    {
        std::vector<TMsg> all;
        for (const SentMessage& m : WithId(id)) {
            TMsg decoded;
            EXPECT_TRUE(Decode(m.payload, decoded)) << "message " << id;
            all.push_back(decoded);
        }
        return all;
    }
    // The identifiers of everything sent, in order.
    std::vector<int> Ids() const;
    void Clear() { sent.clear(); }

    std::vector<SentMessage> sent;

private:
    void Record(SentTo to, int playerId, const BitWriter& message, int priority, int reliability);
};
