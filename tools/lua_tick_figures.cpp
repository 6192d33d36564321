// tazu-lua-tick-figures: the server tick's duration (p50, p99, max) with 100
// spawned players each sending 30 on-foot reports a second, once without
// plugins and once with tazu-lua running a script whose OnPlayerUpdate reads
// the player's position and keeps a count per player. An in-process server
// on loopback with real RakNet test clients, ticked every 5 ms of real time
// as the main loop does; the players stand apart (no relays), so the
// difference is the callback's. Not a test: prints its figures.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "client/client_protocol.h"
#include "core/server.h"
#include "plugins/plugin_manager.h"
#include "shared/message_ids.h"
#include "support/files.h"
#include "support/server_fixture.h"
#include "support/server_messages.h"
#include "support/spawn_client.h"

namespace {

constexpr int PLAYERS = 100;
constexpr int REPORTS_PER_SECOND = 30;
constexpr int TICK_MS = 5;
constexpr int MEASURED_TICKS = 2000;  // 10 seconds

const char* const SCRIPT = R"(
    local updates = {}
    function OnPlayerUpdate(id, kind)
        local x, y, z = tazu.GetPlayerPosition(id)
        if x and z < -50 then tazu.SetPlayerHealth(id, 0) end
        updates[id] = (updates[id] or 0) + 1
        total = (total or 0) + 1
    end
    function OnServerShutdown() print("OnPlayerUpdate calls", total) end
)";

struct Figures {
    double p50 = 0, p99 = 0, max = 0;
    int players = 0;
};

Figures Run(bool withLua)
{
    ServerOptions options;
    options.configLines = {"maxplayers 100"};
    if (withLua) {
        options.files.emplace_back("plugins/tazu-lua.so",
                                   ReadFile(std::string(TAZU_BINARY_DIR) + "/plugins/tazu-lua.so"));
        options.files.emplace_back("scripts/update.lua", SCRIPT);
        options.configLines.push_back("plugins tazu-lua");
    }
    ServerFixture fixture(options);
    Figures figures;
    if (!fixture.Started())
        return figures;
    std::vector<TestClient*> clients;
    std::vector<OnFootRecord> records;
    PluginFuncs* funcs = PluginManager().GetFunctions();
    for (int i = 0; i < PLAYERS; ++i) {
        TestClient* client = QuietPlayer(fixture, "Bot" + std::to_string(i));
        if (!client || !SelectClassAndSpawn(fixture, *client))
            break;
        // A 10 x 10 grid 380 units apart: nobody streams anybody in.
        OnFootRecord record;
        record.vecPosition = {-2000.0f + 380.0f * (i % 10), -1800.0f + 380.0f * (i / 10), 12.0f};
        record.byHealth = 100;
        funcs->SetPlayerPosition(client->Index(), record.vecPosition.x, record.vecPosition.y, record.vecPosition.z);
        clients.push_back(client);
        records.push_back(record);
    }
    figures.players = static_cast<int>(clients.size());
    fixture.TickFor(50, TICK_MS);

    std::vector<double> durations;
    auto next = std::chrono::steady_clock::now();
    for (int tick = 0; tick < MEASURED_TICKS + 200; ++tick) {
        const int nowMs = tick * TICK_MS;
        for (size_t i = 0; i < clients.size(); ++i) {
            // Each player's reports at its own phase, 30 a second.
            const int phase = static_cast<int>(i) * 7;
            if ((nowMs + phase) * REPORTS_PER_SECOND / 1000 != (nowMs + phase - TICK_MS) * REPORTS_PER_SECOND / 1000)
                clients[i]->Send(MSG_ONFOOT_SYNC, EncodeOnFootSync(0, records[i]), TestClient::UNRELIABLE);
        }
        fixture.Clock().Advance(TICK_MS);
        const auto start = std::chrono::steady_clock::now();
        fixture.Server().Tick();
        const auto end = std::chrono::steady_clock::now();
        if (tick >= 200)  // after a second of warm-up
            durations.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        for (TestClient* client : clients) {
            client->Pump();
            client->Drain();
        }
        next += std::chrono::milliseconds(TICK_MS);
        std::this_thread::sleep_until(next);
    }
    std::sort(durations.begin(), durations.end());
    figures.p50 = durations[durations.size() / 2];
    figures.p99 = durations[durations.size() * 99 / 100];
    figures.max = durations.back();
    return figures;
}

}  // namespace

int main()
{
    const Figures plain = Run(false);
    const Figures lua = Run(true);
    std::printf("players %d / %d, %d on-foot reports a second each, %d ticks of %d ms\n", plain.players,
                lua.players, REPORTS_PER_SECOND, MEASURED_TICKS, TICK_MS);
    std::printf("%-28s p50 %8.1f us  p99 %8.1f us  max %8.1f us\n", "no plugin", plain.p50, plain.p99, plain.max);
    std::printf("%-28s p50 %8.1f us  p99 %8.1f us  max %8.1f us\n", "tazu-lua OnPlayerUpdate", lua.p50, lua.p99,
                lua.max);
    std::printf("p99 moved by %.1f us\n", lua.p99 - plain.p99);
    return plain.players == PLAYERS && lua.players == PLAYERS ? 0 : 1;
}
