/*
 * Serves clients that ask for files by digest. A request with digests starts a set and is answered
 * with a file list under the client's own set id; an empty request or a finished message clears
 * the player's downloading flag.
 */
#include "session/download_handlers.h"

#include "RakPeerInterface.h"
#include "content/downloads.h"
#include "content/server_content.h"
#include "session/server_access.h"
#include "net/network.h"
#include "players/player_pool.h"

void HandleDownloadRequest(HandlerContext& context)
{
    const DownloadRequest request = ReadDownloadRequest(context.in);
    if (request.digests.empty()) {
        context.player->m_bDownloading = false;
        return;
    }
    CNetwork* network = context.server.GetNetwork();
    RakNet::RakPeerInterface* peer = network ? network->GetPeer() : nullptr;
    if (!peer)
        return;
    // One set at a time per connection (see CDownloadCompletions).
    const RakNet::SystemAddress address = peer->GetSystemAddressFromIndex(static_cast<unsigned>(context.slot));
    // TryBeginSet comes last of the checks: once it has begun a set, no return lies before
    // SendFileList.
    if (address == RakNet::UNASSIGNED_SYSTEM_ADDRESS ||
        !context.server.GetContent().GetCompletions().TryBeginSet(address))
        return;
    RakNet::FileList files;
    if (const CServerFileList* store = context.server.GetStoreList())
        AddRequestedFiles(*store, request.digests, files);
    // Also when nothing was found: the client is told of an empty set.
    network->SendFileList(request.setId, context.slot, &files);
}

void HandleDownloadFinished(HandlerContext& context)
{
    const CPlayerPool* pool = context.server.GetPlayerPool();
    // The player is looked up afresh by slot, and an empty slot is ignored.
    if (CPlayer* player = pool ? pool->Get(context.slot) : nullptr)
        player->m_bDownloading = false;
}
