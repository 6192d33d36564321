#pragma once
// IPv4 addresses as the server stores them: as in a socket address, first
// octet in the lowest byte.
#include <cstdint>

// "a.b.c.d"; cut to fit (and always terminated) when the buffer is short.
void FormatIPv4(uint32_t address, char* buffer, unsigned size);

// Whether the text is an address the ban list can hold: "1.2.3.4", or with
// "*" for whole bytes from some byte on ("1.2.3.*", "1.2.*.*", "*.*.*.*").
// Four decimal bytes 0 to 255 without leading zeros; nothing else.
bool IsBanAddress(const char* text);
