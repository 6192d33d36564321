#pragma once
// The handlers of the connection's own events and of the client leaving:
// a connection opened or closed (raised by the server itself) and the quit
// message.
#include "session/handler_context.h"

void HandleConnectionClosed(HandlerContext& context);  // 145
void HandleConnectionOpened(HandlerContext& context);  // 146
void HandleQuit(HandlerContext& context);              // 153
