#include "shared/address.h"

#include <cstdio>

void FormatIPv4(uint32_t address, char* buffer, unsigned size)
{
    if (!buffer || size == 0)
        return;
    std::snprintf(buffer, size, "%d.%d.%d.%d", int(address & 0xFF), int((address >> 8) & 0xFF),
                  int((address >> 16) & 0xFF), int((address >> 24) & 0xFF));
}
