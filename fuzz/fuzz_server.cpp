#include "fuzz_server.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "RakPeerInterface.h"
#include "core/banlist.h"
#include "core/server.h"
#include "session/connections.h"
#include "net/network.h"
#include "platform/clock.h"
#include "players/player_pool.h"
#include "players/player_streaming.h"
#include "world/checkpoint.h"
#include "world/object.h"
#include "world/pickup.h"
#include "world/vehicle.h"
#include "world/world_tables.h"
#include "plugins/plugin_manager.h"

namespace fuzz {
namespace {

CManualClock g_clock(1000);
std::unique_ptr<CServer> g_server;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz server: %s\n", what);
    std::abort();
}

void Build()
{
    // A working directory of its own: the server reads server.cfg from it
    // and an admin ban appends to the ban file there.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/tazu-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data()))
        Fail("no temporary directory");
    if (chdir(pattern.c_str()) != 0)
        Fail("cannot enter the temporary directory");
    FILE* cfg = std::fopen("server.cfg", "w");
    if (!cfg)
        Fail("cannot write server.cfg");
    std::fprintf(cfg, "port 0\nbindhost 127.0.0.1\nmaxplayers 100\nadminpass %s\n", ADMIN_PASSWORD);
    std::fclose(cfg);

    const char* argv[] = {"tazu-fuzz", "-allow-server-runas-root", nullptr};
    PluginManager().Reset();
    g_server = std::make_unique<CServer>(g_clock);
    if (!g_server->Construct(2, argv))
        Fail("the server did not start");
    PluginManager().OnServerInitialise();
    // The directory goes when the process does; nothing in it is needed
    // afterwards.
}

}  // namespace

CServer& Server()
{
    if (!g_server)
        Build();
    return *g_server;
}

CManualClock& Clock()
{
    return g_clock;
}

namespace {

// One pickup, object and checkpoint (id 0 each, after the reset), one car
// (id 1) and one key bind where the joined player stands, spawned and streamed, so that claims,
// shots, touches, crossings and bind reports get past their lookups.
void PlaceWorldEntities(CServer& server, CPlayer& player)
{
    server.GetPickupPool()->DestroyAll();
    server.GetObjectPool()->DestroyAll();
    server.GetCheckpointPool()->DestroyAll();
    server.GetVehiclePool()->DestroyAll();
    server.GetWorldTables().KeyBinds().ResetAll(false);
    player.m_bSpawned = true;
    server.GetPickupPool()->Create(1239, uint16_t(1), 5, Vector3(), uint8_t(255), true);
    server.GetObjectPool()->Create(uint16_t(1337), uint16_t(1), Vector3(), uint8_t(255));
    server.GetCheckpointPool()->Create(-1, uint16_t(1), false, Vector3(), CheckpointColour(), 2.0f);
    server.GetVehiclePool()->Create(130, 1, Vector3(), 0.0f, 1, 1);
    server.GetWorldTables().KeyBinds().Set(0, true, 1, 2, 3);
    if (IPlayerStreaming* streaming = server.GetPlayerPool()->GetStreaming())
        streaming->UpdatePlayer(player);
}

}  // namespace

void ResetServer()
{
    CServer& server = Server();
    CPlayerPool* pool = server.GetPlayerPool();
    if (!pool)
        Fail("no player pool");
    for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
        if (pool->Get(slot))
            pool->Delete(slot, 0);
        server.GetConnections().Reset(slot);
    }
    if (pool->GetCount() != 0)
        Fail("a player outlived its deletion");

    server.SetConnectionState(JOINED_SLOT, CONNECTION_CONNECTED);
    if (!pool->Add(JOINED_SLOT, PLAYER_NAME, "0123456789abcdef0123456789abcdef01234567",
                   "fedcba9876543210fedcba9876543210fedcba98", server.GetTime()))
        Fail("cannot add the joined player");
    server.SetConnectionState(JOINED_SLOT, CONNECTION_JOINED);
    PlaceWorldEntities(server, *pool->Get(JOINED_SLOT));

    server.SetConnectionState(CONNECTED_SLOT, CONNECTION_CONNECTED);
    server.GetConnections().SetDeadline(CONNECTED_SLOT, server.GetTime() + IDENTIFICATION_DEADLINE_MS);

    // Bans an input made (an administrator's ban of a player without an
    // address bans "0.0.0.0"): out of RakNet's list and off the disk.
    if (CNetwork* network = server.GetNetwork(); network && network->GetPeer())
        network->GetPeer()->ClearBanList();
    if (access(BAN_FILE, F_OK) == 0)
        std::remove(BAN_FILE);
}

void SilenceOutput()
{
    if (std::getenv("TAZU_FUZZ_VERBOSE"))
        return;
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) {
        std::fflush(stdout);
        dup2(devNull, STDOUT_FILENO);
        close(devNull);
    }
}

CExactBuffer::CExactBuffer(const uint8_t* data, size_t length)
    : m_pData(new uint8_t[length]), m_nLength(length)
{
    if (length)
        std::memcpy(m_pData, data, length);
}

CExactBuffer::~CExactBuffer()
{
    delete[] m_pData;
}

// Through the client's own steps: the spawn accepted, then the spawn (which
// puts the player on foot at its class's position).
void SpawnJoinedPlayer(CPlayer& player)
{
    if (player.m_bSpawned)
        return;
    player.AcceptSpawn();
    player.Spawn(Server().GetTime());
}

}  // namespace fuzz
