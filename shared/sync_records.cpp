/*
 * Converts the sync records to and from their packed wire blocks. A WriteRecord overload goes
 * through WriteBlock, which has the matching Fields function copy the members into a local block
 * and then writes that block reversed. ReadRecord runs the same Fields function the other way
 * through ReadBlock. CRecordBlock holds the direction and the running offset, so the order of
 * calls in Fields is the wire layout.
 */
#include "shared/sync_records.h"

#include <cstring>
#include <type_traits>

namespace {

// Walks a record's packed little-endian block field by field, either filling
// the block from the fields or the fields from the block, so that each
// record's layout is written down once for both directions.
class CRecordBlock {
public:
    // The block is borrowed and must outlive this object. The offset starts at 0 and never
    // rewinds, so each pass needs a new object.
    CRecordBlock(uint8_t* block, size_t size, bool toBlock) : m_pBlock(block), m_nSize(size), m_bToBlock(toBlock) {}

    template <class T>
    void operator()(T& value)
    {
        static_assert(std::is_unsigned<T>::value, "whole unsigned numbers only");
        // A layout longer than its block stops at the block's end.
        if (m_nUsed + sizeof(T) > m_nSize)
            return;
        uint8_t* p = m_pBlock + m_nUsed;
        if (m_bToBlock) {
            // Shifting gives the same bytes on any host: a uint16_t 0x1234 is stored as 34 12.
            for (size_t i = 0; i < sizeof(T); ++i)
                p[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
        } else {
            uint64_t v = 0;
            for (size_t i = 0; i < sizeof(T); ++i)
                v |= static_cast<uint64_t>(p[i]) << (8 * i);
            value = static_cast<T>(v);
        }
        m_nUsed += sizeof(T);
    }
    // Moves the float as its 32-bit pattern. One body serves both directions: when writing, the
    // final copy puts back the same bits; when reading, it stores the new ones.
    void operator()(float& value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        (*this)(bits);
        std::memcpy(&value, &bits, sizeof value);
    }
    void operator()(Vector3& v)
    {
        (*this)(v.x);
        (*this)(v.y);
        (*this)(v.z);
    }
    void operator()(Quaternion& q)
    {
        (*this)(q.x);
        (*this)(q.y);
        (*this)(q.z);
        (*this)(q.w);
    }

private:
    uint8_t* m_pBlock;
    size_t m_nSize;
    bool m_bToBlock;
    size_t m_nUsed = 0;
};

// The layouts, in offset order.
void Fields(CRecordBlock& f, OnFootRecord& r)
{
    // Offsets: position 0, heading 12, velocity 16, three words from 28, six bytes from 34, 40 in
    // all. A changed field must change SIZE too.
    f(r.vecPosition);
    f(r.fHeading);
    f(r.vecVelocity);
    f(r.usKeys);
    f(r.usSurface);
    f(r.usAmmo);
    f(r.byHealth);
    f(r.byArmour);
    f(r.byAction);
    f(r.byAnimation);
    f(r.byWeapon);
    f(r.byFlags);
}

void Fields(CRecordBlock& f, AimRecord& r)
{
    f(r.vecAimPosition);
    f(r.vecAimDirection);
}

void Fields(CRecordBlock& f, DriverRecord& r)
{
    f(r.usKeys);
    f(r.usVehicle);
    f(r.usAmmo);
    f(r.byHealth);
    f(r.byArmour);
    f(r.byWeapon);
}

void Fields(CRecordBlock& f, PassengerRecord& r)
{
    f(r.usVehicle);
    f(r.byHealth);
    f(r.byArmour);
    f(r.bySeat);
}

void Fields(CRecordBlock& f, VehicleStateRecord& r)
{
    f(r.vecPosition);
    f(r.vecSpeed);
    f(r.quatRotation);
    f(r.uDamage);
    f(r.fHealth);
    f(r.byRespawnRequest);
    // Starts at offset 49, right after a single byte, so a struct overlay would not match this
    // layout.
    f(r.afAuxPair[0]);
    f(r.afAuxPair[1]);
    f(r.usAuxWord);
}

template <class Record>
void WriteBlock(BitWriter& out, const Record& record)
{
    uint8_t block[Record::SIZE] = {};
    // Fields takes a mutable reference because it also serves reading, hence the copy of the const
    // record.
    Record copy = record;
    CRecordBlock fields(block, sizeof block, true);
    Fields(fields, copy);
    out.WriteReversedBlock(block, sizeof block);
}

template <class Record>
bool ReadBlock(BitReader& in, Record& record)
{
    // Must be measured before the read moves the position; an OnFootRecord needs 320 bits.
    const bool complete = in.BitsLeft() >= Record::SIZE * 8;
    uint8_t block[Record::SIZE];
    in.ReadReversedBlock(block, sizeof block);  // all zero when short
    record = Record();
    CRecordBlock fields(block, sizeof block, false);
    Fields(fields, record);
    return complete;
}

}  // namespace

void WriteRecord(BitWriter& out, const OnFootRecord& record) { WriteBlock(out, record); }
void WriteRecord(BitWriter& out, const AimRecord& record) { WriteBlock(out, record); }
void WriteRecord(BitWriter& out, const DriverRecord& record) { WriteBlock(out, record); }
void WriteRecord(BitWriter& out, const PassengerRecord& record) { WriteBlock(out, record); }
void WriteRecord(BitWriter& out, const VehicleStateRecord& record) { WriteBlock(out, record); }

bool ReadRecord(BitReader& in, OnFootRecord& record) { return ReadBlock(in, record); }
bool ReadRecord(BitReader& in, AimRecord& record) { return ReadBlock(in, record); }
bool ReadRecord(BitReader& in, DriverRecord& record) { return ReadBlock(in, record); }
bool ReadRecord(BitReader& in, PassengerRecord& record) { return ReadBlock(in, record); }
bool ReadRecord(BitReader& in, VehicleStateRecord& record) { return ReadBlock(in, record); }
