/*
 * Packs values into a bit stream and unpacks them again, the numbers passing through WriteBit and
 * ReadBit one bit at a time. The writer grows its buffer as m_nBits advances; the reader moves
 * m_nPos over memory it does not own. Fields carry no tags, so they must be read in the order and
 * widths they were written.
 */
#include "shared/wire.h"

#include <algorithm>
#include <cstring>

void BitWriter::WriteBit(bool bit)
{
    const size_t byte = m_nBits / 8;
    // A fresh zero byte is added when its first bit arrives, so only set bits need storing. Bit 9
    // goes into byte 1 with mask 0x40.
    if (byte >= m_data.size())
        m_data.push_back(0);
    if (bit)
        m_data[byte] |= static_cast<uint8_t>(0x80u >> (m_nBits % 8));
    ++m_nBits;
}

void BitWriter::WriteBits(uint64_t value, int count)
{
    for (int i = count - 1; i >= 0; --i)
        WriteBit(((value >> i) & 1u) != 0);
}

void BitWriter::WriteFloat(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    WriteU32(bits);
}

void BitWriter::WriteDouble(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    WriteU64(bits);
}

void BitWriter::WriteBytes(const void* data, size_t length)
{
    const auto* p = static_cast<const uint8_t*>(data);
    // On a byte boundary the bytes are appended whole; after a stray single bit, each byte has to
    // be split across two.
    if (m_nBits % 8 == 0) {
        m_data.resize(m_nBits / 8);
        m_data.insert(m_data.end(), p, p + length);
        m_nBits += length * 8;
        return;
    }
    for (size_t i = 0; i < length; ++i)
        WriteU8(p[i]);
}

void BitWriter::WriteReversedBlock(const void* data, size_t length)
{
    const auto* p = static_cast<const uint8_t*>(data);
    // On a little-endian host this puts each float's high byte first and the last component in
    // front.
    for (size_t i = length; i > 0; --i)
        WriteU8(p[i - 1]);
}

void BitWriter::WriteString8(const std::string& s)
{
    // The count and the bytes must be cut alike, or the reader loses its place: 300 characters
    // travel as length 255 and 255 bytes.
    const size_t n = std::min<size_t>(s.size(), 0xFF);
    WriteU8(static_cast<uint8_t>(n));
    WriteBytes(s.data(), n);
}

void BitWriter::WriteString16(const std::string& s)
{
    const size_t n = std::min<size_t>(s.size(), 0xFFFF);
    WriteU16(static_cast<uint16_t>(n));
    WriteBytes(s.data(), n);
}

void BitWriter::WriteString32(const std::string& s)
{
    const size_t n = std::min<size_t>(s.size(), 0xFFFFFFFFu);
    WriteU32(static_cast<uint32_t>(n));
    WriteBytes(s.data(), n);
}

bool BitReader::ReadBit()
{
    if (m_nPos >= m_nBits) {
        return false;
    }
    const bool bit = (m_pData[m_nPos / 8] & (0x80u >> (m_nPos % 8))) != 0;
    ++m_nPos;
    return bit;
}

uint64_t BitReader::ReadBits(int count)
{
    // A field that does not fit whole reads as 0 and consumes nothing, as a
    // failed BitStream read does.
    if (BitsLeft() < static_cast<size_t>(count))
        return 0;
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 1) | (ReadBit() ? 1u : 0u);
    return value;
}

float BitReader::ReadFloat()
{
    const uint32_t bits = ReadU32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double BitReader::ReadDouble()
{
    const uint64_t bits = ReadU64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void BitReader::ReadBytes(void* out, size_t length)
{
    auto* p = static_cast<uint8_t*>(out);
    // Clearing first means a short payload leaves zeros, not stale memory.
    std::memset(p, 0, length);
    if (BitsLeft() < length * 8)
        return;
    if (m_nPos % 8 == 0) {
        std::memcpy(p, m_pData + m_nPos / 8, length);
        m_nPos += length * 8;
    } else {
        for (size_t i = 0; i < length; ++i)
            p[i] = ReadU8();
    }
}

void BitReader::ReadReversedBlock(void* out, size_t length)
{
    std::vector<uint8_t> tmp(length);
    ReadBytes(tmp.data(), length);
    auto* p = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < length; ++i)
        p[i] = tmp[length - 1 - i];
}

Vector3 BitReader::ReadVector3()
{
    Vector3 v;
    ReadReversedBlock(&v, sizeof v);
    return v;
}

Quaternion BitReader::ReadQuaternion()
{
    Quaternion q;
    // A short payload overwrites the default w = 1 as well, giving four zeros and not the
    // identity.
    ReadReversedBlock(&q, sizeof q);
    return q;
}

std::string BitReader::ReadText(size_t length)
{
    if (BitsLeft() < length * 8)
        return std::string();
    std::string s(length, '\0');
    ReadBytes(s.data(), length);
    return s;
}
