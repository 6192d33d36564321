#pragma once
// A test client's side of store downloads: RakNet's file-list transfer on
// the client's peer, the download request (184) and what arrives.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/file_digest.h"
#include "support/test_client.h"

namespace RakNet {
class FileListTransfer;
}

class StoreDownloader {
public:
    // Attaches a file-list transfer to the client's peer.
    explicit StoreDownloader(TestClient& client);
    ~StoreDownloader();  // detaches it again
    StoreDownloader(const StoreDownloader&) = delete;
    StoreDownloader& operator=(const StoreDownloader&) = delete;

    // Prepares a receive from the server and sends 184 with these digests
    // and the set identifier the transfer gave; returns that identifier.
    uint16_t Request(const std::vector<FileDigest>& digests);
    // Sends 184 with count 0.
    void RequestNothing();

    struct Set {
        bool complete = false;
        unsigned fileCount = 0;                   // as the completion reported it
        std::map<std::string, std::string> files;  // name -> content
    };
    // The set of a request (empty until something arrives).
    const Set& Received(uint16_t setId) const;
    bool IsComplete(uint16_t setId) const { return Received(setId).complete; }

    class Receiver;

private:
    TestClient& m_client;
    RakNet::FileListTransfer* m_pTransfer = nullptr;
    std::map<uint16_t, Set> m_sets;
};
