#pragma once
// Reading a text field of a client message.
#include <cstddef>
#include <string>

#include "shared/wire.h"

// A text as received: `length` bytes, at most `limit` read, the rest of the
// message ignored; empty when the message does not hold the bytes it
// promises. The text ends at its first NUL.
inline std::string ReadLimitedText(BitReader& in, size_t length, size_t limit)
{
    const std::string raw = in.ReadText(length < limit ? length : limit);
    return std::string(raw.c_str());
}
