#pragma once
// Chat, commands, client texts and client script data: the client messages
// that carry text or data to the plugins. The server interprets no text
// itself; plugins may suppress chat lines and private messages, and what
// they let through is relayed.
#include <cstddef>
#include <cstdint>

#include "session/handler_context.h"

// Read limits of the incoming texts, in bytes; a longer length field reads
// this many and the rest of the message is ignored.
constexpr size_t CHAT_TEXT_MAX = 511;           // chat, private messages, commands
constexpr size_t CLIENT_TEXT_MAX = 15000;       // a longer client text is dropped whole
constexpr size_t CLIENT_SCRIPT_DATA_MAX = 4095;

constexpr uint32_t NO_RECIPIENT_COLOUR = 0xB0B0B0FFu;

// Handlers of a live player's messages.
void HandleClientText(HandlerContext& context);        // 154
void HandleChat(HandlerContext& context);              // 161
void HandlePrivateMessage(HandlerContext& context);    // 162
void HandleCommand(HandlerContext& context);           // 163
void HandleClientScriptData(HandlerContext& context);  // 188
