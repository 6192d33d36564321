#pragma once
// The wire codec. Game messages are bit streams laid out as RakNet's
// BitStream lays them out: bits fill each byte from its most significant bit,
// multi-byte numbers travel most significant byte first, a Vector3 or
// Quaternion written as one unit is byte-reversed as a whole block (so a
// Vector3 travels as z, y, x), and booleans are whole bytes unless a message
// says a field is a single bit.
//
// BitReader never reads past the end of its payload: a field the payload is
// too short to contain reads as 0 (numbers) or empty (texts) and consumes
// nothing, exactly as a failed BitStream read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/vector.h"

class BitWriter {
public:
    BitWriter() = default;

    void WriteBit(bool bit);
    void WriteBits(uint64_t value, int count);  // the low `count` bits, highest first
    void WriteU8(uint8_t v) { WriteBits(v, 8); }
    void WriteU16(uint16_t v) { WriteBits(v, 16); }
    void WriteU32(uint32_t v) { WriteBits(v, 32); }
    void WriteU64(uint64_t v) { WriteBits(v, 64); }
    void WriteI8(int8_t v) { WriteU8(static_cast<uint8_t>(v)); }
    void WriteI16(int16_t v) { WriteU16(static_cast<uint16_t>(v)); }
    void WriteI32(int32_t v) { WriteU32(static_cast<uint32_t>(v)); }
    void WriteFloat(float v);
    void WriteDouble(double v);
    void WriteBool(bool v) { WriteU8(v ? 1 : 0); }
    void WriteBytes(const void* data, size_t length);
    // A whole record byte-reversed as one block.
    void WriteReversedBlock(const void* data, size_t length);
    void WriteVector3(const Vector3& v) { WriteReversedBlock(&v, sizeof v); }
    // The three components each as its own float, in the order x, y, z
    // (for the messages that write a position component by component).
    void WriteVector3Components(const Vector3& v)
    {
        WriteFloat(v.x);
        WriteFloat(v.y);
        WriteFloat(v.z);
    }
    void WriteQuaternion(const Quaternion& q) { WriteReversedBlock(&q, sizeof q); }
    // Length (8, 16 or 32 bits) followed by the bytes, no terminator. The
    // length is cut to what its width can say.
    void WriteString8(const std::string& s);
    void WriteString16(const std::string& s);
    void WriteString32(const std::string& s);

    const uint8_t* Data() const { return m_data.data(); }
    size_t ByteCount() const { return (m_nBits + 7) / 8; }
    size_t BitCount() const { return m_nBits; }
    std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(m_data.begin(), m_data.begin() + ByteCount()); }
    void Reset() { m_data.clear(); m_nBits = 0; }

private:
    std::vector<uint8_t> m_data;
    size_t m_nBits = 0;
};

class BitReader {
public:
    BitReader(const uint8_t* data, size_t length) : m_pData(data), m_nBits(data ? length * 8 : 0) {}
    explicit BitReader(const std::vector<uint8_t>& v) : BitReader(v.data(), v.size()) {}
    // The reader keeps a pointer into the vector: a temporary would dangle.
    explicit BitReader(std::vector<uint8_t>&&) = delete;

    bool ReadBit();
    uint64_t ReadBits(int count);
    uint8_t ReadU8() { return static_cast<uint8_t>(ReadBits(8)); }
    uint16_t ReadU16() { return static_cast<uint16_t>(ReadBits(16)); }
    uint32_t ReadU32() { return static_cast<uint32_t>(ReadBits(32)); }
    uint64_t ReadU64() { return ReadBits(64); }
    int8_t ReadI8() { return static_cast<int8_t>(ReadU8()); }
    int16_t ReadI16() { return static_cast<int16_t>(ReadU16()); }
    int32_t ReadI32() { return static_cast<int32_t>(ReadU32()); }
    float ReadFloat();
    double ReadDouble();
    bool ReadBool() { return ReadU8() != 0; }
    // Copies `length` bytes, or zeroes them all when they are not all there.
    void ReadBytes(void* out, size_t length);
    void ReadReversedBlock(void* out, size_t length);
    Vector3 ReadVector3();
    Quaternion ReadQuaternion();
    // Reads `length` bytes as text, or empty when they are not all there.
    std::string ReadText(size_t length);

    size_t BitsLeft() const { return m_nPos < m_nBits ? m_nBits - m_nPos : 0; }
    size_t BytesLeft() const { return BitsLeft() / 8; }
    size_t BitPosition() const { return m_nPos; }
    bool Exhausted() const { return m_nPos >= m_nBits; }

private:
    const uint8_t* m_pData;
    size_t m_nBits;
    size_t m_nPos = 0;
};
