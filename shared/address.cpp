#include "shared/address.h"

#include <cstdio>

void FormatIPv4(uint32_t address, char* buffer, unsigned size)
{
    if (!buffer || size == 0)
        return;
    std::snprintf(buffer, size, "%d.%d.%d.%d", int(address & 0xFF), int((address >> 8) & 0xFF),
                  int((address >> 16) & 0xFF), int((address >> 24) & 0xFF));
}

bool IsBanAddress(const char* text)
{
    if (!text)
        return false;
    const char* p = text;
    bool wildcard = false;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && *p++ != '.')
            return false;
        if (*p == '*') {
            wildcard = true;
            ++p;
            continue;
        }
        // A byte after a "*" would read as a narrower ban than it is.
        if (wildcard || *p < '0' || *p > '9')
            return false;
        int value = 0;
        int digits = 0;
        for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
            if (digits == 3)
                return false;
            value = value * 10 + (*p - '0');
        }
        // "01" never matches the library's address text; "256" is no byte.
        if (value > 255 || (digits > 1 && p[-digits] == '0'))
            return false;
    }
    return *p == '\0';
}
