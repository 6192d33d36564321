#pragma once
// IStreamedKind: what the streamer needs of each non-player pool, so that it
// treats vehicles, pickups, objects and checkpoints alike. Each world room
// implements one and registers it (CStreamer::RegisterKind). Every hook but
// the first three has a do-nothing default, for the kinds it does not
// concern.
class CEntity;
class CPlayer;

class IStreamedKind {
public:
    virtual ~IStreamedKind() = default;

    // Null when there is no such entity or it is being deleted.
    virtual CEntity* FindStreamed(int id) = 0;
    // The kind's stream-in message(s) and stream-out message to one viewer.
    virtual void SendStreamIn(CPlayer& viewer, CEntity& entity) = 0;
    virtual void SendStreamOut(CPlayer& viewer, CEntity& entity) = 0;

    // Checkpoints: the slot of the one player it belongs to, -1 for a
    // public one.
    virtual int StreamOwner(CEntity&) { return -1; }
    // Vehicles: true while the vehicle's driver or a passenger is a player
    // streamed in for the viewer (the vehicle then stays streamed in).
    virtual bool IsHeldFor(CPlayer& /*viewer*/, CEntity&) { return false; }
    // Vehicles: the slot of the player that simulates it, -1 for none.
    virtual int StreamSyncer(CEntity&) { return -1; }
    // Vehicles: the player no longer has the vehicle streamed in; reassign
    // the syncer if it is this player.
    virtual void OnSyncerLostView(CEntity&, CPlayer&) {}
    // Vehicles: the player is entering or sits in the vehicle, which is now
    // in another world; the player leaves it (with OnPlayerExitVehicle).
    virtual void OnOccupantWorldChanged(CEntity& /*vehicle*/, CPlayer&) {}
    // Vehicles: the vehicle changed world; every occupant in another world
    // leaves it.
    virtual void EjectOtherWorldOccupants(CEntity&) {}
    // Vehicles: whether the proximity pass checks the vehicle (by its
    // synchronisation mode), and its result: the nearest qualifying player's
    // slot and distance, or 255 and 100 when none qualifies.
    virtual bool TakesProximityCheck(CEntity&) { return true; }
    virtual void OnProximity(CEntity&, int /*slot*/, float /*distance*/) {}
};
