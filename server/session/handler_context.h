#pragma once
// What every client message handler is given. The handler table (see
// handler_table.h) says per message what the handler needs; one trampoline
// per entry checks the connection's state (kicking it, with its line, when
// it is in the wrong one), looks the player up, opens a reader over the
// payload and reads the tick's time, then calls the handler with this.
#include <cstdint>

#include "shared/wire.h"

class IServer;
class CPlayer;

// What a handler needs before it is called.
enum class HandlerNeeds : uint8_t {
    Nothing,     // events the server raises itself (145, 146); player is null
    Connecting,  // a connection that has not joined yet (152); player is null
    Joined,      // a joined connection; player is the slot's player, if any, even one on its way out
    LivePlayer,  // a joined connection with a player that is not on its way out (else dropped silently)
};

struct HandlerContext {
    IServer& server;
    int slot;        // the sender's connection index (its player id), -1 for none
    int receivedId;  // the identifier as it arrived (for 145, which RakNet notice it was)
    uint32_t now;    // the tick's time
    CPlayer* player;
    BitReader& in;   // the payload; short fields read as 0 or empty
};

using ContextHandler = void (*)(HandlerContext& context);
