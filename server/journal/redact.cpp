#include "journal/redact.h"

#include <cstring>

#include "shared/join.h"

const char* const JOURNAL_SECRET_STANDIN = "(secret)";
const char* const JOURNAL_WRONG_SECRET = "(wrong secret)";

namespace {

// As many bytes as the login handler reads (session/admin.h).
constexpr size_t ADMIN_PASSWORD_LIMIT = 127;

// The text as the server reads it: the bytes up to the first NUL.
std::string AsRead(const uint8_t* data, size_t length)
{
    const void* nul = std::memchr(data, 0, length);
    return std::string(reinterpret_cast<const char*>(data),
                       nul ? size_t(static_cast<const uint8_t*>(nul) - data) : length);
}

}  // namespace

std::string RedactSecret(const std::string& offered, const char* configured)
{
    if (offered.empty())
        return std::string();
    return configured && configured[0] && offered == configured ? JOURNAL_SECRET_STANDIN : JOURNAL_WRONG_SECRET;
}

std::string RedactJoinRequest(const uint8_t* payload, int length, const char* serverPassword)
{
    const size_t size = length > 0 ? size_t(length) : 0;
    const char* bytes = reinterpret_cast<const char*>(payload);
    // magic and version, then the name's length and the name.
    constexpr size_t NAME_LENGTH_AT = 8;
    if (size <= NAME_LENGTH_AT)
        return std::string(bytes, size);
    const size_t nameLength = payload[NAME_LENGTH_AT];
    const size_t passwordAt = NAME_LENGTH_AT + 1 + nameLength;
    // A name too long is refused before the password is read; a payload
    // that ends before the password carries none.
    if (nameLength > size_t(JOIN_NAME_MAX) || passwordAt >= size)
        return std::string(bytes, passwordAt < size ? passwordAt : size);
    const size_t claimed = payload[passwordAt];
    const size_t readLength = claimed < size_t(JOIN_PASSWORD_MAX) ? claimed : size_t(JOIN_PASSWORD_MAX);
    const size_t restAt = passwordAt + 1 + readLength;
    if (restAt > size)  // cut short inside the password: nothing follows it either
        return std::string(bytes, passwordAt) + char(0);
    const std::string offered = AsRead(payload + passwordAt + 1, readLength);
    const std::string token = RedactSecret(offered, serverPassword);
    std::string out(bytes, passwordAt);
    out += char(uint8_t(token.size()));
    out += token;
    out.append(bytes + restAt, size - restAt);
    return out;
}

std::string RedactAdminLogin(const uint8_t* payload, int length, const char* adminPassword)
{
    const size_t size = length > 0 ? size_t(length) : 0;
    if (size < 4)
        return std::string(reinterpret_cast<const char*>(payload), size);
    // A 32-bit length, most significant byte first, then the text.
    const uint32_t claimed =
        uint32_t(payload[0]) << 24 | uint32_t(payload[1]) << 16 | uint32_t(payload[2]) << 8 | uint32_t(payload[3]);
    const size_t readLength = claimed < ADMIN_PASSWORD_LIMIT ? claimed : ADMIN_PASSWORD_LIMIT;
    const size_t available = size - 4 < readLength ? size - 4 : readLength;
    const std::string token = RedactSecret(AsRead(payload + 4, available), adminPassword);
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char(uint8_t(token.size() >> shift));
    out += token;
    if (4 + readLength < size)
        out.append(reinterpret_cast<const char*>(payload) + 4 + readLength, size - 4 - readLength);
    return out;
}
