#pragma once
// The client message handlers, one entry per client-to-server identifier.
// Server construction registers them all on the endpoint in one pass; fuzz
// targets walk the same table, so a new handler needs only its line in
// handler_table.cpp.
#include <cstddef>

#include "net/network.h"

struct MessageHandlerEntry {
    int nId;
    MessageHandler pfnHandler;  // null until the handler exists
};

extern const MessageHandlerEntry g_aMessageHandlers[];
extern const size_t g_nMessageHandlerCount;

// Registers every entry that has a handler; returns how many it registered.
int RegisterMessageHandlers(CNetwork& network);
