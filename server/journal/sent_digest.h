#pragma once
// The digest of what the server sent in one pass: a chain per (target,
// player, message identifier), each a 32-bit hash over the messages'
// priority, reliability, length and bytes in order, with their count. The
// journal writes the chains of every pass; a replay builds its own and
// compares them.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "net/journal_hooks.h"

struct SentChain {
    uint8_t target = 0;   // SendTarget
    int player = -1;
    int id = 0;
    uint32_t count = 0;
    uint32_t digest = 0;
};

class CSentDigest {
public:
    void Add(SendTarget target, int playerId, const BitWriter& message, int priority, int reliability);
    const std::vector<SentChain>& Chains() const { return m_chains; }
    void Clear();

private:
    std::vector<SentChain> m_chains;
    std::unordered_map<uint32_t, size_t> m_index;
};

// The message identifier a message starts with (one byte, or two for 256
// and above).
int MessageIdOf(const uint8_t* data, size_t length);
