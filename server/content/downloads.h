#pragma once
// Store downloads: the file list a joining player is told of, the download
// request (184) served with RakNet's file-list transfer, and the completion
// that clears the player's downloading flag (256).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "FileList.h"
#include "content/file_list.h"
#include "shared/wire.h"

class CNetwork;

// The resolved full path of a store file fits this buffer.
constexpr size_t STORE_FULL_PATH_MAX = 260;

// The tail of the server information message: a one-byte count, then per
// pair the 20 digest bytes, a one-byte path length and the path (on-disk
// case). At most 255 pairs, the first in digest order. Returns the count.
size_t WriteStoreFileList(BitWriter& out, const CNetFileList& list);

// Message 184: count (uint8), set identifier (uint16), count digests.
// Digests the payload is too short for read as zero bytes (no file has
// that digest).
struct DownloadRequest {
    uint16_t setId = 0;
    std::vector<FileDigest> digests;
};
DownloadRequest ReadDownloadRequest(BitReader& in);

// Adds one reference (read from disk while sending) per known digest:
// named after the slot's first store path, read from "root/path", data
// and file length both the slot's size. Unknown digests are passed over.
// Returns how many digests were found.
size_t AddRequestedFiles(const CNetFileList& list, const std::vector<FileDigest>& digests, RakNet::FileList& files);

// The file-list transfer reports the end of a send on its own read thread
// (or inside Send itself when nothing is to be read), while the player's
// state belongs to the main thread. So the report is only queued here, and
// the main thread dispatches 256 for each in its next network pass.
// RakNet reports when the last piece has been handed to its send queue,
// not when the client has it.
//
// It also keeps which connections have a set in flight: RakNet reads and
// queues the first piece (up to 1 MiB) of every set as soon as it is asked
// to send it, so a client that asked again and again without taking what
// it was sent would make the server queue a piece per request. A
// connection gets one set at a time; a request while one is in flight is
// dropped.
class CDownloadCompletions final : public RakNet::FileListProgress {
public:
    void OnFilePushesComplete(RakNet::SystemAddress systemAddress, unsigned short setId) override;
    // The connection went while its set was sent.
    void OnSendAborted(RakNet::SystemAddress systemAddress) override;

    // Marks a set as in flight to the address; false (nothing marked) while
    // one is. Call it before handing the set to the transfer, which may
    // finish an empty set inside its send call.
    bool TryBeginSet(const RakNet::SystemAddress& address);
    bool IsSending(const RakNet::SystemAddress& address);

    struct Completion {
        RakNet::SystemAddress address;
        uint16_t setId;
    };
    // Takes everything queued so far (main thread).
    std::vector<Completion> Take();
    // Take(), then 256 through the endpoint for each completion whose
    // address still has a connection.
    void Dispatch(CNetwork& network);

private:
    void EndSet(const RakNet::SystemAddress& address);  // m_mutex held

    std::mutex m_mutex;
    std::vector<Completion> m_queue;
    std::vector<RakNet::SystemAddress> m_sending;
};
