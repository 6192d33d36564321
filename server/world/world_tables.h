#pragma once
// CWorldTables: the server-wide tables that game modes fill and the server
// mirrors to every client: coordinate blips, key binds and radio streams.
// It gives joining players what exists (IPlayerWorldTables).
#include "players/player_world_tables.h"
#include "world/coord_blips.h"
#include "world/key_binds.h"
#include "world/radio_streams.h"

class CCheckpointPool;

class CWorldTables final : public IPlayerWorldTables {
public:
    explicit CWorldTables(IMessageSink& sink) : m_blips(sink), m_keyBinds(sink), m_radio(sink) {}

    CCoordBlipTable& Blips() { return m_blips; }
    CKeyBindTable& KeyBinds() { return m_keyBinds; }
    CRadioStreamTable& Radio() { return m_radio; }

    // The checkpoints whose owners' departures delete them (null: none).
    void SetCheckpoints(CCheckpointPool* checkpoints) { m_pCheckpoints = checkpoints; }

    void SendJoinTables(CPlayer& joining) override;
    void HideWorldBlips(CPlayer& player) override;
    void ShowWorldBlips(CPlayer& player) override;
    void OnPlayerLeft(int slot) override;

private:
    CCoordBlipTable m_blips;
    CKeyBindTable m_keyBinds;
    CRadioStreamTable m_radio;
    CCheckpointPool* m_pCheckpoints = nullptr;
};
