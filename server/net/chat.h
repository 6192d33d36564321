#pragma once
// Chat, commands and administration: the client messages that carry text
// or script data to the plugins, and the administrator login, kick and ban.
// The server interprets no text itself; plugins may suppress chat lines and
// private messages, and what they let through is relayed.
#include <cstddef>
#include <cstdint>

// Read limits of the incoming texts, in bytes; a longer length field reads
// this many and the rest of the message is ignored.
constexpr size_t CHAT_TEXT_MAX = 511;           // chat, private messages, commands
constexpr size_t CLIENT_TEXT_MAX = 15000;       // a longer client text is dropped whole
constexpr size_t CLIENT_SCRIPT_DATA_MAX = 4095;
constexpr size_t ADMIN_PASSWORD_MAX = 127;

// The colours of the server's own answers.
constexpr uint32_t ADMIN_LOGIN_OK_COLOUR = 0xFFFFFFFFu;
constexpr uint32_t ADMIN_LOGIN_FAILED_COLOUR = 0xFFFFFF00u;
constexpr uint32_t NO_RECIPIENT_COLOUR = 0xB0B0B0FFu;

// Message handlers (registered on the network endpoint). Each first makes
// sure the connection has joined.
void HandleClientText(int playerId, int receivedId, const uint8_t* payload, int length);        // 154
void HandleAdminLogin(int playerId, int receivedId, const uint8_t* payload, int length);        // 158
void HandleAdminKick(int playerId, int receivedId, const uint8_t* payload, int length);         // 159
void HandleAdminBan(int playerId, int receivedId, const uint8_t* payload, int length);          // 160
void HandleChat(int playerId, int receivedId, const uint8_t* payload, int length);              // 161
void HandlePrivateMessage(int playerId, int receivedId, const uint8_t* payload, int length);    // 162
void HandleCommand(int playerId, int receivedId, const uint8_t* payload, int length);           // 163
void HandleClientScriptData(int playerId, int receivedId, const uint8_t* payload, int length);  // 188
