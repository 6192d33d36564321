/*
 * Turns message payloads back into structs for the tests and joins test clients to the fixture's
 * server. Each Decode overload reads its fields in wire order, then gives Complete the size in
 * bits they should take. DecodeServerMessage picks a decoder by identifier and hands those it does
 * not list to the decoders of the other support headers. The join helpers lead a client from the
 * join request to the server information, and the quiet ones then drop its start-up messages; a
 * null client passes through as failure.
 */
#include "support/server_messages.h"

#include "shared/message_ids.h"
#include "support/decode_support.h"
#include "support/player_state_messages.h"
#include "support/server_fixture.h"
#include "support/stream_messages.h"
#include "support/sync_messages.h"
#include "support/test_client.h"
#include "support/vehicle_messages.h"
#include "support/world_messages.h"

namespace {

std::string ReadText8(BitReader& in)
{
    return in.ReadText(in.ReadU8());
}

std::string ReadText32(BitReader& in)
{
    return in.ReadText(in.ReadU32());
}

using decode_support::Complete;

}  // namespace

bool Decode(const std::vector<uint8_t>& payload, PlayerJoinedMsg& out)
{
    BitReader in(payload);
    out.key = in.ReadU32();
    out.colour = in.ReadU32();
    out.options = in.ReadU16();
    out.name = ReadText8(in);
    // The expected size depends on the name just read: for "Bob" it is 4 + 4 + 2 + 1 + 3 = 14
    // bytes, or 112 bits.
    return Complete(in, (4 + 4 + 2 + 1 + out.name.size()) * 8);
}

bool Decode(const std::vector<uint8_t>& payload, PlayerLeftMsg& out)
{
    BitReader in(payload);
    out.key = in.ReadU32();
    out.reason = in.ReadU8();
    return Complete(in, 5 * 8);
}

bool Decode(const std::vector<uint8_t>& payload, PlayerNameMsg& out)
{
    BitReader in(payload);
    out.key = in.ReadU32();
    out.name = ReadText8(in);
    return Complete(in, (4 + 1 + out.name.size()) * 8);
}

bool Decode(const std::vector<uint8_t>& payload, WorldSettingsMsg& out)
{
    BitReader in(payload);
    out.worldByte = in.ReadU8();
    out.maximumHeight = in.ReadFloat();
    out.waterLevel = in.ReadFloat();
    out.gameSpeed = in.ReadFloat();
    out.gravity = in.ReadFloat();
    out.optionWord = in.ReadU32();
    return Complete(in, 21 * 8);
}

bool Decode(const std::vector<uint8_t>& payload, WorldTimeMsg& out)
{
    BitReader in(payload);
    out.timeRate = in.ReadU16();
    out.minute = in.ReadU8();
    out.hour = in.ReadU8();
    out.weather = in.ReadU8();
    return Complete(in, 5 * 8);
}

bool Decode(const std::vector<uint8_t>& payload, EffectSettingsMsg& out)
{
    BitReader in(payload);
    // Reordering these reads to match the struct would mix up the values without a size error,
    // since each of the seven fields takes 4 bytes.
    out.value7 = in.ReadI32();
    out.value6 = in.ReadI32();
    out.value5 = in.ReadU32();
    out.value4 = in.ReadFloat();
    out.value3 = in.ReadFloat();
    out.value2 = in.ReadI32();
    out.value1 = in.ReadI32();
    return Complete(in, 28 * 8);
}

bool Decode(const std::vector<uint8_t>& payload, ServerTimeMsg& out)
{
    BitReader in(payload);
    out.time = in.ReadU32();
    return Complete(in, 4 * 8);
}

bool Decode(const std::vector<uint8_t>& payload, ServerNameMsg& out)
{
    BitReader in(payload);
    out.name = ReadText8(in);
    return Complete(in, (1 + out.name.size()) * 8);
}

bool Decode(const std::vector<uint8_t>& payload, ServerInfoMsg& out)
{
    BitReader in(payload);
    out.key = in.ReadU32();
    for (float& bound : out.bounds)
        bound = in.ReadFloat();
    out.serverName = ReadText8(in);
    out.playerName = ReadText8(in);
    const uint8_t count = in.ReadU8();
    // The running size starts with the fixed fields and both names. With names of 3 and 2 bytes it
    // is 28; one file with a 5-byte path adds 20 + 1 + 5 = 26, so Complete is given 54 * 8 = 432
    // bits.
    size_t bytes = 4 + 16 + 1 + out.serverName.size() + 1 + out.playerName.size() + 1;
    out.files.clear();
    for (int i = 0; i < count; ++i) {
        StoreFileEntry entry;
        in.ReadBytes(entry.digest, sizeof entry.digest);
        entry.path = ReadText8(in);
        bytes += 20 + 1 + entry.path.size();
        out.files.push_back(entry);
    }
    return Complete(in, bytes * 8);
}

bool Decode(const std::vector<uint8_t>& payload, JoinRefusedMsg& out)
{
    BitReader in(payload);
    out.code = in.ReadU8();
    return Complete(in, 8);
}

bool Decode(const std::vector<uint8_t>& payload, KickedMsg& out)
{
    BitReader in(payload);
    out.banned = in.ReadU8();
    return Complete(in, 8);
}

bool Decode(const std::vector<uint8_t>& payload, PlayerOptionsMsg& out)
{
    BitReader in(payload);
    out.options = in.ReadU16();
    out.level = in.ReadU8();
    return Complete(in, 3 * 8);
}

bool Decode(const std::vector<uint8_t>& payload, ClientMessageMsg& out)
{
    BitReader in(payload);
    out.colour = in.ReadU32();
    out.text = ReadText32(in);
    return Complete(in, (4 + 4 + out.text.size()) * 8);
}

bool Decode(const std::vector<uint8_t>& payload, GameMessageMsg& out)
{
    BitReader in(payload);
    out.type = in.ReadU32();
    out.text = ReadText32(in);
    return Complete(in, (4 + 4 + out.text.size()) * 8);
}

bool Decode(const std::vector<uint8_t>& payload, ScriptDataMsg& out)
{
    BitReader in(payload);
    const uint32_t length = in.ReadU32();
    // The claimed length is held against the bytes left before it sizes the buffer, so a bad one
    // cannot cause a huge allocation. With 1000 claimed and 3 bytes left, the buffer stays empty.
    out.data.assign(length <= in.BytesLeft() ? length : 0, 0);
    in.ReadBytes(out.data.data(), out.data.size());
    // The size comparison rejects a length that was replaced by 0 above. The cast widens the sum:
    // in 32 bits, 4 + 0xFFFFFFFF would wrap to 3.
    return Complete(in, (4 + static_cast<size_t>(length)) * 8) && out.data.size() == length;
}

// The single flag bit puts the length and text off byte boundaries, so this decoder counts bits
// itself instead of calling Complete. When it fails on the text length, out already holds the key
// and flag.
bool DecodeChatLine(const std::vector<uint8_t>& payload, ChatLineMsg& out)
{
    BitReader in(payload);
    if (in.BitsLeft() < 32 + 1 + 16)
        return false;
    out.key = in.ReadU32();
    out.flag = in.ReadBit();
    const uint16_t length = in.ReadU16();
    if (in.BitsLeft() < size_t(length) * 8)
        return false;
    // A 5-byte text makes 49 + 40 = 89 bits, sent in 12 bytes, which leaves 7 bits; a stray byte
    // would leave 15 and fail.
    out.text = in.ReadText(length);
    // Whatever is left is the padding of the last byte.
    return in.BitsLeft() < 8;
}

std::optional<std::vector<WeaponDataMsgEntry>> DecodeWeaponData(const std::vector<uint8_t>& payload)
{
    BitReader in(payload);
    const uint8_t count = in.ReadU8();
    // The exact size is tested before the loop, so the reads in it stay inside the payload: 2
    // entries need 1 + 12 = 13 bytes, and 20 need 121.
    if (count < 1 || count > 20 || payload.size() != 1 + size_t(count) * 6)
        return std::nullopt;
    std::vector<WeaponDataMsgEntry> entries;
    for (int i = 0; i < count; ++i) {
        const int weapon = in.ReadU8();
        const int field = in.ReadU8();
        entries.push_back({weapon, field, in.ReadU32()});
    }
    return entries;
}

using decode_support::DecodesAs;

bool DecodeServerMessage(int id, const std::vector<uint8_t>& payload)
{
    switch (id) {
    case MSG_PLAYER_JOINED: return DecodesAs<PlayerJoinedMsg>(payload);
    case MSG_PLAYER_LEFT: return DecodesAs<PlayerLeftMsg>(payload);
    case MSG_PLAYER_NAME: return DecodesAs<PlayerNameMsg>(payload);
    case MSG_WORLD_SETTINGS: return DecodesAs<WorldSettingsMsg>(payload);
    case MSG_WORLD_TIME: return DecodesAs<WorldTimeMsg>(payload);
    case MSG_EFFECT_SETTINGS: return DecodesAs<EffectSettingsMsg>(payload);
    case MSG_SERVER_TIME: return DecodesAs<ServerTimeMsg>(payload);
    case MSG_SERVER_NAME: return DecodesAs<ServerNameMsg>(payload);
    case MSG_SERVER_INFO: return DecodesAs<ServerInfoMsg>(payload);
    case MSG_JOIN_REFUSED: return DecodesAs<JoinRefusedMsg>(payload);
    case MSG_KICKED: return DecodesAs<KickedMsg>(payload);
    case MSG_PLAYER_OPTIONS: return DecodesAs<PlayerOptionsMsg>(payload);
    case MSG_CLIENT_MESSAGE: return DecodesAs<ClientMessageMsg>(payload);
    case MSG_GAME_MESSAGE: return DecodesAs<GameMessageMsg>(payload);
    case MSG_SERVER_SCRIPT_DATA: return DecodesAs<ScriptDataMsg>(payload);
    case MSG_CHAT_LINE:
    // Both identifiers share one layout. The braces end the local's scope here, since a switch may
    // not jump past its initialisation into a later case.
    case MSG_PRIVATE_MESSAGE_LINE: {
        ChatLineMsg line;
        return DecodeChatLine(payload, line);
    }
    case MSG_WEAPON_DATA: return DecodeWeaponData(payload).has_value();
    default:
        // The first success ends the search. For sync and vehicle messages an empty result and a
        // false one both count as failure.
        return DecodePlayerMessage(id, payload).has_value() || DecodeStreamMessage(id, payload) ||
               DecodeWorldMessage(id, payload) || DecodeSyncMessage(id, payload).value_or(false) ||
               DecodeVehicleMessage(id, payload).value_or(false);
    }
}

TestClient* JoinPlayer(ServerFixture& fixture, const std::string& name, ServerInfoMsg* info)
{
    JoinRequest request;
    request.name = name;
    return JoinPlayer(fixture, request, info);
}

namespace {

// Sends the join request over a connected client (or null) and waits for
// the server information.
TestClient* Join(ServerFixture& fixture, TestClient* client, const JoinRequest& request, ServerInfoMsg* info)
{
    if (!client)
        return nullptr;
    client->Send(MSG_JOIN_REQUEST, EncodeJoinRequest(request));
    const auto message = fixture.WaitFor(*client, MSG_SERVER_INFO);
    if (!message)
        return nullptr;
    // Without info the payload is not checked; its arrival is enough. On failure the client still
    // belongs to the fixture.
    if (info && !Decode(message->payload, *info))
        return nullptr;
    return client;
}

TestClient* Quieten(ServerFixture& fixture, TestClient* client)
{
    if (!client)
        return nullptr;
    // The result is not looked at: if the message does not come, this waits out WAIT_TIMEOUT and
    // the client is still returned.
    fixture.WaitFor(*client, MSG_CLIENT_MESSAGE);
    // These ticks give messages close behind a chance to arrive before Drain. The manual clock
    // stands still, as the advance defaults to 0.
    fixture.TickFor(5);
    client->Drain();
    return client;
}

}  // namespace

TestClient* JoinPlayer(ServerFixture& fixture, const JoinRequest& request, ServerInfoMsg* info)
{
    return Join(fixture, fixture.ConnectClient(), request, info);
}

TestClient* QuietPlayer(ServerFixture& fixture, const std::string& name)
{
    return Quieten(fixture, JoinPlayer(fixture, name));
}

TestClient* QuietPlayerFrom(ServerFixture& fixture, const std::string& localAddress, const std::string& name)
{
    JoinRequest request;
    request.name = name;
    return Quieten(fixture, Join(fixture, fixture.ConnectClientFrom(localAddress), request, nullptr));
}
