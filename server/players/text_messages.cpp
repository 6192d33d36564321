/*
 * Builds and sends the three text and data messages. The public functions reduce their arguments
 * to a byte run and a length, and SendText alone fixes the wire layout: id byte, optional 32-bit
 * word, length, then the bytes.
 */
#include "players/text_messages.h"

#include <cstring>

#include "net/message_sink.h"
#include "net/network.h"
#include "shared/message_ids.h"

namespace {

void SendText(IMessageSink& sink, int messageId, int playerId, uint32_t word, const uint8_t* data, uint32_t length)
{
    BitWriter out;
    out.WriteU8(static_cast<uint8_t>(messageId));
    // Script data carries no word, so the 0 passed for it is dropped here; writing it would shift
    // the length field.
    if (messageId != MSG_SERVER_SCRIPT_DATA)
        out.WriteU32(word);
    out.WriteU32(length);
    out.WriteBytes(data, length);
    sink.SendToPlayer(playerId, out, HIGH_PRIO, REL_RELIABLE);
}

}  // namespace

void SendColouredText(IMessageSink& sink, int playerId, uint32_t colour, const char* text)
{
    // strlen needs a valid string, so null becomes an empty text and still goes out, with length
    // 0.
    const char* safe = text ? text : "";
    SendText(sink, MSG_CLIENT_MESSAGE, playerId, colour, reinterpret_cast<const uint8_t*>(safe),
             static_cast<uint32_t>(std::strlen(safe)));
}

void SendGameText(IMessageSink& sink, int playerId, uint32_t type, const char* text)
{
    const char* safe = text ? text : "";
    SendText(sink, MSG_GAME_MESSAGE, playerId, type, reinterpret_cast<const uint8_t*>(safe),
             static_cast<uint32_t>(std::strlen(safe)));
}

void SendScriptData(IMessageSink& sink, int playerId, const uint8_t* data, uint32_t length)
{
    SendText(sink, MSG_SERVER_SCRIPT_DATA, playerId, 0, data, data ? length : 0);
}
