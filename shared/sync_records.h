#pragma once
// The fixed-size synchronisation records that clients report and the server
// relays. Each record has a packed little-endian layout (fields at the byte
// offsets of the field order below, no padding) and travels as one block
// reversed as a whole: the record's last byte comes first, so its fields
// appear in reverse order, each most significant byte first.
//
// ReadRecord takes the record's whole block or nothing: when the payload is
// too short for it, every field reads as 0, nothing is consumed and the
// result is false.
#include <cstddef>
#include <cstdint>

#include "shared/vector.h"
#include "shared/wire.h"

// What a player on foot reports.
struct OnFootRecord {
    static constexpr size_t SIZE = 40;
    Vector3 vecPosition;  // or the position relative to the surface entity
    float fHeading = 0.0f;
    Vector3 vecVelocity;
    uint16_t usKeys = 0;
    uint16_t usSurface = 0;  // 0 none, 1 to 1000 a vehicle, 1001 to 4000 an object id plus 1001
    uint16_t usAmmo = 0;
    uint8_t byHealth = 0;
    uint8_t byArmour = 0;
    uint8_t byAction = 0;
    uint8_t byAnimation = 0;
    uint8_t byWeapon = 0;
    uint8_t byFlags = 0;  // bit 0 burning, bit 1 crouching
};

// What an aiming player adds to its on-foot record.
struct AimRecord {
    static constexpr size_t SIZE = 24;
    Vector3 vecAimPosition;
    Vector3 vecAimDirection;
};

// What a driver reports about itself; its vehicle follows in a VehicleStateRecord.
struct DriverRecord {
    static constexpr size_t SIZE = 9;
    uint16_t usKeys = 0;
    uint16_t usVehicle = 0;
    uint16_t usAmmo = 0;
    uint8_t byHealth = 0;
    uint8_t byArmour = 0;
    uint8_t byWeapon = 0;
};

struct PassengerRecord {
    static constexpr size_t SIZE = 5;
    uint16_t usVehicle = 0;
    uint8_t byHealth = 0;
    uint8_t byArmour = 0;
    uint8_t bySeat = 0;  // 1 to 8 are passenger seats 0 to 7
};

// A vehicle's state as its syncer reports it and as it is relayed.
struct VehicleStateRecord {
    static constexpr size_t SIZE = 59;
    Vector3 vecPosition;
    Vector3 vecSpeed;
    Quaternion quatRotation;
    uint32_t uDamage = 0;
    float fHealth = 0.0f;
    uint8_t byRespawnRequest = 0;  // non-zero: respawn the vehicle once it is left alone
    float afAuxPair[2] = {0.0f, 0.0f};  // only clients interpret these two
    uint16_t usAuxWord = 0;             // and this word
};

void WriteRecord(BitWriter& out, const OnFootRecord& record);
void WriteRecord(BitWriter& out, const AimRecord& record);
void WriteRecord(BitWriter& out, const DriverRecord& record);
void WriteRecord(BitWriter& out, const PassengerRecord& record);
void WriteRecord(BitWriter& out, const VehicleStateRecord& record);

bool ReadRecord(BitReader& in, OnFootRecord& record);
bool ReadRecord(BitReader& in, AimRecord& record);
bool ReadRecord(BitReader& in, DriverRecord& record);
bool ReadRecord(BitReader& in, PassengerRecord& record);
bool ReadRecord(BitReader& in, VehicleStateRecord& record);
