// The synchronisation records on the wire: each record's packed layout
// reversed as one block, checked against bytes worked out by hand from the
// layout, against RakNet's own conversion of a packed struct, and for short
// payloads.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "BitStream.h"
#include "shared/sync_records.h"

namespace {

// Fields as they travel: each value most significant byte first, `width` bytes.
std::vector<uint8_t> Wire(std::initializer_list<std::pair<uint32_t, int>> fields)
{
    std::vector<uint8_t> bytes;
    for (const auto& field : fields)
        for (int i = field.second - 1; i >= 0; --i)
            bytes.push_back(static_cast<uint8_t>(field.first >> (8 * i)));
    return bytes;
}

// IEEE-754 bit patterns of the floats used below.
constexpr uint32_t F_1 = 0x3F800000, F_2 = 0x40000000, F_3 = 0x40400000, F_4 = 0x40800000, F_5 = 0x40A00000;
constexpr uint32_t F_HALF = 0x3F000000, F_QUARTER = 0x3E800000, F_MINUS_1 = 0xBF800000, F_1000 = 0x447A0000;

template <class Record>
std::vector<uint8_t> Written(const Record& record)
{
    BitWriter out;
    WriteRecord(out, record);
    return out.Bytes();
}

// Fields in declaration order.
OnFootRecord SampleOnFoot()
{
    return {{1, 2, 3}, 0.5f, {4, -1, 0.25f}, 0x0A0B, 1001, 0x0150, 100, 50, 0x0C, 0x0D, 31, 0x02};
}

DriverRecord SampleDriver()
{
    return {0x1122, 7, 0x0203, 100, 10, 31};
}

PassengerRecord SamplePassenger()
{
    return {0x0102, 100, 50, 3};
}

VehicleStateRecord SampleVehicle()
{
    return {{1, 2, 3}, {0.5f, -1, 0.25f}, {0.25f, 0.5f, 1, -1}, 0x11223344, 1000.0f, 1, {4, 5}, 0xBEEF};
}

// Once the writer is checked against bytes worked out by hand, a record read
// back equals another exactly when the two write the same bytes.
template <class Record>
void ExpectSame(const Record& a, const Record& b)
{
    EXPECT_EQ(Written(a), Written(b));
}

// `record` is written as `bytes`, and reading `bytes` gives it back whole.
template <class Record>
void ExpectTravelsAs(const Record& record, const std::vector<uint8_t>& bytes)
{
    ASSERT_EQ(bytes.size(), Record::SIZE);
    EXPECT_EQ(Written(record), bytes);
    Record read;
    BitReader in(bytes);
    EXPECT_TRUE(ReadRecord(in, read));
    EXPECT_TRUE(in.Exhausted());
    ExpectSame(read, record);
}

TEST(SyncRecords, OnFootAndAimTravelAsReversedBlocks)
{
    // Last field first: flags, weapon, animation, action, armour, health,
    // ammunition, surface, keys, velocity z y x, heading, position z y x.
    ExpectTravelsAs(SampleOnFoot(), Wire({{0x02, 1}, {31, 1}, {0x0D, 1}, {0x0C, 1}, {50, 1}, {100, 1},
                                          {0x0150, 2}, {1001, 2}, {0x0A0B, 2},
                                          {F_QUARTER, 4}, {F_MINUS_1, 4}, {F_4, 4}, {F_HALF, 4},
                                          {F_3, 4}, {F_2, 4}, {F_1, 4}}));
    // Direction z y x, then position z y x.
    ExpectTravelsAs(AimRecord{{1, 2, 3}, {0.5f, -1, 0.25f}},
                    Wire({{F_QUARTER, 4}, {F_MINUS_1, 4}, {F_HALF, 4}, {F_3, 4}, {F_2, 4}, {F_1, 4}}));
}

TEST(SyncRecords, DriverAndPassengerTravelAsReversedBlocks)
{
    // Weapon, armour, health, ammunition, vehicle, keys.
    const std::vector<uint8_t> driver = {0x1F, 0x0A, 0x64, 0x02, 0x03, 0x00, 0x07, 0x11, 0x22};
    ExpectTravelsAs(SampleDriver(), driver);
    DriverRecord read;
    BitReader in(driver);
    ReadRecord(in, read);
    EXPECT_EQ(read.usVehicle, 7);
    EXPECT_EQ(read.usKeys, 0x1122);

    // Seat, armour, health, vehicle.
    ExpectTravelsAs(SamplePassenger(), {0x03, 0x32, 0x64, 0x01, 0x02});
}

TEST(SyncRecords, VehicleStateTravelsAsOneReversedBlock)
{
    // Auxiliary word, auxiliary pair (second first), respawn byte, health,
    // damage, rotation w z y x, speed z y x, position z y x.
    ExpectTravelsAs(SampleVehicle(), Wire({{0xBEEF, 2}, {F_5, 4}, {F_4, 4}, {1, 1}, {F_1000, 4},
                                           {0x11223344, 4},
                                           {F_MINUS_1, 4}, {F_1, 4}, {F_HALF, 4}, {F_QUARTER, 4},
                                           {F_QUARTER, 4}, {F_MINUS_1, 4}, {F_HALF, 4},
                                           {F_3, 4}, {F_2, 4}, {F_1, 4}}));
}

TEST(SyncRecords, RecordsRoundTripInsideAMessageOffAByteBoundary)
{
    // The driver message's shape: sequence, driver record, vehicle record;
    // then the others, all behind a single bit so nothing is aligned.
    AimRecord aim;
    aim.vecAimPosition = {-2350.0f, 1950.0f, 20000.0f};
    aim.vecAimDirection = {0.0f, 0.707f, -0.707f};
    BitWriter out;
    out.WriteBit(true);
    out.WriteU32(0xCAFEF00D);
    WriteRecord(out, SampleDriver());
    WriteRecord(out, SampleVehicle());
    WriteRecord(out, SampleOnFoot());
    WriteRecord(out, aim);
    WriteRecord(out, SamplePassenger());
    EXPECT_EQ(out.BitCount(), 1 + 32 + 8 * (9 + 59 + 40 + 24 + 5u));

    const std::vector<uint8_t> bytes = out.Bytes();
    BitReader in(bytes);
    EXPECT_TRUE(in.ReadBit());
    EXPECT_EQ(in.ReadU32(), 0xCAFEF00Du);
    DriverRecord driver;
    VehicleStateRecord vehicle;
    OnFootRecord onFoot;
    AimRecord readAim;
    PassengerRecord passenger;
    EXPECT_TRUE(ReadRecord(in, driver));
    EXPECT_TRUE(ReadRecord(in, vehicle));
    EXPECT_TRUE(ReadRecord(in, onFoot));
    EXPECT_TRUE(ReadRecord(in, readAim));
    EXPECT_TRUE(ReadRecord(in, passenger));
    EXPECT_EQ(in.BitsLeft(), 7u);  // the last byte's padding

    ExpectSame(driver, SampleDriver());
    ExpectSame(vehicle, SampleVehicle());
    ExpectSame(onFoot, SampleOnFoot());
    ExpectSame(readAim, aim);
    ExpectSame(passenger, SamplePassenger());
}

// The same layouts as packed structs, written by RakNet as single values.
#pragma pack(push, 1)
struct PackedDriver {
    uint16_t keys, vehicle, ammo;
    uint8_t health, armour, weapon;
};
struct PackedVehicle {
    float position[3], speed[3], rotation[4];
    uint32_t damage;
    float health;
    uint8_t respawn;
    float aux[2];
    uint16_t auxWord;
};
#pragma pack(pop)
static_assert(sizeof(PackedDriver) == DriverRecord::SIZE, "driver layout");
static_assert(sizeof(PackedVehicle) == VehicleStateRecord::SIZE, "vehicle layout");

TEST(SyncRecords, MatchRakNetsConversionOfPackedStructs)
{
    const PackedDriver driver = {0x1122, 7, 0x0203, 100, 10, 31};
    const PackedVehicle vehicle = {{1, 2, 3}, {0.5f, -1, 0.25f}, {0.25f, 0.5f, 1, -1}, 0x11223344, 1000.0f, 1, {4, 5}, 0xBEEF};
    RakNet::BitStream theirs;
    theirs.Write(true);
    theirs.Write(driver);
    theirs.Write(vehicle);

    BitWriter ours;
    ours.WriteBit(true);
    WriteRecord(ours, SampleDriver());
    WriteRecord(ours, SampleVehicle());
    ASSERT_EQ(ours.BitCount(), theirs.GetNumberOfBitsUsed());
    EXPECT_EQ(ours.Bytes(), std::vector<uint8_t>(theirs.GetData(), theirs.GetData() + theirs.GetNumberOfBytesUsed()));
}

TEST(SyncRecords, ShortPayloadReadsAsZeroAndConsumesNothing)
{
    const std::vector<uint8_t> onFoot = Written(SampleOnFoot());
    const std::vector<uint8_t> shortOnFoot(onFoot.begin(), onFoot.end() - 1);
    OnFootRecord readOnFoot = SampleOnFoot();
    BitReader onFootIn(shortOnFoot);
    EXPECT_FALSE(ReadRecord(onFootIn, readOnFoot));
    EXPECT_EQ(onFootIn.BitPosition(), 0u);
    EXPECT_EQ(Written(readOnFoot), std::vector<uint8_t>(OnFootRecord::SIZE, 0));

    const std::vector<uint8_t> vehicle = Written(SampleVehicle());
    const std::vector<uint8_t> shortVehicle(vehicle.begin(), vehicle.begin() + 58);
    VehicleStateRecord readVehicle = SampleVehicle();
    BitReader vehicleIn(shortVehicle);
    EXPECT_FALSE(ReadRecord(vehicleIn, readVehicle));
    EXPECT_EQ(vehicleIn.BitPosition(), 0u);
    // Zero throughout, the rotation included: nothing is made up.
    EXPECT_EQ(readVehicle.quatRotation, Quaternion(0, 0, 0, 0));
    EXPECT_EQ(Written(readVehicle), std::vector<uint8_t>(VehicleStateRecord::SIZE, 0));

    // Off a byte boundary, one bit short of the record.
    BitWriter out;
    out.WriteBit(true);
    out.WriteBytes(Written(SamplePassenger()).data(), PassengerRecord::SIZE - 1);
    out.WriteBits(0x7F, 7);
    const std::vector<uint8_t> bits = out.Bytes();
    BitReader bitsIn(bits);
    bitsIn.ReadBit();
    PassengerRecord passenger = SamplePassenger();
    EXPECT_FALSE(ReadRecord(bitsIn, passenger));
    EXPECT_EQ(passenger.usVehicle, 0);
    EXPECT_EQ(passenger.bySeat, 0);
    EXPECT_EQ(bitsIn.BitPosition(), 1u);

    BitReader none(nullptr, 0);
    DriverRecord driver = SampleDriver();
    EXPECT_FALSE(ReadRecord(none, driver));
    EXPECT_EQ(driver.usKeys, 0);
}

}  // namespace
