// The wire codec against RakNet's own BitStream: the same fields written by
// both must give the same bytes, each must read the other's, and a short
// payload must read as 0 / empty without moving on.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "BitStream.h"
#include "shared/wire.h"

namespace {

// Writes the same fields through BitWriter and RakNet's BitStream, compares the buffers byte for
// byte, and reads them back. BytesOf copies RakNet's used bytes, including a partly filled last
// one, into a vector that compares directly with Bytes(). The fields carry no tags, so both
// writers must make their calls in the same order and widths, and a reader must repeat them. The
// last two tests need no matching writer: they pin what short reads return and how string lengths
// are limited.
std::vector<uint8_t> BytesOf(RakNet::BitStream& bs)
{
    return std::vector<uint8_t>(bs.GetData(), bs.GetData() + bs.GetNumberOfBytesUsed());
}

// RakNet writes a fixed-size record as one value, byte-reversed as a whole.
struct RecordVector {
    // RakNet's template Write takes sizeof the record, so an extra member or padding would change
    // the bytes compared.
    float x, y, z;
};
struct RecordQuaternion {
    float x, y, z, w;
};

TEST(Wire, NumbersMatchRakNetBitStream)
{
    BitWriter ours;
    RakNet::BitStream theirs;

    ours.WriteU8(0xAB);
    // The cast picks the width of the template Write: a bare 0xAB is an int and would go out as
    // four bytes.
    theirs.Write(static_cast<uint8_t>(0xAB));
    ours.WriteU16(0x1234);
    theirs.Write(static_cast<uint16_t>(0x1234));
    ours.WriteI16(-2);
    theirs.Write(static_cast<int16_t>(-2));
    ours.WriteU32(0xDEADBEEF);
    theirs.Write(static_cast<uint32_t>(0xDEADBEEF));
    ours.WriteI32(std::numeric_limits<int32_t>::min());
    theirs.Write(std::numeric_limits<int32_t>::min());
    ours.WriteU64(0x0102030405060708ull);
    theirs.Write(static_cast<uint64_t>(0x0102030405060708ull));
    ours.WriteFloat(-1234.5f);
    theirs.Write(-1234.5f);
    ours.WriteFloat(std::numeric_limits<float>::infinity());
    theirs.Write(std::numeric_limits<float>::infinity());
    ours.WriteDouble(3.141592653589793);
    theirs.Write(3.141592653589793);

    EXPECT_EQ(ours.Bytes(), BytesOf(theirs));
    // Most significant byte first: the bit stream's network order.
    EXPECT_EQ(ours.Bytes()[1], 0x12);
    // Byte 0 is the leading 0xAB, so 0x1234 fills bytes 1 and 2.
    EXPECT_EQ(ours.Bytes()[2], 0x34);
}

TEST(Wire, SingleBitsThenUnalignedBytesMatchRakNetBitStream)
{
    BitWriter ours;
    RakNet::BitStream theirs;

    // One bit pushes all that follows off the byte boundary: 1 and then 11000011 make a first byte
    // of 11100001, with the last 1 of 0xC3 opening the next byte.
    ours.WriteBit(true);
    theirs.Write(true);  // a bool is one bit in a BitStream
    ours.WriteU8(0xC3);
    theirs.Write(static_cast<uint8_t>(0xC3));
    ours.WriteBit(false);
    theirs.Write(false);
    ours.WriteBit(true);
    theirs.Write1();
    ours.WriteU32(0x89ABCDEF);
    theirs.Write(static_cast<uint32_t>(0x89ABCDEF));
    ours.WriteFloat(0.25f);
    theirs.Write(0.25f);
    const char text[] = "name";
    ours.WriteString8("name");
    // WriteString8 is a length byte followed by the bare characters. The array also holds a
    // terminating zero, so the count is given as 4 to leave it out.
    theirs.Write(static_cast<uint8_t>(4));
    theirs.Write(text, 4);
    ours.WriteBits(5, 3);
    const uint8_t five = 5;
    // true means right-aligned: RakNet takes the low three bits of the byte, 101. With false it
    // would take the high three, 000.
    theirs.WriteBits(&five, 3, true);

    // The bit count is compared as well, because the padding of the last byte would hide a missing
    // zero bit. Here 118 bits fill 15 bytes.
    EXPECT_EQ(ours.BitCount(), theirs.GetNumberOfBitsUsed());
    EXPECT_EQ(ours.Bytes(), BytesOf(theirs));

    // And each reads the other's output.
    const std::vector<uint8_t> theirBytes = BytesOf(theirs);
    BitReader reader(theirBytes);
    EXPECT_TRUE(reader.ReadBit());
    EXPECT_EQ(reader.ReadU8(), 0xC3);
    EXPECT_FALSE(reader.ReadBit());
    EXPECT_TRUE(reader.ReadBit());
    EXPECT_EQ(reader.ReadU32(), 0x89ABCDEFu);
    EXPECT_EQ(reader.ReadFloat(), 0.25f);
    // ReadText gets its length from the caller, so the length byte must be consumed first.
    const uint8_t length = reader.ReadU8();
    EXPECT_EQ(reader.ReadText(length), "name");
    EXPECT_EQ(reader.ReadBits(3), 5u);

    std::vector<uint8_t> ourBytes = ours.Bytes();
    // false makes the BitStream use the buffer without copying it, so ourBytes must outlive it.
    RakNet::BitStream in(ourBytes.data(), static_cast<unsigned int>(ourBytes.size()), false);
    bool bit = false;
    uint8_t byte = 0;
    ASSERT_TRUE(in.Read(bit));
    EXPECT_TRUE(bit);
    ASSERT_TRUE(in.Read(byte));
    EXPECT_EQ(byte, 0xC3);
}

TEST(Wire, VectorAndQuaternionTravelReversedAsOneBlock)
{
    // The components all differ, so a swapped pair cannot go unnoticed.
    const Vector3 v(1.5f, -2.25f, 1000.0f);
    const Quaternion q(0.1f, 0.2f, 0.3f, 0.9f);
    BitWriter ours;
    RakNet::BitStream theirs;
    ours.WriteBit(true);  // also off a byte boundary
    theirs.Write(true);
    ours.WriteVector3(v);
    theirs.Write(RecordVector{v.x, v.y, v.z});
    ours.WriteQuaternion(q);
    theirs.Write(RecordQuaternion{q.x, q.y, q.z, q.w});
    EXPECT_EQ(ours.Bytes(), BytesOf(theirs));

    // So a Vector3 is z, y, x, each most significant byte first.
    BitWriter aligned;
    aligned.WriteVector3(v);
    BitWriter byHand;
    byHand.WriteFloat(v.z);
    byHand.WriteFloat(v.y);
    byHand.WriteFloat(v.x);
    EXPECT_EQ(aligned.Bytes(), byHand.Bytes());
    BitWriter quaternionByHand;
    quaternionByHand.WriteFloat(q.w);
    quaternionByHand.WriteFloat(q.z);
    quaternionByHand.WriteFloat(q.y);
    quaternionByHand.WriteFloat(q.x);
    BitWriter quaternion;
    quaternion.WriteQuaternion(q);
    EXPECT_EQ(quaternion.Bytes(), quaternionByHand.Bytes());

    const std::vector<uint8_t> bytes = ours.Bytes();
    BitReader reader(bytes);
    EXPECT_TRUE(reader.ReadBit());
    EXPECT_EQ(reader.ReadVector3(), v);
    EXPECT_EQ(reader.ReadQuaternion(), q);
}

TEST(Wire, ShortFieldsReadAsZeroAndConsumeNothing)
{
    // Three bytes are one short of the smallest read tried below, which needs four.
    const std::vector<uint8_t> three = {0x01, 0x02, 0x03};

    struct Case {
        const char* what;
        // Returns true when the read gave its empty value; each case gets a fresh reader.
        std::function<bool(BitReader&)> readsEmpty;
    };
    const std::vector<Case> cases = {
        {"u32", [](BitReader& r) { return r.ReadU32() == 0; }},
        {"u64", [](BitReader& r) { return r.ReadU64() == 0; }},
        {"float", [](BitReader& r) { return r.ReadFloat() == 0.0f; }},
        {"double", [](BitReader& r) { return r.ReadDouble() == 0.0; }},
        {"vector", [](BitReader& r) { return r.ReadVector3() == Vector3(); }},
        {"text", [](BitReader& r) { return r.ReadText(4).empty(); }},
        {"bytes", [](BitReader& r) {
             // Filled with 9 so that the zeros afterwards prove ReadBytes clears the output rather
             // than leaving it alone.
             uint8_t out[4] = {9, 9, 9, 9};
             r.ReadBytes(out, sizeof out);
             return out[0] == 0 && out[3] == 0;
         }},
    };
    for (const Case& c : cases) {
        BitReader reader(three);
        EXPECT_TRUE(c.readsEmpty(reader)) << c.what;
        EXPECT_EQ(reader.BitPosition(), 0u) << c.what << " must consume nothing";
        // What is there is still readable afterwards.
        EXPECT_EQ(reader.ReadU16(), 0x0102) << c.what;
        EXPECT_EQ(reader.ReadU8(), 0x03) << c.what;
        EXPECT_TRUE(reader.Exhausted());
        // With all 24 bits used, further reads give 0 and false.
        EXPECT_EQ(reader.ReadU8(), 0) << c.what;
        EXPECT_FALSE(reader.ReadBit()) << c.what;
    }

    // RakNet's BitStream behaves the same way: a failed read moves nothing.
    std::vector<uint8_t> copy = three;
    RakNet::BitStream bs(copy.data(), static_cast<unsigned int>(copy.size()), false);
    uint32_t word = 7;
    EXPECT_FALSE(bs.Read(word));
    EXPECT_EQ(bs.GetReadOffset(), 0u);

    // A reader over nothing at all.
    BitReader none(nullptr, 10);
    // A null pointer counts as no data, whatever length comes with it.
    EXPECT_EQ(none.BitsLeft(), 0u);
    EXPECT_EQ(none.ReadU8(), 0);
    EXPECT_TRUE(none.ReadText(1).empty());
}

TEST(Wire, StringLengthsAreCutToTheirWidth)
{
    BitWriter out;
    // The length is limited, not wrapped: 300 would wrap to 44 in one byte, while here 255 is
    // written and exactly 255 characters follow.
    out.WriteString8(std::string(300, 'a'));
    EXPECT_EQ(out.ByteCount(), 1u + 255u);
    EXPECT_EQ(out.Bytes()[0], 255);

    BitWriter wide;
    wide.WriteString16("abc");
    wide.WriteString32("");
    // The 16-bit length comes out as 00 03 before the text, and an empty string is just its four
    // zero length bytes.
    EXPECT_EQ(wide.Bytes(), (std::vector<uint8_t>{0x00, 0x03, 'a', 'b', 'c', 0, 0, 0, 0}));
}

}  // namespace
