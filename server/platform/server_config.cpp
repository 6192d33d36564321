/*
 * Joins the suffix to the server name in place, so a second call would add it again.
 */
#include "platform/server_config.h"

#include <cstring>

void AppendNameSuffix(ServerConfig& config)
{
    const size_t suffixLength = std::strlen(config.szNameSuffix);
    if (suffixLength == 0)
        return;
    constexpr size_t kMaxName = sizeof(config.szServerName) - 1;  // 127
    size_t nameLength = std::strlen(config.szServerName);
    // A name of 120 with a suffix of 10 is cut to 117.
    if (nameLength + suffixLength > kMaxName)
        nameLength = kMaxName - suffixLength;  // the suffix (at most 63) always fits whole
    std::memcpy(config.szServerName + nameLength, config.szNameSuffix, suffixLength);
    config.szServerName[nameLength + suffixLength] = '\0';
}
