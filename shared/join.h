#pragma once
// Constants of the join handshake that the server and its clients share.
#include <cstdint>

// The first field of every join request. The server admits only this value;
// it keeps stray traffic and clients of other games out of the handshake.
constexpr uint32_t JOIN_MAGIC_CODE = 0x54415A55u;  // "TAZU"

// The server's own version number. A client is admitted when its version
// divided by 10 equals this one divided by 10 (67000 to 67009).
constexpr uint32_t SERVER_VERSION = 67000u;

// Join request limits.
constexpr int JOIN_NAME_MAX = 24;      // name length field above this: too long
constexpr int JOIN_PASSWORD_MAX = 63;  // longer password lengths read 63 bytes
constexpr int JOIN_UID_MAX = 41;       // longer identifier lengths read 41 bytes

// Reason codes of a refused join (the one byte of the refusal message).
enum JoinRefusal : uint8_t {
    JOIN_REFUSED_MAGIC = 1,
    JOIN_REFUSED_OLD_VERSION = 2,
    JOIN_REFUSED_NEW_VERSION = 3,
    JOIN_REFUSED_BAD_NAME = 4,
    JOIN_REFUSED_NAME_TAKEN = 5,
    JOIN_REFUSED_SLOT = 6,
    JOIN_REFUSED_BY_PLUGIN = 7,
    JOIN_REFUSED_NO_UID = 8,
};

// Disconnect reasons, as stored in a player and sent when it leaves.
enum DisconnectReason : uint8_t {
    DISCONNECT_TIMEOUT = 0,
    DISCONNECT_QUIT = 1,
    DISCONNECT_KICKED = 2,
    DISCONNECT_CRASHED = 3,
    DISCONNECT_CHEATING = 4,
};
