#pragma once
// CCheckpoint and CCheckpointPool: coloured markers with a radius (or
// spheres), 0 to 1999, shown to every player in their world or only to the
// one player they belong to. Clients detect crossings themselves and report
// them; the server only passes the reports on.
//
// A checkpoint that belongs to a player goes when that player leaves (with
// the deletion notice as any deletion): it must not pass to whoever takes
// the slot next.
#include <cstdint>

#include "world/streamed_pool.h"

class CCheckpointPool;

struct CheckpointColour {
    uint8_t byRed = 0, byGreen = 0, byBlue = 0, byAlpha = 0;
};

class CCheckpoint final : public CEntity {
public:
    CCheckpoint(CCheckpointPool& pool, int id, uint32_t key, int owner = -1, uint16_t world = 1, bool sphere = false,
                const Vector3& position = Vector3(), const CheckpointColour& colour = CheckpointColour(),
                float radius = 1.0f);
    ~CCheckpoint() override;

    // Each operation does nothing while the checkpoint is pending deletion.
    void SetColour(const CheckpointColour& colour);  // 231 to streamers, also when unchanged
    void SetPosition(const Vector3& position);       // sanitised; 230 (14 bytes) to streamers
    void SetRadius(float radius);                    // 230 (6 bytes) to streamers
    void SetWorld(uint16_t world);

    bool IsSphere() const { return m_bSphere; }
    float GetRadius() const { return m_fRadius; }
    const CheckpointColour& GetColour() const { return m_colour; }
    // The owning player's slot, or -1 for a public checkpoint.
    int GetOwner() const { return m_nOwner; }

    void WriteStreamIn(BitWriter& out) const;   // 228
    void WriteStreamOut(BitWriter& out) const;  // 229

private:
    CCheckpointPool& m_pool;
    bool m_bSphere;
    float m_fRadius;
    CheckpointColour m_colour;
    int32_t m_nOwner;
};

struct CheckpointPoolRules {
    static constexpr int SLOT_COUNT = 2000;
    static constexpr int FIRST_ID = 0;
    static constexpr int KEY_SHIFT = 0;
    static constexpr int PLUGIN_KIND = 8;
};

class CCheckpointPool final
    : public CStreamedPool<CCheckpoint, CheckpointPoolRules, CCheckpointPool, EntityKind::Checkpoint> {
public:
    explicit CCheckpointPool(const WorldServices& services) : CStreamedPool(services) {}
    ~CCheckpointPool() { DestroyAll(); }

    // Streams in for the players who see it first; then the plugins hear of
    // it.
    void OnCreated(CCheckpoint& checkpoint);
    // Only the owner sees an owned checkpoint.
    int StreamOwner(CEntity& checkpoint) override { return static_cast<CCheckpoint&>(checkpoint).GetOwner(); }
    // The player in the slot is leaving: its checkpoints are deleted.
    void DeleteOwnedBy(int slot);
};
