#include "session/chat.h"

#include <string>
#include <vector>

#include "net/message_sink.h"
#include "session/server_access.h"
#include "entities/entity_hold.h"
#include "net/network.h"
#include "platform/output.h"
#include "players/player_pool.h"
#include "players/text_messages.h"
#include "plugins/plugin_manager.h"
#include "session/text_reader.h"
#include "shared/message_ids.h"
#include "shared/wire.h"

namespace {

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

}  // namespace

void HandleClientText(HandlerContext& context)
{
    const uint16_t textLength = context.in.ReadU16();
    if (textLength > CLIENT_TEXT_MAX)
        return;
    const std::string text = ReadLimitedText(context.in, textLength, CLIENT_TEXT_MAX);
    PluginManager().OnPlayerClientText(context.player, context.slot, text.c_str());
}

void HandleChat(HandlerContext& context)
{
    const std::string text = ReadChatText(context.in);
    CPlayer* player = context.player;
    // Held across the dispatch, so that a plugin kicking the player leaves it
    // pending rather than gone; it is then not relayed.
    CEntityHold hold(player);
    const bool relay = PluginManager().OnPlayerChat(player, context.slot, text.c_str());
    if (relay && !player->IsPendingDelete()) {
        BitWriter out;
        WriteChatLine(out, MSG_CHAT_LINE, *player, text);
        context.server.GetSink().SendToAll(out, HIGH_PRIO, REL_RELIABLE);
    }
}

void HandlePrivateMessage(HandlerContext& context)
{
    const int recipientSlot = context.in.ReadU8();
    const std::string text = ReadChatText(context.in);
    CPlayer* sender = context.player;
    const CPlayerPool& pool = *context.server.GetPlayerPool();
    CEntityHold hold(sender);
    if (!pool.GetLive(recipientSlot)) {
        SendColouredText(context.server.GetSink(), context.slot, NO_RECIPIENT_COLOUR,
                         "*> Private message recipient does not exist. <*");
    } else if (PluginManager().OnPlayerPrivateMessage(sender, context.slot, recipientSlot, text.c_str()) &&
               !sender->IsPendingDelete() && pool.GetLive(recipientSlot)) {
        // Only the recipient gets it (the sender too when it wrote to
        // itself); either may have been removed by a plugin meanwhile.
        BitWriter out;
        WriteChatLine(out, MSG_PRIVATE_MESSAGE_LINE, *sender, text);
        context.server.GetSink().SendToPlayer(recipientSlot, out, HIGH_PRIO, REL_RELIABLE);
    }
}

void HandleCommand(HandlerContext& context)
{
    const std::string text = ReadChatText(context.in);
    // The server interprets no command and answers nothing itself.
    CEntityHold hold(context.player);
    PluginManager().OnPlayerCommand(context.player, context.slot, text.c_str());
}

void HandleClientScriptData(HandlerContext& context)
{
    CPlayer* player = context.player;
    BitReader& in = context.in;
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
    PluginManager().OnClientData(player, context.slot, data.data(), count);
}
