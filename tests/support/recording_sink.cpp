#include "support/recording_sink.h"

void CRecordingSink::SendToPlayer(int playerId, const BitWriter& message, int priority, int reliability)
{
    Record(SentTo::Player, playerId, message, priority, reliability);
}

void CRecordingSink::SendToAllExcept(int playerId, const BitWriter& message, int priority, int reliability)
{
    Record(SentTo::AllExcept, playerId, message, priority, reliability);
}

void CRecordingSink::SendToAll(const BitWriter& message, int priority, int reliability)
{
    Record(SentTo::All, -1, message, priority, reliability);
}

std::vector<SentMessage> CRecordingSink::WithId(int id) const
{
    std::vector<SentMessage> matching;
    for (const SentMessage& m : sent) {
        if (m.id == id)
            matching.push_back(m);
    }
    return matching;
}

std::vector<int> CRecordingSink::Ids() const
{
    std::vector<int> ids;
    for (const SentMessage& m : sent)
        ids.push_back(m.id);
    return ids;
}

void CRecordingSink::Record(SentTo to, int playerId, const BitWriter& message, int priority, int reliability)
{
    const std::vector<uint8_t> bytes = message.Bytes();
    // Every identifier the server sends so far fits the one-byte form.
    const int id = bytes.empty() ? -1 : bytes[0];
    std::vector<uint8_t> payload(bytes.begin() + (bytes.empty() ? 0 : 1), bytes.end());
    EXPECT_TRUE(DecodeServerMessage(id, payload)) << "message " << id << " does not decode";
    sent.push_back({to, playerId, id, std::move(payload), priority, reliability});
}
