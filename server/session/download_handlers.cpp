#include "session/download_handlers.h"

#include "content/downloads.h"
#include "core/server.h"
#include "net/network.h"
#include "players/player_pool.h"

namespace {

CPlayer* PlayerAt(int playerId)
{
    CPlayerPool* pool = g_pServer ? g_pServer->GetPlayerPool() : nullptr;
    return pool ? pool->Get(playerId) : nullptr;
}

}  // namespace

void HandleDownloadRequest(int playerId, int, const uint8_t* payload, int length)
{
    if (!g_pServer || g_pServer->CheckJoined(playerId))
        return;
    CPlayer* player = PlayerAt(playerId);
    if (!player)
        return;
    const DownloadRequest request = ReadDownloadRequest(payload, length);
    if (request.digests.empty()) {
        player->m_bDownloading = false;
        return;
    }
    RakNet::FileList files;
    if (const CServerFileList* store = g_pServer->GetStoreList())
        AddRequestedFiles(*store, request.digests, files);
    // Also when nothing was found: the client is told of an empty set.
    if (CNetwork* network = g_pServer->GetNetwork())
        network->SendFileList(request.setId, playerId, &files);
}

void HandleDownloadFinished(int playerId, int, const uint8_t*, int)
{
    if (CPlayer* player = PlayerAt(playerId))
        player->m_bDownloading = false;
}
