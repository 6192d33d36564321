#pragma once
// The message handlers of store downloads.
#include <cstdint>

// 184: a joined client asks for store files by digest.
void HandleDownloadRequest(int playerId, int receivedId, const uint8_t* payload, int length);
// 256: raised inside the server once a requested set has been sent; never
// accepted from the network.
void HandleDownloadFinished(int playerId, int receivedId, const uint8_t* payload, int length);
