/*
 * Lets a test drive vehicles by hand and read back what they did. Calls that a vehicle makes on
 * its IVehicleHost end up in the lists of m_host, while plugin callbacks end up in the static
 * s_events. Time moves when a test changes m_host.now, and who sees what follows from the two
 * viewer maps. The host borrows both pools through raw pointers that SetUp fills in, so a test's
 * players and vehicles are reachable from then on.
 */
#pragma once
// Vehicles without a network: a host that records every message the vehicles
// send (expanding "to the viewers" into one send per viewer), viewers that
// the test chooses, real players in a real pool, and a recording plugin.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "content/weapon_data.h"
#include "core/config.h"
#include "net/message_sink.h"
#include "net/network.h"
#include "players/player_pool.h"
#include "plugins/plugin_manager.h"
#include "support/discarding_services.h"
#include "support/output_capture.h"
#include "world/vehicle.h"
#include "world/vehicle_entry.h"
#include "world/world_settings.h"

struct HostSent {
    int to;  // player slot, -1 for everyone
    int reliability;
    std::vector<uint8_t> bytes;
    // The first byte of a message is its id; -1 for an empty one matches no byte value.
    int Id() const { return bytes.empty() ? -1 : bytes[0]; }
};

class CRecordingVehicleHost final : public IVehicleHost {
public:
    uint32_t now = 1000;
    float respawnHeight = 200.0f;
    uint32_t options = 0;
    CPlayerPool* players = nullptr;
    CVehiclePool* vehicles = nullptr;
    // Filled by tests, and extended by StreamInFor when a vehicle comes into view.
    std::map<int, std::set<int>> viewers;         // vehicle id -> viewer slots
    std::map<int, std::set<int>> playerViewers;   // player slot -> viewer slots
    std::vector<HostSent> sent;
    std::vector<std::string> reports;
    std::vector<std::string> streamEvents;  // "update N", "remove N", "in N P"
    std::vector<std::pair<int, float>> lifts;

    uint32_t Now() const override { return now; }
    // Null until SetUp has connected the pool.
    CPlayer* FindPlayer(int slot) const override { return players ? players->Get(slot) : nullptr; }
    float GetVehicleRespawnHeight() const override { return respawnHeight; }
    uint32_t GetServerOptionWord() const override { return options; }
    void SendToPlayer(int slot, const BitWriter& message, int reliability) override
    {
        sent.push_back({slot, reliability, message.Bytes()});
    }
    // Stays a single entry addressed to -1, unlike the viewer sends, which add one entry per
    // recipient.
    void SendToAll(const BitWriter& message, int reliability) override { SendToPlayer(-1, message, reliability); }
    void SendToViewers(CVehicle& vehicle, const BitWriter& message, int reliability, int exceptSlot) override
    {
        // The set is ordered, so recipients come out by ascending slot and tests can compare exact
        // lists. Indexing adds an empty set for a vehicle without viewers, which sends nothing.
        for (int viewer : viewers[vehicle.GetId()])
            if (viewer != exceptSlot)
                SendToPlayer(viewer, message, reliability);
    }
    bool IsStreamedIn(int viewer, const CVehicle& vehicle) const override
    {
        const auto it = viewers.find(vehicle.GetId());
        return it != viewers.end() && it->second.count(viewer) != 0;
    }
    bool IsPlayerStreamedIn(int viewer, const CPlayer& subject) const override
    {
        const auto it = playerViewers.find(subject.GetId());
        return it != playerViewers.end() && it->second.count(viewer) != 0;
    }
    CSectorGrid* GetGrid() override { return nullptr; }
    void StreamUpdate(CVehicle& vehicle) override { streamEvents.push_back("update " + std::to_string(vehicle.GetId())); }
    // The viewers stay in the map after the stream-out, so later sends for the same vehicle id
    // still reach them. SendStreamOut must not change the set while it is being walked.
    void StreamRemove(CVehicle& vehicle) override
    {
        streamEvents.push_back("remove " + std::to_string(vehicle.GetId()));
        for (int viewer : viewers[vehicle.GetId()])
            vehicle.SendStreamOut(viewer);
    }
    // Visits players inside a square around the position, edges included, and ignores height. With
    // halfSize 100 around the origin, (100, -100) is visited at any z and (101, 0) is not.
    void ForEachPlayerNear(const Vector3& position, float halfSize, IPlayerVisitor& visitor) override
    {
        for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
            CPlayer* player = FindPlayer(slot);
            if (player && std::fabs(player->m_vecPosition.x - position.x) <= halfSize &&
                std::fabs(player->m_vecPosition.y - position.y) <= halfSize)
                visitor.Visit(*player);
        }
    }
    void StreamInFor(int viewer, CVehicle& vehicle) override
    {
        // insert reports whether the viewer is new, so asking twice streams in once. The viewer is
        // in the set before the message goes out.
        if (viewers[vehicle.GetId()].insert(viewer).second) {
            streamEvents.push_back("in " + std::to_string(vehicle.GetId()) + " " + std::to_string(viewer));
            vehicle.SendStreamIn(viewer);
        }
    }
    void SendToPlayerViewers(CPlayer& player, const BitWriter& message, int reliability) override
    {
        for (int viewer : playerViewers[player.GetId()])
            SendToPlayer(viewer, message, reliability);
    }
    // The player leaves any vehicle first, then gets the position, so the requested position is
    // the one that remains.
    void SetPlayerPosition(CPlayer& player, const Vector3& position) override
    {
        LeaveVehicle(*vehicles, player, true);
        player.m_vecPosition = position;
    }
    // Raises the player by twice the lift: 1.5 adds 3 to z. It goes through SetPlayerPosition, so
    // the player also leaves the vehicle.
    void LiftOutOfVehicle(CPlayer& player, float lift) override
    {
        lifts.push_back({player.GetId(), lift});
        Vector3 position = player.m_vecPosition;
        position.z += 2.0f * lift;
        SetPlayerPosition(player, position);
    }
    void ReportToAll(const char* text) override { reports.push_back(text); }

    // The messages with this id, in order.
    std::vector<HostSent> With(int id) const
    {
        std::vector<HostSent> out;
        for (const HostSent& m : sent)
            if (m.Id() == id)
                out.push_back(m);
        return out;
    }
    // One entry per message in sending order, repeats included: two messages to viewers 0 and 1
    // give {0, 1, 0, 1}.
    std::vector<int> RecipientsOf(int id) const
    {
        std::vector<int> out;
        for (const HostSent& m : With(id))
            out.push_back(m.to);
        return out;
    }
};

// One callback as a plugin heard it.
struct VehicleEvent {
    std::string name;
    std::vector<int> args;
    bool operator==(const VehicleEvent& o) const { return name == o.name && args == o.args; }
};

class VehicleTest : public ::testing::Test {
public:
    // Static because the plugin callbacks are plain functions without a pointer to the fixture.
    // The values outlive a test, so SetUp resets them.
    static std::vector<VehicleEvent> s_events;
    static std::function<void(const VehicleEvent&)> s_inside;  // run inside every callback
    static int s_refuseEntry;  // answer of the entry request callback

protected:

    void SetUp() override;
    void TearDown() override;

    CPlayer* AddPlayer(int slot, const Vector3& position = Vector3());
    CVehicle* MakeVehicle(int model = 130, const Vector3& position = Vector3(), int world = 1);
    std::vector<VehicleEvent> Events(const std::string& name) const;
    // Seats a player in the vehicle the way a completed entry does.
    void Seat(CPlayer& player, CVehicle& vehicle, int seat);

    OutputCapture m_output;
    ServerConfig m_config;
    CDiscardingServices m_services;
    // The order of these members matters: the world takes the config and services, the player pool
    // takes the world and weapon data, and the vehicle pool takes the host. Each must be built
    // before its user and destroyed after it.
    CWorldSettings m_world{m_config, m_services, m_services};
    CWeaponData m_weaponData{m_services};
    CRecordingVehicleHost m_host;
    std::unique_ptr<CPlayerPool> m_players =
        std::make_unique<CPlayerPool>(PlayerServices{m_services, m_world, m_weaponData, m_services});
    std::unique_ptr<CVehiclePool> m_vehicles = std::make_unique<CVehiclePool>(m_host, 7);
};
