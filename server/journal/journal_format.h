#pragma once
// The layout of a session journal file (journal/SESSION.tzj).
//
//   "TZJ1", u32 header length (little-endian), the header: text lines
//   "key value" (version, build, configuration without secrets, plugins and
//   scripts with their SHA-256, store digests, random seeds, part number)
//   then blocks: u8 kind, u32 raw length, u32 stored length, the bytes.
//   Kind 1 is a piece of one deflate stream that runs through the part's
//   blocks (each piece ends on a flush, so what was written can be read);
//   kind 0 is stored as it is (a build without zlib, or the last records
//   written as the process crashed).
//
// The blocks' bytes, once inflated, are records: a record type and its
// fields, numbers as unsigned LEB128 varints unless noted.
//
//   PASS       pass number; starts it. The SENT of the pass before it
//              comes first. Pass 0 is construction and start-up.
//   CLOCK_MS   u32 little-endian: a millisecond reading of the clock
//   CLOCK_US   zigzag varint: a microsecond reading, less the previous one
//   MESSAGE    slot + 1 (0: none), handler id, received id, length, bytes
//   ADDRESS    slot, u32 address (as stored in the socket address), u16 port
//   VALUE      kind (JournalValue), zigzag varint value
//   CONSOLE    length, text
//   SENT       chain count, then per chain: target, player + 1, message
//              id, message count, u32 digest (little-endian)
//   NEXT_PART  the session goes on in the next part file
//   END        the session ended (the server stopped)
#include <cstddef>
#include <cstdint>
#include <string>

constexpr char JOURNAL_MAGIC[4] = {'T', 'Z', 'J', '1'};
constexpr uint8_t JOURNAL_BLOCK_STORED = 0;
constexpr uint8_t JOURNAL_BLOCK_DEFLATE = 1;
constexpr size_t JOURNAL_BLOCK_HEADER_SIZE = 9;

enum JournalRecord : uint8_t {
    JR_PASS = 1,
    JR_CLOCK_MS = 2,
    JR_CLOCK_US = 3,
    JR_MESSAGE = 4,
    JR_ADDRESS = 5,
    JR_VALUE = 6,
    JR_CONSOLE = 7,
    JR_SENT = 8,
    JR_NEXT_PART = 9,
    JR_END = 10,
};

inline void PutVarint(std::string& out, uint64_t value)
{
    while (value >= 0x80) {
        out += char(uint8_t(value) | 0x80);
        value >>= 7;
    }
    out += char(uint8_t(value));
}

inline void PutZigzag(std::string& out, int64_t value)
{
    PutVarint(out, (uint64_t(value) << 1) ^ uint64_t(value >> 63));
}

inline void PutU32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += char(uint8_t(value >> (8 * i)));
}

// Reads the records' fields; any read past the end sets the failure flag
// and yields 0.
class CRecordReader {
public:
    CRecordReader(const uint8_t* data, size_t length) : m_pData(data), m_nLength(length) {}
    bool AtEnd() const { return m_nPos >= m_nLength; }
    bool Failed() const { return m_bFailed; }
    size_t Position() const { return m_nPos; }
    uint8_t U8()
    {
        if (m_nPos >= m_nLength) {
            m_bFailed = true;
            return 0;
        }
        return m_pData[m_nPos++];
    }
    uint32_t U32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(U8()) << (8 * i);
        return value;
    }
    uint64_t Varint()
    {
        uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const uint8_t b = U8();
            value |= uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80) || m_bFailed)
                return value;
        }
        m_bFailed = true;
        return 0;
    }
    int64_t Zigzag()
    {
        const uint64_t v = Varint();
        return int64_t(v >> 1) ^ -int64_t(v & 1);
    }
    // Bytes in place; null (and failure) when fewer remain.
    const uint8_t* Bytes(size_t length)
    {
        if (length > m_nLength - m_nPos) {
            m_bFailed = true;
            m_nPos = m_nLength;
            return nullptr;
        }
        const uint8_t* p = m_pData + m_nPos;
        m_nPos += length;
        return p;
    }

private:
    const uint8_t* m_pData;
    size_t m_nLength;
    size_t m_nPos = 0;
    bool m_bFailed = false;
};

// The digest of what the server sent, one chain per (target, player,
// message id): each step mixes eight bytes at a time into a 64-bit state
// started from the chain's 32-bit value and folds it back, over each
// message's priority, reliability, length and bytes, in order.
inline uint32_t DigestStep(uint32_t hash, const uint8_t* data, size_t length)
{
    constexpr uint64_t MULTIPLIER = 0x9E3779B97F4A7C15ull;
    uint64_t state = (uint64_t(hash) << 32 | hash) ^ (uint64_t(length) * MULTIPLIER);
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word = 0;
        for (int b = 0; b < 8; ++b)
            word |= uint64_t(data[i + size_t(b)]) << (8 * b);
        state = (state ^ word) * MULTIPLIER;
        state ^= state >> 29;
    }
    uint64_t tail = 0;
    for (int b = 0; i < length; ++i, ++b)
        tail |= uint64_t(data[i]) << (8 * b);
    state = (state ^ tail) * MULTIPLIER;
    state ^= state >> 32;
    return uint32_t(state);
}
constexpr uint32_t DIGEST_START = 2166136261u;
