#pragma once
// IPv4 addresses as the server stores them: as in a socket address, first
// octet in the lowest byte.
#include <cstdint>

// "a.b.c.d"; cut to fit (and always terminated) when the buffer is short.
void FormatIPv4(uint32_t address, char* buffer, unsigned size);
