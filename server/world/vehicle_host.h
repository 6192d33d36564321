#pragma once
// What vehicles need from the rooms above them: the tick's time, the players,
// the world settings, the network and the streamer. core/ implements it for
// the running server; tests implement it with recorders.
#include <cstdint>

#include "shared/vector.h"
#include "shared/wire.h"

class CPlayer;
class CSectorGrid;
class CVehicle;

class IPlayerVisitor {
public:
    virtual void Visit(CPlayer& player) = 0;

protected:
    ~IPlayerVisitor() = default;
};

class IVehicleHost {
public:
    virtual ~IVehicleHost() = default;

    // The tick's cached millisecond time.
    virtual uint32_t Now() const = 0;
    // The player in the slot, or null (no player, out of range).
    virtual CPlayer* FindPlayer(int slot) const = 0;
    virtual float GetVehicleRespawnHeight() const = 0;
    virtual uint32_t GetServerOptionWord() const = 0;

    // Sending, always HIGH_PRIORITY on channel 0.
    virtual void SendToPlayer(int slot, const BitWriter& message, int reliability) = 0;
    virtual void SendToAll(const BitWriter& message, int reliability) = 0;
    // To every player that has the vehicle streamed in, except one slot
    // (-1 for nobody).
    virtual void SendToViewers(CVehicle& vehicle, const BitWriter& message, int reliability, int exceptSlot) = 0;

    // Streaming.
    virtual bool IsStreamedIn(int viewer, const CVehicle& vehicle) const = 0;
    virtual bool IsPlayerStreamedIn(int viewer, const CPlayer& subject) const = 0;
    // The vehicles' grid, or null while there is no streamer.
    virtual CSectorGrid* GetGrid() = 0;
    // The vehicle was created, moved, changed world or respawned.
    virtual void StreamUpdate(CVehicle& vehicle) = 0;
    // Streams the vehicle out for every viewer (234), before a respawn puts
    // it back or before it is destroyed.
    virtual void StreamRemove(CVehicle& vehicle) = 0;
    // Every player in the grid cells that overlap the square of +-halfSize
    // around the position (x and y).
    virtual void ForEachPlayerNear(const Vector3& position, float halfSize, IPlayerVisitor& visitor) = 0;

    // Streams the vehicle in for one player now, if it is not already.
    virtual void StreamInFor(int viewer, CVehicle& vehicle) = 0;
    // To every player that has this player streamed in.
    virtual void SendToPlayerViewers(CPlayer& player, const BitWriter& message, int reliability) = 0;

    // A server-side position change of a player: it ends up on foot at that
    // position (and out of any vehicle, with the exit callback).
    virtual void SetPlayerPosition(CPlayer& player, const Vector3& position) = 0;
    // A player whose seat report does not match the seat tables: on foot,
    // raised by `lift`, then its position set again raised by `lift` once
    // more and sent to it (so it ends up 2 x lift higher).
    virtual void LiftOutOfVehicle(CPlayer& player, float lift) = 0;
    // A consistency alarm as a chat line to every player (white).
    virtual void ReportToAll(const char* text) = 0;
};
