#pragma once
// The test client's side of the server's messages: an encoder of the join
// request and a decoder for every message the server sends (its payload,
// after the identifier). Each decoder returns true only when the payload
// holds exactly its fields (so a stray or missing byte fails).
// DecodeServerMessage knows them all by identifier: a message the server
// starts to send needs its decoder here (the recording sink fails a test on
// any message it cannot decode).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/client_protocol.h"
#include "shared/join.h"
#include "shared/wire.h"
#include "support/test_client.h"

class ServerFixture;

// JoinRequest and EncodeJoinRequest: client/client_protocol.h.

struct PlayerJoinedMsg {  // 152
    uint32_t key = 0;
    uint32_t colour = 0;
    uint16_t options = 0;
    std::string name;
};
struct PlayerLeftMsg {  // 153
    uint32_t key = 0;
    uint8_t reason = 0;
};
struct PlayerNameMsg {  // 154
    uint32_t key = 0;
    std::string name;
};
struct WorldSettingsMsg {  // 170
    uint8_t worldByte = 0;
    float maximumHeight = 0, waterLevel = 0, gameSpeed = 0, gravity = 0;
    uint32_t optionWord = 0;
};
struct WorldTimeMsg {  // 171
    uint16_t timeRate = 0;
    uint8_t minute = 0, hour = 0, weather = 0;
};
struct EffectSettingsMsg {  // 172, values 1 to 7 (sent 7 first)
    int32_t value1 = 0, value2 = 0;
    float value3 = 0, value4 = 0;
    uint32_t value5 = 0;
    int32_t value6 = 0, value7 = 0;
};
struct ServerTimeMsg {  // 173
    uint32_t time = 0;
};
struct ServerNameMsg {  // 174
    std::string name;
};
struct StoreFileEntry {
    uint8_t digest[20] = {};
    std::string path;
};
struct ServerInfoMsg {  // 175
    uint32_t key = 0;
    float bounds[4] = {};
    std::string serverName;
    std::string playerName;
    std::vector<StoreFileEntry> files;
};
struct JoinRefusedMsg {  // 176
    uint8_t code = 0;
};
struct KickedMsg {  // 179
    uint8_t banned = 0;
};
struct PlayerOptionsMsg {  // 194
    uint16_t options = 0;
    uint8_t level = 0;
};
struct ClientMessageMsg {  // 203
    uint32_t colour = 0;
    std::string text;
};
struct GameMessageMsg {  // 204
    uint32_t type = 0;
    std::string text;
};
struct ScriptDataMsg {  // 207
    std::vector<uint8_t> data;
};

// 205 and 206: key, one bit, 16-bit length, text.
struct ChatLineMsg {
    uint32_t key = 0;
    bool flag = false;
    std::string text;
};
// 224: count, then count entries of weapon, field, word.
struct WeaponDataMsgEntry {
    int weapon;
    int field;
    uint32_t word;
    bool operator==(const WeaponDataMsgEntry& o) const
    {
        return weapon == o.weapon && field == o.field && word == o.word;
    }
};

bool Decode(const std::vector<uint8_t>& payload, PlayerJoinedMsg& out);
bool Decode(const std::vector<uint8_t>& payload, PlayerLeftMsg& out);
bool Decode(const std::vector<uint8_t>& payload, PlayerNameMsg& out);
bool Decode(const std::vector<uint8_t>& payload, WorldSettingsMsg& out);
bool Decode(const std::vector<uint8_t>& payload, WorldTimeMsg& out);
bool Decode(const std::vector<uint8_t>& payload, EffectSettingsMsg& out);
bool Decode(const std::vector<uint8_t>& payload, ServerTimeMsg& out);
bool Decode(const std::vector<uint8_t>& payload, ServerNameMsg& out);
bool Decode(const std::vector<uint8_t>& payload, ServerInfoMsg& out);
bool Decode(const std::vector<uint8_t>& payload, JoinRefusedMsg& out);
bool Decode(const std::vector<uint8_t>& payload, KickedMsg& out);
bool Decode(const std::vector<uint8_t>& payload, PlayerOptionsMsg& out);
bool Decode(const std::vector<uint8_t>& payload, ClientMessageMsg& out);
bool Decode(const std::vector<uint8_t>& payload, GameMessageMsg& out);
bool Decode(const std::vector<uint8_t>& payload, ScriptDataMsg& out);
bool DecodeChatLine(const std::vector<uint8_t>& payload, ChatLineMsg& out);
// 1 to 20 entries, else nothing.
std::optional<std::vector<WeaponDataMsgEntry>> DecodeWeaponData(const std::vector<uint8_t>& payload);

// True when `id` is a message the server sends and the payload decodes as
// it, exactly.
bool DecodeServerMessage(int id, const std::vector<uint8_t>& payload);

// The message decoded as TMsg; a test failure (and a default TMsg) when the
// message did not arrive or does not decode.
template <class TMsg>
TMsg DecodeOrFail(const std::optional<ReceivedMessage>& message)
{
    TMsg decoded;
    EXPECT_TRUE(message.has_value());
    if (message) {
        EXPECT_TRUE(Decode(message->payload, decoded)) << "message " << message->id;
    }
    return decoded;
}

// Connects a client of the fixture and sends the join request; returns the
// client once the server information (175) has arrived, null otherwise.
// The 175 is decoded into `info` when given.
TestClient* JoinPlayer(ServerFixture& fixture, const std::string& name, ServerInfoMsg* info = nullptr);
TestClient* JoinPlayer(ServerFixture& fixture, const JoinRequest& request, ServerInfoMsg* info = nullptr);
// JoinPlayer, then waits until the player's start-up messages have all
// arrived (its own connect line comes last) and drops them.
TestClient* QuietPlayer(ServerFixture& fixture, const std::string& name);
// QuietPlayer from another loopback address (ServerFixture::ConnectClientFrom).
TestClient* QuietPlayerFrom(ServerFixture& fixture, const std::string& localAddress, const std::string& name);
