#pragma once
// The message handlers of store downloads.
#include "session/handler_context.h"

// 184: a joined client asks for store files by digest.
void HandleDownloadRequest(HandlerContext& context);
// 256: raised inside the server once a requested set has been sent; never
// accepted from the network.
void HandleDownloadFinished(HandlerContext& context);
