#include "client/client_protocol.h"

#include "MessageIdentifiers.h"

namespace {

void WriteText8(BitWriter& out, const std::string& text, int lengthByte)
{
    out.WriteU8(static_cast<uint8_t>(lengthByte < 0 ? text.size() : static_cast<size_t>(lengthByte)));
    out.WriteBytes(text.data(), text.size());
}

BitWriter WithSeq(uint32_t ackedSeq)
{
    BitWriter out;
    out.WriteU32(ackedSeq);
    return out;
}

bool Done(const BitReader& in, bool ok)
{
    return ok && in.BitsLeft() == 0;
}

}  // namespace

bool DecodeMessage(const uint8_t* data, size_t length, ReceivedMessage& out)
{
    out = ReceivedMessage();
    if (!data || length == 0)
        return false;
    size_t offset = 0;
    if (data[0] == ID_TIMESTAMP) {
        if (length < 6)
            return false;
        out.timestamped = true;
        out.timestamp = (uint32_t(data[1]) << 24) | (uint32_t(data[2]) << 16) | (uint32_t(data[3]) << 8) | data[4];
        offset = 5;
    }
    const uint8_t first = data[offset++];
    int id = first;
    if (first >= 134 && first <= 144) {
        if (offset >= length)
            return false;
        id = (first - 133) * 256 + data[offset++];
    }
    out.id = id;
    out.payload.assign(data + offset, data + length);
    return true;
}

void AppendMessageId(BitWriter& out, int id)
{
    if (id < 256) {
        out.WriteU8(static_cast<uint8_t>(id));
    } else {
        out.WriteU8(static_cast<uint8_t>(0x85 + id / 256));
        out.WriteU8(static_cast<uint8_t>(id % 256));
    }
}

std::vector<uint8_t> FrameMessage(int id, const BitWriter& payload)
{
    BitWriter message;
    AppendMessageId(message, id);
    BitReader bits(payload.Data(), payload.ByteCount());
    for (size_t i = 0; i < payload.BitCount(); ++i)
        message.WriteBit(bits.ReadBit());
    return message.Bytes();
}

BitWriter EncodeJoinRequest(const JoinRequest& request)
{
    BitWriter out;
    out.WriteU32(request.magic);
    out.WriteU32(request.version);
    WriteText8(out, request.name, request.nameLength);
    WriteText8(out, request.password, request.passwordLength);
    out.WriteBit(request.hasUid);
    if (request.hasUid) {
        WriteText8(out, request.uid, request.uidLength);
        out.WriteBit(request.hasUid2);
        if (request.hasUid2)
            WriteText8(out, request.uid2, request.uid2Length);
    }
    return out;
}

BitWriter EncodeOnFootSync(uint32_t ackedSeq, const OnFootRecord& onFoot)
{
    BitWriter out = WithSeq(ackedSeq);
    WriteRecord(out, onFoot);
    return out;
}

BitWriter EncodeAimSync(uint32_t ackedSeq, const OnFootRecord& onFoot, const AimRecord& aim)
{
    BitWriter out = EncodeOnFootSync(ackedSeq, onFoot);
    WriteRecord(out, aim);
    return out;
}

BitWriter EncodeDriverSync(uint32_t ackedSeq, const DriverRecord& driver, const VehicleStateRecord& vehicle)
{
    BitWriter out = WithSeq(ackedSeq);
    WriteRecord(out, driver);
    WriteRecord(out, vehicle);
    return out;
}

BitWriter EncodePassengerSync(uint32_t ackedSeq, const PassengerRecord& passenger)
{
    BitWriter out = WithSeq(ackedSeq);
    WriteRecord(out, passenger);
    return out;
}

bool Decode(const std::vector<uint8_t>& payload, OnFootRelayMsg& out)
{
    BitReader in(payload);
    out.slot = in.ReadU8();
    return Done(in, payload.size() >= 1 && ReadRecord(in, out.onFoot));
}

bool Decode(const std::vector<uint8_t>& payload, AimRelayMsg& out)
{
    BitReader in(payload);
    out.slot = in.ReadU8();
    return Done(in, payload.size() >= 1 && ReadRecord(in, out.onFoot) && ReadRecord(in, out.aim));
}

bool Decode(const std::vector<uint8_t>& payload, DriverRelayMsg& out)
{
    BitReader in(payload);
    out.slot = in.ReadU8();
    return Done(in, payload.size() >= 1 && ReadRecord(in, out.driver) && ReadRecord(in, out.vehicle));
}

bool Decode(const std::vector<uint8_t>& payload, PassengerRelayMsg& out)
{
    BitReader in(payload);
    out.slot = in.ReadU8();
    return Done(in, payload.size() >= 1 && ReadRecord(in, out.passenger));
}

