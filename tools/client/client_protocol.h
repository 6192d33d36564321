#pragma once
// The client's side of the game protocol, without a network and without a
// test framework: what the test client and the load tool (tazu-bots) both
// send and read. Message framing (the one/two-byte identifier, an optional
// timestamp), the join request, the four synchronisation reports and the
// decoders of their relays.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/join.h"
#include "shared/sync_records.h"
#include "shared/wire.h"

// One message as received: the decoded identifier (RakNet's own ids are
// below 134) and the bytes after it.
struct ReceivedMessage {
    int id = -1;
    std::vector<uint8_t> payload;
    bool timestamped = false;
    uint32_t timestamp = 0;
    BitReader Reader() const { return BitReader(payload); }
};

// Decodes identifier and payload the way the server does; false for a
// packet too short to carry an identifier.
bool DecodeMessage(const uint8_t* data, size_t length, ReceivedMessage& out);
// The identifier bytes for `id` (one byte below 256, else two).
void AppendMessageId(BitWriter& out, int id);
// A whole game message: the identifier, then the payload's bits.
std::vector<uint8_t> FrameMessage(int id, const BitWriter& payload);

struct JoinRequest {
    uint32_t magic = JOIN_MAGIC_CODE;
    uint32_t version = SERVER_VERSION;
    std::string name = "Player";
    int nameLength = -1;  // the length byte as sent; -1 sends the text's length
    std::string password;
    int passwordLength = -1;
    bool hasUid = true;
    std::string uid = "0123456789abcdef0123456789abcdef01234567";
    int uidLength = -1;
    bool hasUid2 = true;  // only sent when hasUid is set
    std::string uid2 = "fedcba9876543210fedcba9876543210fedcba98";
    int uid2Length = -1;
};
// The payload of message 152 (without its identifier).
BitWriter EncodeJoinRequest(const JoinRequest& request);

// Client reports (payloads after the identifier): the sequence number of
// the last server-applied change the client has taken, then the records.
BitWriter EncodeOnFootSync(uint32_t ackedSeq, const OnFootRecord& onFoot);
BitWriter EncodeAimSync(uint32_t ackedSeq, const OnFootRecord& onFoot, const AimRecord& aim);
BitWriter EncodeDriverSync(uint32_t ackedSeq, const DriverRecord& driver, const VehicleStateRecord& vehicle);
BitWriter EncodePassengerSync(uint32_t ackedSeq, const PassengerRecord& passenger);

// Relays: the sender's slot, then its records.
struct OnFootRelayMsg {  // 147
    uint8_t slot = 0;
    OnFootRecord onFoot;
};
struct AimRelayMsg {  // 148
    uint8_t slot = 0;
    OnFootRecord onFoot;
    AimRecord aim;
};
struct DriverRelayMsg {  // 149
    uint8_t slot = 0;
    DriverRecord driver;
    VehicleStateRecord vehicle;
};
struct PassengerRelayMsg {  // 150
    uint8_t slot = 0;
    PassengerRecord passenger;
};
// True only when the payload holds exactly the relay's fields.
bool Decode(const std::vector<uint8_t>& payload, OnFootRelayMsg& out);
bool Decode(const std::vector<uint8_t>& payload, AimRelayMsg& out);
bool Decode(const std::vector<uint8_t>& payload, DriverRelayMsg& out);
bool Decode(const std::vector<uint8_t>& payload, PassengerRelayMsg& out);
