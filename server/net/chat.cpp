#include "net/chat.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/announce.h"
#include "core/output.h"
#include "core/server.h"
#include "entities/entity_hold.h"
#include "net/network.h"
#include "players/player_pool.h"
#include "plugins/plugin_manager.h"
#include "shared/message_ids.h"
#include "shared/wire.h"

namespace {

// False when the message is to be dropped: the connection has not joined
// (and has been dealt with).
bool Joined(int playerId)
{
    return g_pServer && !g_pServer->CheckJoined(playerId);
}

// The player in the slot, or null when it holds none (or only one on its way
// out, which takes part in nothing any more).
CPlayer* LivePlayer(int slot)
{
    CPlayerPool* pool = g_pServer ? g_pServer->GetPlayerPool() : nullptr;
    CPlayer* player = pool ? pool->Get(slot) : nullptr;
    return player && !player->IsPendingDelete() ? player : nullptr;
}

// A text as received: `length` bytes, at most `limit` read, the rest of the
// message ignored; empty when the message does not hold the bytes it
// promises. The text ends at its first NUL.
std::string ReadLimitedText(BitReader& in, size_t length, size_t limit)
{
    const std::string raw = in.ReadText(length < limit ? length : limit);
    return std::string(raw.c_str());
}

// The text of a chat line, a private message or a command: a 16-bit length,
// then the text, of which at most CHAT_TEXT_MAX bytes are read.
std::string ReadChatText(BitReader& in)
{
    const uint16_t textLength = in.ReadU16();
    return ReadLimitedText(in, textLength, CHAT_TEXT_MAX);
}

// 205 and 206: the sender's key, its chat flag as a single bit (so what
// follows is not byte-aligned), then the text with a 16-bit length.
void WriteChatLine(BitWriter& out, int messageId, const CPlayer& sender, const std::string& text)
{
    out.WriteU8(static_cast<uint8_t>(messageId));
    out.WriteU32(sender.GetKey());
    out.WriteBit((sender.m_usOptions & PLAYER_OPTION_CHAT_FLAG) != 0);
    out.WriteString16(text);
}

// Equal texts, byte for byte and of the same length, in a time that does not
// tell how much of a wrong guess was right.
bool SamePassword(const char* expected, const char* offered)
{
    const size_t expectedLength = std::strlen(expected);
    const size_t offeredLength = std::strlen(offered);
    size_t difference = expectedLength ^ offeredLength;
    for (size_t i = 0; i < expectedLength; ++i) {
        const unsigned char theirs = i < offeredLength ? static_cast<unsigned char>(offered[i]) : 0;
        difference |= static_cast<unsigned char>(expected[i]) ^ theirs;
    }
    return difference == 0;
}

// The admin messages name their target in one byte. A message too short to
// hold it names nobody: it must not fall back on slot 0, which would throw
// out (or ban) whoever happens to hold that slot.
bool ReadTarget(const uint8_t* payload, int length, int& target)
{
    BitReader in = PayloadReader(payload, length);
    if (in.BytesLeft() < 1)
        return false;
    target = in.ReadU8();
    return true;
}

CPlayer* LiveAdmin(int slot)
{
    CPlayer* player = LivePlayer(slot);
    return player && player->m_bAdmin ? player : nullptr;
}

}  // namespace

void HandleClientText(int playerId, int, const uint8_t* payload, int length)
{
    if (!Joined(playerId))
        return;
    BitReader in = PayloadReader(payload, length);
    const uint16_t textLength = in.ReadU16();
    if (textLength > CLIENT_TEXT_MAX)
        return;
    const std::string text = ReadLimitedText(in, textLength, CLIENT_TEXT_MAX);
    if (CPlayer* player = LivePlayer(playerId))
        PluginManager().OnPlayerClientText(player, playerId, text.c_str());
}

void HandleAdminLogin(int playerId, int, const uint8_t* payload, int length)
{
    if (!Joined(playerId))
        return;
    BitReader in = PayloadReader(payload, length);
    const uint32_t passwordLength = in.ReadU32();
    const std::string offered = ReadLimitedText(in, passwordLength, ADMIN_PASSWORD_MAX);
    CPlayer* player = LivePlayer(playerId);
    if (!player)
        return;
    // Without a configured admin password nobody can log in, not even with
    // an empty one.
    const char* adminPassword = g_pServer->GetConfig().szAdminPassword;
    if (adminPassword[0] != '\0' && SamePassword(adminPassword, offered.c_str())) {
        player->m_bAdmin = true;
        SendColouredText(playerId, ADMIN_LOGIN_OK_COLOUR, "*> Logged in as an admin. <*");
    } else {
        // A failure changes nothing: an earlier login stays valid.
        SendColouredText(playerId, ADMIN_LOGIN_FAILED_COLOUR, "*> Failed to log in as an admin. <*");
    }
}

void HandleAdminKick(int playerId, int, const uint8_t* payload, int length)
{
    if (!Joined(playerId))
        return;
    int target = 0;
    CPlayer* admin = LiveAdmin(playerId);
    if (!admin || !ReadTarget(payload, length, target))
        return;
    if (CPlayer* victim = LivePlayer(target))
        Output("Admin '%s' (%d) kicked player '%s' (%d).", admin->m_szName, playerId, victim->m_szName, target);
    // Also for an empty slot: a connection there that has not joined goes.
    g_pServer->Kick(target, false);
}

void HandleAdminBan(int playerId, int, const uint8_t* payload, int length)
{
    if (!Joined(playerId))
        return;
    int target = 0;
    if (!LiveAdmin(playerId) || !ReadTarget(payload, length, target))
        return;
    // The banned player's leaving line is the record; no line of its own.
    g_pServer->Ban(target);
}

void HandleChat(int playerId, int, const uint8_t* payload, int length)
{
    if (!Joined(playerId))
        return;
    BitReader in = PayloadReader(payload, length);
    const std::string text = ReadChatText(in);
    CPlayer* player = LivePlayer(playerId);
    if (!player)
        return;
    // Held across the dispatch, so that a plugin kicking the player leaves it
    // pending rather than gone; it is then not relayed.
    CEntityHold hold(player);
    const bool relay = PluginManager().OnPlayerChat(player, playerId, text.c_str());
    if (relay && !player->IsPendingDelete()) {
        BitWriter out;
        WriteChatLine(out, MSG_CHAT_LINE, *player, text);
        if (CNetwork* network = g_pServer->GetNetwork())
            network->SendToAll(out, HIGH_PRIO, REL_RELIABLE, 0);
    }
}

void HandlePrivateMessage(int playerId, int, const uint8_t* payload, int length)
{
    if (!Joined(playerId))
        return;
    BitReader in = PayloadReader(payload, length);
    const int recipientSlot = in.ReadU8();
    const std::string text = ReadChatText(in);
    CPlayer* sender = LivePlayer(playerId);
    if (!sender)
        return;
    CEntityHold hold(sender);
    if (!LivePlayer(recipientSlot)) {
        SendColouredText(playerId, NO_RECIPIENT_COLOUR, "*> Private message recipient does not exist. <*");
    } else if (PluginManager().OnPlayerPrivateMessage(sender, playerId, recipientSlot, text.c_str()) &&
               !sender->IsPendingDelete() && LivePlayer(recipientSlot)) {
        // Only the recipient gets it (the sender too when it wrote to
        // itself); either may have been removed by a plugin meanwhile.
        BitWriter out;
        WriteChatLine(out, MSG_PRIVATE_MESSAGE_LINE, *sender, text);
        if (CNetwork* network = g_pServer->GetNetwork())
            network->SendToPlayer(recipientSlot, out, HIGH_PRIO, REL_RELIABLE, 0);
    }
}

void HandleCommand(int playerId, int, const uint8_t* payload, int length)
{
    if (!Joined(playerId))
        return;
    BitReader in = PayloadReader(payload, length);
    const std::string text = ReadChatText(in);
    CPlayer* player = LivePlayer(playerId);
    if (!player)
        return;
    // The server interprets no command and answers nothing itself.
    CEntityHold hold(player);
    PluginManager().OnPlayerCommand(player, playerId, text.c_str());
}

void HandleClientScriptData(int playerId, int, const uint8_t* payload, int length)
{
    if (!Joined(playerId))
        return;
    CPlayer* player = LivePlayer(playerId);
    if (!player)
        return;
    BitReader in = PayloadReader(payload, length);
    const uint32_t dataLength = in.ReadU32();
    size_t count = dataLength < CLIENT_SCRIPT_DATA_MAX ? dataLength : CLIENT_SCRIPT_DATA_MAX;
    // A message that does not hold what it promises delivers nothing rather
    // than bytes that never came.
    if (in.BytesLeft() < count)
        count = 0;
    std::vector<uint8_t> data(count + 1, 0);
    in.ReadBytes(data.data(), count);
    Output("Received %d bytes of client data from %s.", static_cast<int>(count), player->m_szName);
    // Every plugin gets the data, even after one of them removed the player.
    PluginManager().OnClientData(player, playerId, data.data(), count);
}
