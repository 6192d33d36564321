/*
 * Runs RakNet's file-list transfer for a test client and keeps the delivered files in memory by
 * set identifier. Request registers a Receiver and then sends the digests; while the client is
 * pumped, the transfer calls the Receiver, which writes into the same map that Received reads. The
 * client must outlive this object, whose destructor still asks it for its peer.
 */
#include "support/store_downloader.h"

#include "FileListTransfer.h"
#include "FileListTransferCBInterface.h"
#include "RakPeerInterface.h"
#include "shared/message_ids.h"

class StoreDownloader::Receiver final : public RakNet::FileListTransferCBInterface {
public:
    explicit Receiver(std::map<uint16_t, Set>& sets) : m_sets(sets) {}
    bool OnFile(OnFileStruct* file) override
    {
        // Copied with an explicit length, so content holding NUL bytes stays whole. A repeated
        // name within a set replaces the earlier content.
        m_sets[file->setID].files[file->fileName] =
            std::string(file->fileData ? file->fileData : "", static_cast<size_t>(file->byteLengthOfThisFile));
        return true;  // RakNet frees the data
    }
    void OnFileProgress(FileProgressStruct*) override {}
    bool OnDownloadComplete(DownloadCompleteStruct* done) override
    {
        Set& set = m_sets[done->setID];
        set.complete = true;
        set.fileCount = done->numberOfFilesInThisSet;
        return false;  // the transfer deletes this receiver
    }

private:
    std::map<uint16_t, Set>& m_sets;
};

StoreDownloader::StoreDownloader(TestClient& client) : m_client(client)
{
    m_pTransfer = RakNet::FileListTransfer::GetInstance();
    m_client.Peer()->AttachPlugin(m_pTransfer);
}

StoreDownloader::~StoreDownloader()
{
    // A client that has vanished has no peer to detach from, but the transfer still has to be
    // destroyed here.
    if (m_client.Peer())
        m_client.Peer()->DetachPlugin(m_pTransfer);
    RakNet::FileListTransfer::DestroyInstance(m_pTransfer);
}

uint16_t StoreDownloader::Request(const std::vector<FileDigest>& digests)
{
    RakNet::RakPeerInterface* peer = m_client.Peer();
    const RakNet::SystemAddress server = peer->GetSystemAddressFromIndex(0);
    const uint16_t setId = m_pTransfer->SetupReceive(new Receiver(m_sets), true, server);
    // Starts the set empty even if the transfer hands out an identifier used before.
    m_sets[setId] = Set();

    BitWriter payload;
    payload.WriteU8(static_cast<uint8_t>(digests.size()));
    payload.WriteU16(setId);
    for (const FileDigest& digest : digests)
        payload.WriteBytes(digest.data(), digest.size());
    m_client.Send(MSG_DOWNLOAD_REQUEST, payload);
    return setId;
}

void StoreDownloader::RequestNothing()
{
    BitWriter payload;
    payload.WriteU8(0);
    payload.WriteU16(0);
    m_client.Send(MSG_DOWNLOAD_REQUEST, payload);
}

const StoreDownloader::Set& StoreDownloader::Received(uint16_t setId) const
{
    // A reference needs something to refer to, so unknown identifiers share this one set, whose
    // complete flag is false.
    static const Set kNothing;
    const auto it = m_sets.find(setId);
    return it == m_sets.end() ? kNothing : it->second;
}
