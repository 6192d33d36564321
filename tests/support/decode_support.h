#pragma once
// What every decoder of server messages in tests/support shares: the check
// that a payload was read to its end and no further, and "does this payload
// decode as that message".
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shared/wire.h"

namespace decode_support {

// All fields read and nothing but the last byte's padding left.
inline bool Complete(const BitReader& in, size_t expectedBits)
{
    return in.BitPosition() == expectedBits && in.BitsLeft() < 8;
}

// The message's Decode overload is found where TMsg is declared.
template <class TMsg>
bool DecodesAs(const std::vector<uint8_t>& payload)
{
    TMsg decoded;
    return Decode(payload, decoded);
}

}  // namespace decode_support
