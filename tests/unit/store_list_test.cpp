// The store list on a temporary store: the scan and its digests, slots and
// instances, the name index, the queries, and the files it leaves out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "DR_SHA1.h"
#include "content/downloads.h"
#include "content/file_list.h"
#include "net/network.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

// A store in a temporary directory. The root is a subfolder that the constructor does not create:
// it first appears with Write or Mkdir, so a Store nobody has written to stands for a missing
// store.
class Store {
public:
    Store() : m_dir("tazu-store") {}
    std::string Root() const { return m_dir.Path() + "/store"; }
    // Takes a path relative to the root and makes its folders on the way. The stream is a
    // temporary, so the file is flushed and closed when the statement ends and a list built on the
    // next line sees the whole content.
    void Write(const std::string& path, const std::string& content) const
    {
        const fs::path full = fs::path(Root()) / path;
        fs::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << content;
    }
    void Mkdir(const std::string& path) const { fs::create_directories(fs::path(Root()) / path); }

private:
    TempDir m_dir;
};

// Collects what a list logs. The sink captures this object's address, so a Logged must stay where
// it is and outlive the lists that hold its sink; the tests declare it before the list.
struct Logged {
    std::vector<std::string> lines;
    StoreLog Sink()
    {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

// One Update over everything, to check the chunked digest against.
FileDigest OneShotSha1(const std::string& content)
{
    CSHA1 sha;
    sha.Update(reinterpret_cast<const unsigned char*>(content.data()), static_cast<UINT_32>(content.size()));
    // Final pads the message and finishes the hash; GetHash has a result to copy only after it.
    sha.Final();
    FileDigest digest{};
    sha.GetHash(digest.data());
    return digest;
}

std::string Hex(const FileDigest& digest)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : digest) {
        // High half of the byte first, so 0xa9 becomes "a9", the usual way to print a SHA-1.
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// The on-disk paths in ListAll's order, which follows the digests and not the names. Compare the
// result with a literal only when one path is expected, or sort it first.
std::vector<std::string> Paths(const CNetFileList& list)
{
    std::vector<StoreFilePair> pairs;
    list.ListAll(pairs);
    std::vector<std::string> paths;
    for (const auto& pair : pairs)
        paths.push_back(pair.path);
    return paths;
}

TEST(StoreDigest, IsRakNetsSha1FedInPieces)
{
    // A known SHA-1 result written out as a literal: it checks the algorithm and the byte order
    // without relying on the class that OneShotSha1 uses.
    EXPECT_EQ(Hex(DigestBytes("abc", 3)), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // Longer than one piece, and not a multiple of the SHA-1 block.
    std::string big(3 * 256 * 1024 + 77, '\0');
    // i * 131 alone would repeat every 256 bytes; the XOR with i >> 9 changes the pattern every
    // 512. The length is 786509 bytes, which leaves 13 bytes after the last whole 64-byte block,
    // so the padding is tested too.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 131) ^ (i >> 9));
    Store store;
    store.Write("big.bin", big);
    FileDigest digest{};
    uint32_t size = 0;
    ASSERT_EQ(DigestFile(store.Root() + "/big.bin", big.size(), digest, size), DigestResult::Ok);
    EXPECT_EQ(digest, OneShotSha1(big));
    EXPECT_EQ(size, big.size());
    // A size other than the listing said: the file changed while scanned.
    EXPECT_EQ(DigestFile(store.Root() + "/big.bin", big.size() - 1, digest, size), DigestResult::Unreadable);
    // The other direction: here the file ends one byte before the listed size, while above it went
    // on one byte past it.
    EXPECT_EQ(DigestFile(store.Root() + "/big.bin", big.size() + 1, digest, size), DigestResult::Unreadable);
    // With 0 as the listed size no bytes are expected, so this shows that a missing file is
    // reported and does not pass for an empty one.
    EXPECT_EQ(DigestFile(store.Root() + "/missing", 0, digest, size), DigestResult::Unreadable);
}

TEST(StoreList, SameContentSharesOneSlotNamedAfterThePathScannedFirst)
{
    Store store;
    store.Write("a/same.txt", "shared");
    store.Write("Z/same.txt", "shared");  // 'Z' sorts before 'a': scanned first
    store.Write("a.txt", "alpha");
    store.Write("empty.txt", "");
    // The trailing slashes are dropped from the root, otherwise the full paths compared below
    // would contain them.
    CServerFileList list(store.Root() + "//");

    EXPECT_EQ(list.GetRoot(), store.Root());
    // Four files with three different contents: a slot stands for a content, and the two "shared"
    // files are instances of one slot.
    EXPECT_EQ(list.GetSlotCount(), 3u);
    const CNetFileSlot* shared = list.FindSlot(DigestBytes("shared", 6));
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(shared->Instances().size(), 2u);
    EXPECT_EQ(shared->Instances()[0]->GetPath(), "Z/same.txt");
    EXPECT_EQ(shared->Instances()[1]->GetPath(), "a/same.txt");
    EXPECT_EQ(shared->GetSize(), 6u);

    // Pairs: slots in digest order, instances in scan order, on-disk case.
    std::vector<StoreFilePair> pairs;
    list.ListAll(pairs);
    ASSERT_EQ(pairs.size(), 4u);
    // Equal neighbours are allowed because both instances of the shared slot carry the same
    // digest.
    for (size_t i = 1; i < pairs.size(); ++i)
        EXPECT_LE(pairs[i - 1].digest, pairs[i].digest);

    char buffer[STORE_FULL_PATH_MAX];
    std::string path;
    uint32_t size = 0;
    // Every instance has the same bytes, so Resolve can answer with the first one; path and size
    // describe that same instance.
    ASSERT_TRUE(list.Resolve(shared->GetDigest(), buffer, sizeof buffer, &path, &size));
    EXPECT_EQ(std::string(buffer), store.Root() + "/Z/same.txt");
    EXPECT_EQ(path, "Z/same.txt");
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(ReadFile(buffer), "shared");

    EXPECT_FALSE(list.Resolve(DigestBytes("unknown", 7), buffer, sizeof buffer, &path, &size));
    // A full path that does not fit would name another file.
    char small[16];
    // "/store/Z/same.txt" alone has 17 characters, so 16 bytes are too few wherever the temporary
    // directory lies.
    EXPECT_FALSE(list.Resolve(shared->GetDigest(), small, sizeof small, &path, &size));
}

TEST(StoreList, NameIndexKeepsOneOfPathsThatDifferOnlyInCase)
{
    Store store;
    store.Write("Vehicles/Car.7z", "one");
    // Needs a file system that tells case apart. On one that does not, this would overwrite the
    // file above and leave four files instead of five.
    store.Write("vehicles/car.7z", "two");
    store.Write("vehicles/Bike.7z", "three");
    store.Write("vehiclesx.txt", "four");
    store.Write("weapons/w.7z", "five");

    // Records the paths the index drops. The test runs Scan and BuildNameIndex itself, so it can
    // build the index once with removal and once without.
    class Counting : public CNetFileList {
    public:
        using CNetFileList::CNetFileList;
        std::vector<std::string> dropped;

    protected:
        void OnDuplicatePath(const std::string& path) override { dropped.push_back(path); }
    };
    Counting list(store.Root());
    list.Scan();
    list.BuildNameIndex(true);

    // The survivor is the first in digest order.
    const bool oneFirst = DigestBytes("one", 3) < DigestBytes("two", 3);
    // The winner depends on the digests of the contents, not on the scan order, so the expected
    // paths are derived from the same comparison.
    ASSERT_EQ(list.dropped.size(), 1u);
    EXPECT_EQ(list.dropped[0], oneFirst ? "vehicles/car.7z" : "Vehicles/Car.7z");
    EXPECT_EQ(list.GetSlotCount(), 4u);  // the dropped path's slot had no other instance

    std::vector<std::string> found;
    // The prefix matches in any case and the keys come back in lower case, so the result is the
    // same whichever car file survived. The slash at the end keeps "vehiclesx.txt" out.
    list.FindByPrefix("VEHICLES/", found);
    EXPECT_EQ(found, (std::vector<std::string>{"vehicles/bike.7z", "vehicles/car.7z"}));
    std::vector<std::string> onDisk;
    list.FindStorePathsByPrefix("vehicles/", onDisk);
    // In byte order of the on-disk paths: capitals first.
    EXPECT_EQ(onDisk, oneFirst ? (std::vector<std::string>{"Vehicles/Car.7z", "vehicles/Bike.7z"})
                               : (std::vector<std::string>{"vehicles/Bike.7z", "vehicles/car.7z"}));

    // Without removal every path stays and the first key wins.
    Counting keepAll(store.Root());
    keepAll.Scan();
    keepAll.Scan();  // a second scan does nothing
    keepAll.BuildNameIndex(false);
    EXPECT_TRUE(keepAll.dropped.empty());
    // Both car paths count here, and a second scan that added its files again would push the
    // number above five.
    EXPECT_EQ(keepAll.GetPairCount(), 5u);
}

TEST(StoreList, MissingOrEmptyStoreIsEmptyAndSilent)
{
    Store store;
    Logged logged;
    CServerFileList missing(store.Root(), logged.Sink());
    EXPECT_EQ(missing.GetPairCount(), 0u);
    // Now the root exists but holds only a folder, and folders are not entries.
    store.Mkdir("vehicles");
    CServerFileList empty(store.Root(), logged.Sink());
    EXPECT_EQ(empty.GetPairCount(), 0u);
    EXPECT_TRUE(empty.IsScanned());
    EXPECT_TRUE(logged.lines.empty());

    BitWriter out;
    EXPECT_EQ(WriteStoreFileList(out, empty), 0u);
    // The count byte is written even for an empty list, so a reader can rely on finding it.
    EXPECT_EQ(out.Bytes(), std::vector<uint8_t>{0});
}

TEST(StoreList, PathsLongerThan127CharactersAreLeftOutWithALine)
{
    Store store;
    const std::string fits = "d/" + std::string(125, 'f');     // 127 characters
    const std::string tooLong = "d/" + std::string(126, 'g');  // 128
    const std::string deepFolder = std::string(126, 'h');      // no room left for a name
    store.Write(fits, "fits");
    store.Write(tooLong, "long");
    // The folder's 126 characters and a slash make 127, so even a one-letter name would reach 128.
    // The folder is skipped as a whole, with one line and none for the file in it.
    store.Write(deepFolder + "/x", "deep");
    Logged logged;
    CServerFileList list(store.Root(), logged.Sink());

    EXPECT_EQ(Paths(list), std::vector<std::string>{fits});
    EXPECT_EQ(logged.lines, (std::vector<std::string>{
                                "[STORE] Skipping '" + tooLong + "': store paths are limited to 127 characters.",
                                "[STORE] Skipping folder '" + deepFolder +
                                    "': store paths are limited to 127 characters.",
                            }));
}

TEST(StoreList, FilesOf4GiBOrMoreAreLeftOutWithoutBeingRead)
{
    Store store;
    store.Write("small.bin", "small");
    store.Write("huge.bin", "");
    // Sparse: no disk space is used, and reading it would take seconds.
    std::error_code ec;
    // A file of exactly the limit is already refused. Sizes are kept in 32 bits, which end one
    // byte below 4 GiB.
    fs::resize_file(store.Root() + "/huge.bin", STORE_FILE_SIZE_LIMIT, ec);
    ASSERT_FALSE(ec) << ec.message();
    Logged logged;
    CServerFileList list(store.Root(), logged.Sink());
    EXPECT_EQ(Paths(list), std::vector<std::string>{"small.bin"});
    EXPECT_EQ(logged.lines, std::vector<std::string>{
                                "[STORE] Skipping 'huge.bin': files of 4 GiB or more cannot be transferred."});
}

TEST(StoreList, LinkedFoldersAreNotFollowedSoALoopEnds)
{
    Store store;
    store.Write("real/file.txt", "real");
    store.Write("target.txt", "target");
    // The target is relative to the link's own folder, so it leads back to the root: followed, it
    // would give real/loop/real/loop and so on.
    fs::create_directory_symlink("..", fs::path(store.Root()) / "real" / "loop");
    // Followed, this would list real/file.txt a second time as alias/file.txt.
    fs::create_directory_symlink(store.Root() + "/real", fs::path(store.Root()) / "alias");
    fs::create_symlink(store.Root() + "/target.txt", fs::path(store.Root()) / "link.txt");
    CServerFileList list(store.Root());
    // A link to a file is read like the file.
    EXPECT_EQ(list.GetPairCount(), 3u);
    std::vector<std::string> found;
    list.FindByPrefix("", found);
    EXPECT_EQ(found, (std::vector<std::string>{"link.txt", "real/file.txt", "target.txt"}));
}

TEST(StoreList, MoreThan255PairsAnnounceTheFirst255InDigestOrder)
{
    Store store;
    for (int i = 0; i < 300; ++i)
        store.Write("many/" + std::to_string(i) + ".txt", "content " + std::to_string(i));
    Logged logged;
    CServerFileList list(store.Root(), logged.Sink());
    // 300 files less the 255 that fit leave 45. The line is logged while the list is built, before
    // anything is written.
    EXPECT_EQ(logged.lines, std::vector<std::string>{
                                "[STORE] 45 store files are not announced to joining players: at most 255 can be "
                                "listed."});

    BitWriter out;
    EXPECT_EQ(WriteStoreFileList(out, list), 255u);
    const std::vector<uint8_t> bytes = out.Bytes();
    BitReader in(bytes);
    ASSERT_EQ(in.ReadU8(), 255);
    std::vector<StoreFilePair> all;
    list.ListAll(all);
    // Each entry is the raw digest, a length byte and the path. The 127-character limit on paths
    // keeps the length within its byte, and the count byte is what stops the list at 255.
    for (size_t i = 0; i < 255; ++i) {
        FileDigest digest{};
        in.ReadBytes(digest.data(), digest.size());
        EXPECT_EQ(digest, all[i].digest);
        EXPECT_EQ(in.ReadText(in.ReadU8()), all[i].path);
    }
    EXPECT_EQ(in.BitsLeft(), 0u);
}

TEST(StoreDownloads, RequestsReadTheirDigestsAndResolveKnownOnes)
{
    Store store;
    store.Write("vehicles/a.7z", "aaa");
    store.Write("weapons/b.7z", "bbbb");
    CServerFileList list(store.Root());
    const FileDigest a = DigestBytes("aaa", 3), b = DigestBytes("bbbb", 4), unknown = DigestBytes("x", 1);

    BitWriter payload;
    // The layout of a request: a count byte, a 16-bit set id, then that many digests.
    payload.WriteU8(3);
    payload.WriteU16(0x1234);
    for (const FileDigest& d : {a, unknown, b})
        payload.WriteBytes(d.data(), d.size());
    const std::vector<uint8_t> bytes = payload.Bytes();
    BitReader in(bytes);
    DownloadRequest request = ReadDownloadRequest(in);
    EXPECT_EQ(request.setId, 0x1234);
    EXPECT_EQ(request.digests, (std::vector<FileDigest>{a, unknown, b}));

    RakNet::FileList files;
    // The unknown digest in the middle is passed over without ending the request, and the known
    // files keep the order they were asked for in.
    EXPECT_EQ(AddRequestedFiles(list, request.digests, files), 2u);
    ASSERT_EQ(files.fileList.Size(), 2u);
    EXPECT_STREQ(files.fileList[0].filename.C_String(), "vehicles/a.7z");
    EXPECT_EQ(std::string(files.fileList[0].fullPathToFile.C_String()), store.Root() + "/vehicles/a.7z");
    EXPECT_EQ(files.fileList[0].fileLengthBytes, 3u);
    EXPECT_EQ(files.fileList[0].dataLengthBytes, 3u);
    // The entry carries the path and the lengths but no data: RakNet reads a referenced file while
    // it sends it.
    EXPECT_TRUE(files.fileList[0].isAReference);
    EXPECT_EQ(files.fileList[0].data, nullptr);
    EXPECT_STREQ(files.fileList[1].filename.C_String(), "weapons/b.7z");

    // A payload shorter than its count says: the missing digests are zero
    // and name no file.
    const std::vector<uint8_t> shortPayload = {5, 0, 7};
    // Count 5, then the bytes 0 and 7 as set id 7, high byte first, and no digest bytes at all.
    BitReader shortIn(shortPayload);
    request = ReadDownloadRequest(shortIn);
    EXPECT_EQ(request.setId, 7);
    EXPECT_EQ(request.digests.size(), 5u);
    RakNet::FileList none;
    EXPECT_EQ(AddRequestedFiles(list, request.digests, none), 0u);
    BitReader empty(nullptr, 0);
    // With nothing to read the count comes out as 0, so there are no digests to look up.
    EXPECT_EQ(ReadDownloadRequest(empty).digests.size(), 0u);
}

TEST(StoreDownloads, CompletionsReportedOnAnotherThreadWaitForTheMainThread)
{
    CDownloadCompletions completions;
    RakNet::SystemAddress address("127.0.0.1", 4000);
    std::thread reader([&] {
        completions.OnFilePushesComplete(address, 7);
        completions.OnFilePushesComplete(address, 8);
    });
    // Joining first makes sure both completions are queued before Take, so their number and order
    // are certain.
    reader.join();
    const auto taken = completions.Take();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].setId, 7);
    EXPECT_EQ(taken[1].setId, 8);
    EXPECT_EQ(taken[0].address, address);
    EXPECT_TRUE(completions.Take().empty());

    // One set in flight per address: it ends when it completes or the
    // connection goes.
    const RakNet::SystemAddress other("127.0.0.1", 4001);
    EXPECT_TRUE(completions.TryBeginSet(address));
    EXPECT_FALSE(completions.TryBeginSet(address));
    EXPECT_TRUE(completions.TryBeginSet(other));
    completions.OnFilePushesComplete(address, 10);
    // The address is free as soon as the completion is reported, before anyone has called Take.
    EXPECT_FALSE(completions.IsSending(address));
    EXPECT_TRUE(completions.TryBeginSet(address));
    completions.OnSendAborted(address);
    EXPECT_FALSE(completions.IsSending(address));
    EXPECT_TRUE(completions.IsSending(other));
    // Set 10 is still queued from above; it is taken out so that Dispatch below deals with set 9
    // alone.
    completions.Take();

    // Without a running endpoint nobody is connected: nothing is raised.
    static int raised = 0;
    CNetwork network;
    // The counter is static so that the lambda can reach it without a capture.
    network.RegisterHandler(256, [](int, int, const uint8_t*, int) { ++raised; });
    completions.OnFilePushesComplete(address, 9);
    completions.Dispatch(network);
    EXPECT_EQ(raised, 0);
    // Dispatch empties the queue even when it raises nothing, so an old completion is not left for
    // a later call.
    EXPECT_TRUE(completions.Take().empty());
}

}  // namespace
