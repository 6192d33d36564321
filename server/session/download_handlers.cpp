#include "session/download_handlers.h"

#include "content/downloads.h"
#include "core/server.h"
#include "net/network.h"
#include "players/player_pool.h"

void HandleDownloadRequest(HandlerContext& context)
{
    const DownloadRequest request = ReadDownloadRequest(context.in);
    if (request.digests.empty()) {
        context.player->m_bDownloading = false;
        return;
    }
    RakNet::FileList files;
    if (const CServerFileList* store = context.server.GetStoreList())
        AddRequestedFiles(*store, request.digests, files);
    // Also when nothing was found: the client is told of an empty set.
    if (CNetwork* network = context.server.GetNetwork())
        network->SendFileList(request.setId, context.slot, &files);
}

void HandleDownloadFinished(HandlerContext& context)
{
    const CPlayerPool* pool = context.server.GetPlayerPool();
    if (CPlayer* player = pool ? pool->Get(context.slot) : nullptr)
        player->m_bDownloading = false;
}
