// Store downloads over loopback: a real RakNet client with RakNet's
// file-list transfer joins, is told of the store, asks for files by digest
// and receives them byte for byte; the downloading flag follows.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "content/custom_weapons.h"
#include "content/file_digest.h"
#include "core/server.h"
#include "net/network.h"
#include "players/player_pool.h"
#include "session/download_handlers.h"
#include "shared/message_ids.h"
#include "support/files.h"
#include "support/server_fixture.h"
#include "support/server_messages.h"
#include "support/store_downloader.h"
#include "world/vehicle_models.h"

namespace {

// Several chunks of the transfer (1 MiB each) and a ragged end.
const std::string kCar = PatternBytes(2 * 1048576 + 4321, 1);
// Fits in a single chunk, while kCar's 2101473 bytes take two full ones and a last one of 4321.
const std::string kBat = PatternBytes(777, 2);
const std::string kShared = "the same content in two folders";

// Uses the server's own digest function, so the tests check which digest belongs to which path,
// not the digest algorithm itself.
FileDigest Digest(const std::string& content)
{
    return DigestBytes(content.data(), content.size());
}

// Both shared files have one content and therefore one digest, which makes four paths but three
// distinct digests. The server announces the paths without the leading "store/".
ServerOptions StoreOptions()
{
    ServerOptions options;
    options.files = {
        {"store/vehicles/v6400_t1_p2_car.7z", kCar},
        {"store/weapons/w100_s0_l1_bat.7z", kBat},
        {"store/a/shared.txt", kShared},
        {"store/b/shared.txt", kShared},
    };
    return options;
}

CPlayer* ServerPlayer(ServerFixture& fixture, const TestClient& client)
{
    return fixture.Server().GetPlayerPool()->Get(client.Index());
}

// 256 is raised on the main thread, whichever thread RakNet reported on.
std::atomic<int> g_nFinishedCalls{0};
std::atomic<bool> g_bFinishedOffMainThread{false};
// Needs no atomic: it is written before the probe is registered and only read afterwards.
std::thread::id g_mainThread;
// Notes the call and its thread, then hands the message on to the real handler. Without that last
// step the downloading flag would stay set and the checks on it would fail.
void ProbeDownloadFinished(int playerId, int receivedId, const uint8_t* payload, int length)
{
    ++g_nFinishedCalls;
    if (std::this_thread::get_id() != g_mainThread)
        g_bFinishedOffMainThread = true;
    // A negative length cast to size_t would become a huge size, so anything not above zero gives
    // an empty reader.
    BitReader in(payload, length > 0 ? static_cast<size_t>(length) : 0);
    HandlerContext context{*g_pServer, playerId, receivedId, g_pServer->GetTime(), nullptr, in};
    HandleDownloadFinished(context);
}

TEST(StoreDownload, JoinAnnouncesTheStoreAndTwoFilesArriveByteForByte)
{
    ServerFixture fixture(StoreOptions());
    ASSERT_TRUE(fixture.Started());
    g_mainThread = std::this_thread::get_id();
    g_nFinishedCalls = 0;
    g_bFinishedOffMainThread = false;
    // Registered before the client joins, so no finished transfer can escape the count.
    fixture.Network().RegisterHandler(MSG_DOWNLOAD_FINISHED, ProbeDownloadFinished);

    ServerInfoMsg info;
    TestClient* client = JoinPlayer(fixture, "Fetcher", &info);
    ASSERT_NE(client, nullptr);
    // One pair per path, the same digest for both shared ones.
    ASSERT_EQ(info.files.size(), 4u);
    // Keyed by path, so the order of the announcement does not matter. A path that was not
    // announced would get a default digest from operator[] and fail its comparison.
    std::map<std::string, FileDigest> announced;
    for (const StoreFileEntry& file : info.files)
        std::copy(std::begin(file.digest), std::end(file.digest), announced[file.path].begin());
    EXPECT_EQ(announced["vehicles/v6400_t1_p2_car.7z"], Digest(kCar));
    EXPECT_EQ(announced["weapons/w100_s0_l1_bat.7z"], Digest(kBat));
    EXPECT_EQ(announced["a/shared.txt"], Digest(kShared));
    EXPECT_EQ(announced["b/shared.txt"], Digest(kShared));
    CPlayer* player = ServerPlayer(fixture, *client);
    ASSERT_NE(player, nullptr);
    // Joining a server with a store sets the flag by itself; the client has not asked for anything
    // yet.
    EXPECT_TRUE(player->m_bDownloading);
    EXPECT_FALSE(player->AcceptSpawn());  // not while it downloads

    StoreDownloader downloader(*client);
    // The returned set number ties a request to its files; each later query about the transfer
    // needs it.
    const uint16_t set = downloader.Request({Digest(kCar), Digest(kBat)});
    ASSERT_TRUE(fixture.TickUntil([&] { return downloader.IsComplete(set); }));
    const auto& received = downloader.Received(set);
    EXPECT_EQ(received.fileCount, 2u);
    ASSERT_EQ(received.files.size(), 2u);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on failure, and this
    // one is over two megabytes.
    EXPECT_TRUE(received.files.at("vehicles/v6400_t1_p2_car.7z") == kCar);
    EXPECT_TRUE(received.files.at("weapons/w100_s0_l1_bat.7z") == kBat);

    // The client having all its files does not mean the server has handled the end of the transfer
    // yet, so that is waited for separately.
    ASSERT_TRUE(fixture.TickUntil([&] { return g_nFinishedCalls > 0; }));
    EXPECT_FALSE(g_bFinishedOffMainThread);
    // One call for two files: the end is reported per set, not per file.
    EXPECT_EQ(g_nFinishedCalls, 1);
    EXPECT_FALSE(player->m_bDownloading);
    EXPECT_TRUE(player->AcceptSpawn());

    // The shared content is one file, named after the path scanned first.
    const uint16_t sharedSet = downloader.Request({Digest(kShared)});
    ASSERT_TRUE(fixture.TickUntil([&] { return downloader.IsComplete(sharedSet); }));
    // Must stop the test unless there is exactly one file, since begin() is dereferenced next.
    ASSERT_EQ(downloader.Received(sharedSet).files.size(), 1u);
    EXPECT_EQ(downloader.Received(sharedSet).files.begin()->first, "a/shared.txt");
    EXPECT_EQ(downloader.Received(sharedSet).files.begin()->second, kShared);
}

// Two clients on one server, so each flag has to follow its own player's request.
TEST(StoreDownload, CountZeroClearsTheFlagAndAnUnknownDigestGetsAnEmptySet)
{
    ServerFixture fixture(StoreOptions());
    ASSERT_TRUE(fixture.Started());
    TestClient* first = JoinPlayer(fixture, "Nothing");
    TestClient* second = JoinPlayer(fixture, "Unknown");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    CPlayer* firstPlayer = ServerPlayer(fixture, *first);
    CPlayer* secondPlayer = ServerPlayer(fixture, *second);
    ASSERT_TRUE(firstPlayer && secondPlayer);
    EXPECT_TRUE(firstPlayer->m_bDownloading);

    StoreDownloader nothing(*first);
    // There is no set to watch here, so the server's flag is the only sign that the request was
    // handled.
    nothing.RequestNothing();
    ASSERT_TRUE(fixture.TickUntil([&] { return !firstPlayer->m_bDownloading; }));

    StoreDownloader unknown(*second);
    // A well-formed digest that matches no file. The set must still complete, or a client asking
    // for it would wait without end.
    const uint16_t set = unknown.Request({Digest("not in the store")});
    ASSERT_TRUE(fixture.TickUntil([&] { return unknown.IsComplete(set); }));
    // (RakNet leaves the count of an empty set unset, so only the files tell.)
    EXPECT_TRUE(unknown.Received(set).files.empty());
    // RakNet finishes an empty set at once; the flag follows.
    ASSERT_TRUE(fixture.TickUntil([&] { return !secondPlayer->m_bDownloading; }));
}

TEST(StoreDownload, ARequestWhileASetIsInFlightIsDropped)
{
    ServerFixture fixture(StoreOptions());
    ASSERT_TRUE(fixture.Started());
    TestClient* client = JoinPlayer(fixture, "Greedy");
    ASSERT_NE(client, nullptr);
    StoreDownloader downloader(*client);
    // Asked at once, the second while the first (several pieces) is sent.
    const uint16_t first = downloader.Request({Digest(kCar)});
    // Relies on the size of kCar: the first set must still be under way when the server reads this
    // request.
    const uint16_t second = downloader.Request({Digest(kBat)});
    ASSERT_TRUE(fixture.TickUntil([&] { return downloader.IsComplete(first); }));
    EXPECT_TRUE(downloader.Received(first).files.at("vehicles/v6400_t1_p2_car.7z") == kCar);
    // A dropped request sends nothing to wait for, so a wrongly queued one gets time to arrive
    // before the checks.
    fixture.TickFor(100);
    EXPECT_FALSE(downloader.IsComplete(second));
    EXPECT_TRUE(downloader.Received(second).files.empty());
    // Once the first is done, the client may ask again.
    const uint16_t third = downloader.Request({Digest(kBat)});
    // The digest that was dropped before is served now, so the drop was due to the timing and not
    // to the file.
    ASSERT_TRUE(fixture.TickUntil([&] { return downloader.IsComplete(third); }));
    EXPECT_EQ(downloader.Received(third).files.at("weapons/w100_s0_l1_bat.7z"), kBat);
}

TEST(StoreDownload, AnEmptyStoreAnnouncesNothingAndLeavesTheFlagClear)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    ServerInfoMsg info;
    TestClient* client = JoinPlayer(fixture, "Empty", &info);
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(info.files.empty());
    // With nothing to fetch the flag must never hold, since this client has no request to make
    // that would clear it.
    EXPECT_FALSE(ServerPlayer(fixture, *client)->m_bDownloading);
    EXPECT_TRUE(fixture.Output().Contains("[WEAPONS] No custom weapons to load."));
    EXPECT_TRUE(fixture.Output().Contains("[VEHICLEMODELS] No custom vehicle models to load."));
}

TEST(StoreDownload, TheServersStoreMakesCustomModelsAndWeaponsValidWhileItRuns)
{
    ServerOptions options;
    // The contents are plain words, not archives, so the numbers checked below can only come from
    // the file names: v6401_t2 gives model 6401 of type 2, w150_s4_l20 gives weapon 150 in slot 4
    // with base weapon 20. The capital Z in one extension is accepted as well.
    options.files = {{"store/vehicles/v6401_t2_p0_boat.7Z", "boat"}, {"store/weapons/w150_s4_l20_a.7z", "gun"}};
    {
        // Lives in a block of its own, so the server is destroyed before the checks at the end.
        ServerFixture fixture(options);
        ASSERT_TRUE(fixture.Started());
        EXPECT_TRUE(IsValidVehicleModel(6401));
        EXPECT_EQ(GetVehicleModelType(6401), 2);
        // The neighbouring numbers 6402 and 151 have no file and stay invalid, so loading does not
        // open up a whole range.
        EXPECT_FALSE(IsValidVehicleModel(6402));
        EXPECT_TRUE(IsValidWeapon(150));
        EXPECT_EQ(GetWeaponSlot(150), 4);
        EXPECT_EQ(GetBaseWeapon(150), 20);
        EXPECT_FALSE(IsValidWeapon(151));
    }
    // Gone with the server.
    EXPECT_FALSE(IsValidVehicleModel(6401));
    EXPECT_FALSE(IsValidWeapon(150));
    // An unknown weapon gets slot 10, where the loaded one had 4.
    EXPECT_EQ(GetWeaponSlot(150), 10);
}

}  // namespace
