/*
 * Condenses sent messages into running hashes, so that two runs can be compared without keeping
 * the bytes. m_index maps a message's key to its place in m_chains, so the two are filled and
 * cleared together.
 */
#include "journal/sent_digest.h"

#include <cstring>

#include "journal/journal_format.h"

int MessageIdOf(const uint8_t* data, size_t length)
{
    if (length == 0)
        return 0;
    // First bytes 134 to 144 open a two-byte identifier: 134 then 5 gives 1 * 256 + 5 = 261.
    if (data[0] >= 134 && data[0] <= 144 && length >= 2)
        return (data[0] - 0x85) * 256 + data[1];
    return data[0];
}

void CSentDigest::Add(SendTarget target, int playerId, const BitWriter& message, int priority, int reliability)
{
    const int id = MessageIdOf(message.Data(), message.ByteCount());
    // The + 1 lets player -1 take 0 in its byte, apart from slot 0.
    const uint32_t key = uint32_t(target) << 24 | uint32_t(uint8_t(playerId + 1)) << 16 | uint32_t(id & 0xFFFF);
    auto found = m_index.find(key);
    if (found == m_index.end()) {
        found = m_index.emplace(key, m_chains.size()).first;
        SentChain chain;
        chain.target = uint8_t(target);
        chain.player = playerId;
        chain.id = id;
        chain.digest = DIGEST_START;
        m_chains.push_back(chain);
    }
    SentChain& chain = m_chains[found->second];
    uint8_t head[6] = {uint8_t(priority), uint8_t(reliability)};
    // Hashing the length keeps message boundaries: "ab", "c" and "a", "bc" feed in different
    // bytes.
    const uint32_t size = uint32_t(message.ByteCount());
    std::memcpy(head + 2, &size, 4);
    chain.digest = DigestStep(DigestStep(chain.digest, head, sizeof head), message.Data(), message.ByteCount());
    ++chain.count;
}

void CSentDigest::Clear()
{
    m_chains.clear();
    m_index.clear();
}
