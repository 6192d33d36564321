// bench-store: the figures of the store, for owners and for the closing
// notes of changes to it (not part of the suite):
//   scan      start-up time to scan a store of SIZE MiB in N files
//   download  one client, then C clients at once, fetching one file of M MiB
//             from an in-process server on loopback, each against RakNet's
//             bare file-list transfer between two peers driven by the same
//             loop (one thread: pump every side, pause 1 ms) in the same run
//
//   bench-store [--scan-mib 1024] [--scan-files 200] [--file-mib 50] [--clients 10] [--repeat 3]
// The scan reads a store just written, so from the page cache.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FileListTransfer.h"
#include "FileListTransferCBInterface.h"
#include "IncrementalReadInterface.h"
#include "RakPeerInterface.h"
#include "content/file_list.h"
#include "support/files.h"
#include "support/server_fixture.h"
#include "support/server_messages.h"
#include "support/store_downloader.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Reads the monotonic clock, so a change of the system time during a run can't distort a figure.
double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The sleep lasts at least 1 ms, so the bare transfer's time is only as fine as one round of its
// loop.
void Pause()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Writes the files first and times only the construction of the file list over them. The rate
// printed uses the requested total, not the bytes written.
void MeasureScan(size_t totalMiB, int files)
{
    TempDir dir("tazu-bench-scan");
    // Integer division drops the remainder: 1024 MiB in 200 files gives 5368709 bytes each, 24
    // bytes short of the total.
    const size_t each = totalMiB * 1048576 / static_cast<size_t>(files);
    const std::string block = PatternBytes(each, 7);
    fs::create_directories(dir.Path() + "/store/vehicles");
    for (int i = 0; i < files; ++i) {
        std::string content = block;
        // Each file must be at least sizeof(int) bytes long to hold its index. The index goes into
        // a copy, so the shared block stays as it was.
        std::memcpy(&content[0], &i, sizeof i);  // every file its own digest
        // The temporary stream closes at the end of this statement, so each file is flushed before
        // the clock starts.
        std::ofstream(dir.Path() + "/store/vehicles/f" + std::to_string(i) + ".bin", std::ios::binary) << content;
    }
    const Clock::time_point start = Clock::now();
    CServerFileList list(dir.Path() + "/store");
    const double seconds = Seconds(start);
    std::printf("scan: %d files, %zu MiB: %.3f s (%.0f MiB/s), %zu slots\n", files, totalMiB, seconds,
                double(totalMiB) / seconds, list.GetSlotCount());
}

// The bare transfer: a sender peer with a file-list transfer and the same
// incremental reader and chunk size as the server, and receivers.
double BareTransfer(const std::string& path, uint32_t size, int clients)
{
    RakNet::RakPeerInterface* sender = RakNet::RakPeerInterface::GetInstance();
    // Port 0 lets the system choose a free port; it is read back below for the clients to connect
    // to.
    RakNet::SocketDescriptor socket(0, "127.0.0.1");
    sender->Startup(static_cast<unsigned>(clients), &socket, 1);
    // RakNet accepts no incoming connections until this is set.
    sender->SetMaximumIncomingConnections(static_cast<unsigned short>(clients));
    RakNet::FileListTransfer* sendTransfer = RakNet::FileListTransfer::GetInstance();
    sender->AttachPlugin(sendTransfer);
    sendTransfer->StartIncrementalReadThreads(1);
    // The sends refer to this reader, so it has to outlive them; the sender is destroyed before it
    // goes out of scope.
    RakNet::IncrementalReadInterface reader;
    const uint16_t port = sender->GetMyBoundAddress(0).GetPort();

    struct Receiver final : RakNet::FileListTransferCBInterface {
        bool done = false;
        std::string data;
        bool OnFile(OnFileStruct* file) override
        {
            // Returning true lets RakNet free its buffer, so the bytes are copied out first for
            // the size check at the end.
            data.assign(file->fileData, file->byteLengthOfThisFile);
            return true;
        }
        void OnFileProgress(FileProgressStruct*) override {}
        bool OnDownloadComplete(DownloadCompleteStruct*) override
        {
            done = true;
            // False tells RakNet that nothing more is expected for this set.
            return false;
        }
    };
    // The two raw pointers are RakNet instances that this function must release itself; the
    // unique_ptr around a Client frees only the struct.
    struct Client {
        RakNet::RakPeerInterface* peer;
        RakNet::FileListTransfer* transfer;
        Receiver receiver;
    };
    std::vector<std::unique_ptr<Client>> all;
    for (int i = 0; i < clients; ++i) {
        auto c = std::make_unique<Client>();
        c->peer = RakNet::RakPeerInterface::GetInstance();
        RakNet::SocketDescriptor any(0, "127.0.0.1");
        c->peer->Startup(1, &any, 1);
        c->transfer = RakNet::FileListTransfer::GetInstance();
        c->peer->AttachPlugin(c->transfer);
        // This only starts the attempt; the handshake completes while the peers are pumped below.
        c->peer->Connect("127.0.0.1", port, nullptr, 0);
        all.push_back(std::move(c));
    }
    // The plugins do their work inside Receive, so both sides must be drained regularly for a
    // transfer to move. The packets that surface are of no interest, but each must be handed back
    // to its peer.
    auto pumpAll = [&] {
        for (RakNet::Packet* p = sender->Receive(); p; p = sender->Receive())
            sender->DeallocatePacket(p);
        for (auto& c : all)
            for (RakNet::Packet* p = c->peer->Receive(); p; p = c->peer->Receive())
                c->peer->DeallocatePacket(p);
    };
    // Waits at most 5000 rounds, at least five seconds, for every client to connect. This comes
    // before the clock starts, so connecting is not part of the result.
    for (int i = 0; i < 5000 && sender->NumberOfConnections() < static_cast<unsigned>(clients); ++i) {
        pumpAll();
        Pause();
    }

    const Clock::time_point start = Clock::now();
    for (auto& c : all) {
        const RakNet::SystemAddress server = c->peer->GetSystemAddressFromIndex(0);
        // The receiver has to be set up first, because Send needs the set id returned here. False
        // keeps RakNet from deleting the handler, which is a member of Client.
        const uint16_t setId = c->transfer->SetupReceive(&c->receiver, false, server);
        RakNet::FileList list;
        // No data is passed, only the path and the size: the file is marked as a reference, and
        // the reader fetches it in pieces during the send.
        list.AddFile("vehicles/big.bin", path.c_str(), nullptr, size, size, FileListNodeContext(0, 0, 0, 0), true,
                     false);
        // The client is looked up by GUID because its port was chosen by the system. With chunks
        // of 1048576 bytes, a 50 MiB file takes 50 of them.
        sendTransfer->Send(&list, sender, sender->GetSystemAddressFromGuid(c->peer->GetMyGUID()), setId, HIGH_PRIORITY,
                           1, &reader, 1048576);
    }
    bool all_done = false;
    while (!all_done && Seconds(start) < 600) {
        pumpAll();
        Pause();
        // Starts from true each round and is cleared by any receiver still waiting.
        all_done = true;
        for (auto& c : all)
            all_done = all_done && c->receiver.done;
    }
    // Taken before the teardown, whose shutdown waits would otherwise count.
    const double seconds = Seconds(start);
    for (auto& c : all) {
        // A short transfer is only reported; its time is still returned.
        if (c->receiver.data.size() != size)
            std::printf("  bare transfer: a client got %zu of %u bytes\n", c->receiver.data.size(), size);
        c->peer->Shutdown(100);
        c->peer->DetachPlugin(c->transfer);
        RakNet::FileListTransfer::DestroyInstance(c->transfer);
        RakNet::RakPeerInterface::DestroyInstance(c->peer);
    }
    sender->Shutdown(100);
    sender->DetachPlugin(sendTransfer);
    RakNet::FileListTransfer::DestroyInstance(sendTransfer);
    RakNet::RakPeerInterface::DestroyInstance(sender);
    return seconds;
}

// Joins all players before starting the clock, then times from the first request until every
// download is complete, so joining is left out just as connecting is in the bare transfer.
double ServerTransfer(ServerFixture& fixture, const FileDigest& digest, uint32_t size, int clients)
{
    std::vector<TestClient*> joined;
    for (int i = 0; i < clients; ++i) {
        TestClient* client = QuietPlayer(fixture, "Fetcher" + std::to_string(i));
        if (!client)
            return -1;
        joined.push_back(client);
    }
    // The two vectors run in parallel: sets[i] is the request made by downloaders[i].
    std::vector<std::unique_ptr<StoreDownloader>> downloaders;
    std::vector<uint16_t> sets;
    const Clock::time_point start = Clock::now();
    for (TestClient* client : joined) {
        downloaders.push_back(std::make_unique<StoreDownloader>(*client));
        sets.push_back(downloaders.back()->Request({digest}));
    }
    auto done = [&] {
        for (size_t i = 0; i < downloaders.size(); ++i)
            if (!downloaders[i]->IsComplete(sets[i]))
                return false;
        return true;
    };
    // Ten minutes matches the 600-second limit of the bare transfer. If it runs out, the check
    // below reports the clients left without the whole file.
    fixture.TickUntil(done, std::chrono::minutes(10));
    const double seconds = Seconds(start);
    for (size_t i = 0; i < downloaders.size(); ++i) {
        const auto& files = downloaders[i]->Received(sets[i]).files;
        if (files.size() != 1 || files.begin()->second.size() != size)
            std::printf("  server transfer: client %zu did not get the whole file\n", i);
    }
    // The downloaders were built on these clients, so they go before the clients are removed.
    downloaders.clear();
    for (TestClient* client : joined)
        fixture.RemoveClient(client);
    // Keeps the server running briefly after the removals, outside the measured time.
    fixture.TickFor(50);
    return seconds;
}

// Takes its own copy, so sorting leaves the caller's runs in order. The list must not be empty.
// Three values give the middle one; four give the upper of the two middle ones.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void MeasureDownloads(size_t fileMiB, int clients, int repeats)
{
    const std::string content = PatternBytes(fileMiB * 1048576, 3);
    // Sizes are 32-bit here, so the file has to stay below 4096 MiB.
    const uint32_t size = static_cast<uint32_t>(content.size());
    const FileDigest digest = DigestBytes(content.data(), content.size());
    ServerOptions options;
    options.files = {{"store/vehicles/big.bin", content}};
    // The player limit has to cover the number of clients joined at once.
    options.configLines = {"maxplayers 100"};
    ServerFixture fixture(options);
    if (!fixture.Started()) {
        std::printf("download: the server did not start\n");
        return;
    }
    // The bare transfer reads the very file the server offers, so both send the same bytes.
    const std::string path = fixture.Directory() + "/store/vehicles/big.bin";
    for (int count : {1, clients}) {
        // Alternating runs, so that a burst of load elsewhere on the machine
        // hits both; the medians are compared.
        std::vector<double> bare, server;
        for (int run = 0; run < repeats; ++run) {
            bare.push_back(BareTransfer(path, size, count));
            server.push_back(ServerTransfer(fixture, digest, size, count));
        }
        // A ratio above 1 means the server was slower: 1.5 s against 1.2 s prints 1.25.
        const double bareMedian = Median(bare), serverMedian = Median(server);
        std::printf("download: %d client(s), %zu MiB each, median of %d: server %.3f s, bare transfer %.3f s, "
                    "ratio %.2f\n",
                    count, fileMiB, repeats, serverMedian, bareMedian, serverMedian / bareMedian);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    size_t scanMiB = 1024, fileMiB = 50;
    int scanFiles = 200, clients = 10, repeats = 3;
    // Options come in name and value pairs; a last name without a value is ignored, and so is an
    // unknown name.
    for (int i = 1; i + 1 < argc; i += 2) {
        const long value = std::strtol(argv[i + 1], nullptr, 10);
        // Text that is not a number parses as 0, so it is skipped like zero and negatives, and the
        // default stays: "--repeat 0" still runs 3 times. This also keeps the file count from
        // being a zero divisor and the medians from being empty.
        if (value <= 0)
            continue;
        if (!std::strcmp(argv[i], "--scan-mib"))
            scanMiB = size_t(value);
        else if (!std::strcmp(argv[i], "--scan-files"))
            scanFiles = int(value);
        else if (!std::strcmp(argv[i], "--file-mib"))
            fileMiB = size_t(value);
        else if (!std::strcmp(argv[i], "--clients"))
            clients = int(value);
        else if (!std::strcmp(argv[i], "--repeat"))
            repeats = int(value);
    }
    std::printf("cores: %u\n", std::thread::hardware_concurrency());
    MeasureScan(scanMiB, scanFiles);
    MeasureDownloads(fileMiB, clients, repeats);
    return 0;
}
