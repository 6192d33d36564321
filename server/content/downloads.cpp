#include "content/downloads.h"

#include "RakPeerInterface.h"
#include "net/network.h"
#include "shared/message_ids.h"

size_t WriteStoreFileList(BitWriter& out, const CNetFileList& list)
{
    std::vector<StoreFilePair> pairs;
    list.ListAll(pairs);
    if (pairs.size() > STORE_ANNOUNCE_MAX)
        pairs.resize(STORE_ANNOUNCE_MAX);
    out.WriteU8(static_cast<uint8_t>(pairs.size()));
    for (const StoreFilePair& pair : pairs) {
        out.WriteBytes(pair.digest.data(), pair.digest.size());
        out.WriteString8(pair.path);
    }
    return pairs.size();
}

DownloadRequest ReadDownloadRequest(BitReader& in)
{
    DownloadRequest request;
    const uint8_t count = in.ReadU8();
    request.setId = in.ReadU16();
    request.digests.resize(count);
    for (FileDigest& digest : request.digests)
        in.ReadBytes(digest.data(), digest.size());
    return request;
}

size_t AddRequestedFiles(const CNetFileList& list, const std::vector<FileDigest>& digests, RakNet::FileList& files)
{
    size_t found = 0;
    for (const FileDigest& digest : digests) {
        char fullPath[STORE_FULL_PATH_MAX];
        std::string path;
        uint32_t size = 0;
        if (!list.Resolve(digest, fullPath, sizeof fullPath, &path, &size))
            continue;
        // The context travels with every piece; all of it is zero.
        files.AddFile(path.c_str(), fullPath, nullptr, size, size, FileListNodeContext(0, 0, 0, 0), true,
                      false);
        ++found;
    }
    return found;
}

void CDownloadCompletions::OnFilePushesComplete(RakNet::SystemAddress systemAddress, unsigned short setId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(Completion{systemAddress, setId});
    EndSet(systemAddress);
}

void CDownloadCompletions::OnSendAborted(RakNet::SystemAddress systemAddress)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    EndSet(systemAddress);
}

void CDownloadCompletions::EndSet(const RakNet::SystemAddress& address)
{
    for (auto it = m_sending.begin(); it != m_sending.end(); ++it) {
        if (*it == address) {
            m_sending.erase(it);
            return;
        }
    }
}

bool CDownloadCompletions::TryBeginSet(const RakNet::SystemAddress& address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const RakNet::SystemAddress& sending : m_sending)
        if (sending == address)
            return false;
    m_sending.push_back(address);
    return true;
}

bool CDownloadCompletions::IsSending(const RakNet::SystemAddress& address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const RakNet::SystemAddress& sending : m_sending)
        if (sending == address)
            return true;
    return false;
}

std::vector<CDownloadCompletions::Completion> CDownloadCompletions::Take()
{
    std::vector<Completion> taken;
    std::lock_guard<std::mutex> lock(m_mutex);
    taken.swap(m_queue);
    return taken;
}

void CDownloadCompletions::Dispatch(CNetwork& network)
{
    RakNet::RakPeerInterface* peer = network.GetPeer();
    for (const Completion& completion : Take()) {
        // Looked up now rather than on RakNet's thread: a connection that has
        // gone since (and whose slot a newcomer may hold) finds nothing.
        const int index = peer ? peer->GetIndexFromSystemAddress(completion.address) : -1;
        if (index >= 0 && index < CNetwork::MAX_CONNECTIONS)
            network.DispatchMessage(MSG_DOWNLOAD_FINISHED, index, MSG_DOWNLOAD_FINISHED, nullptr, 0);
    }
}
