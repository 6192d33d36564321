#pragma once
// The test client's side of synchronisation and player actions: encoders of
// the reports a client sends (147 to 150, 155 to 157, 168, 169, 172 to 176,
// 185) and decoders of what the server relays (147 to 150, 164, 168, 169,
// 197, 199, 200). Decoders return true only when the payload holds exactly
// their fields.
#include <cstdint>
#include <optional>
#include <vector>

#include "client/client_protocol.h"
#include "shared/sync_records.h"
#include "shared/wire.h"

// Client reports (payloads after the identifier).
// EncodeOnFootSync, EncodeAimSync, EncodeDriverSync, EncodePassengerSync and the
// relay decoders of 147 to 150: client/client_protocol.h.
BitWriter EncodeActionA(uint8_t a, uint8_t b);                       // 168
BitWriter EncodeActionB(uint32_t value, uint8_t a, uint8_t b);       // 169
BitWriter EncodeActionC(uint8_t a, uint8_t b, uint8_t c);            // 172
BitWriter EncodeShotReport(uint8_t weapon, const Vector3& first, const Vector3& second);  // 173
BitWriter EncodeProjectileLaunch(uint8_t weapon, const Vector3& position, const Vector3& second,
                                 const Quaternion& rotation);  // 174
BitWriter EncodeProjectileExplode(uint16_t serial, const Vector3& position, uint16_t vehicle);  // 175
BitWriter EncodeWeaponRemoved(uint8_t weapon);                       // 176
BitWriter EncodeClientValue(uint64_t value);                         // 185

// 164, 168 and 169: the sender's key, (169 only) a value, then the bytes.
struct ActionRelayMsg {
    uint32_t key = 0;
    uint32_t value = 0;
    std::vector<uint8_t> bytes;
};
struct ScoreboardEntry {
    uint8_t slot = 0;
    int32_t score = 0;
    uint32_t ping = 0;
    uint32_t address = 0;  // administrators only; first octet lowest
};
struct ScoreboardMsg {  // 197
    uint8_t count = 0;
    bool admin = false;
    std::vector<ScoreboardEntry> entries;
};
struct ShotRelayMsg {  // 199
    uint32_t key = 0;
    uint8_t weapon = 0;
    Vector3 first, second;
};
struct ProjectileRelayMsg {  // 200
    uint32_t key = 0;
    uint8_t weapon = 0;
    uint16_t serial = 0;
    Vector3 position, second;
    Quaternion rotation;
};

bool Decode(const std::vector<uint8_t>& payload, ScoreboardMsg& out);
bool Decode(const std::vector<uint8_t>& payload, ShotRelayMsg& out);
bool Decode(const std::vector<uint8_t>& payload, ProjectileRelayMsg& out);
// 164 carries three bytes, 168 two, 169 a value and two.
bool DecodeActionRelay(int id, const std::vector<uint8_t>& payload, ActionRelayMsg& out);

// True when `id` is one of the messages above sent by the server and the
// payload decodes as it (used by DecodeServerMessage).
std::optional<bool> DecodeSyncMessage(int id, const std::vector<uint8_t>& payload);
