#pragma once
// The server's text and data messages to one player, or to everyone for -1.
#include <cstdint>

class IMessageSink;

// Message 203: a coloured text line.
void SendColouredText(IMessageSink& sink, int playerId, uint32_t colour, const char* text);
// Message 204: an on-screen text of a given type.
void SendGameText(IMessageSink& sink, int playerId, uint32_t type, const char* text);
// Message 207: script data for the client.
void SendScriptData(IMessageSink& sink, int playerId, const uint8_t* data, uint32_t length);
