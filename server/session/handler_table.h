#pragma once
// The client message handlers, one entry per client-to-server identifier:
// {identifier, what the handler needs, handler}. Server construction
// registers a trampoline for every entry that has a handler; fuzz targets
// walk the same table, so a new handler needs only its line in
// handler_table.cpp (and its declaration in its file's header).
#include <cstddef>

#include "session/handler_context.h"

class CNetwork;

struct MessageHandlerEntry {
    int nId;
    HandlerNeeds eNeeds;
    ContextHandler pfnHandler;  // null until the handler exists
};

extern const MessageHandlerEntry g_aMessageHandlers[];
extern const size_t g_nMessageHandlerCount;

// Registers the trampoline of every entry that has a handler; returns how
// many it registered.
int RegisterMessageHandlers(CNetwork& network);
