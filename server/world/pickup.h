#pragma once
// CPickup and CPickupPool: items lying in the world that players take by
// touching them. Pickups 0 to 1999, named to clients by a key with the slot
// in bits 0-10 and the slot's generation above; Refresh() renews the key, so
// that claims naming the old one are ignored.
#include <cstdint>

#include "world/streamed_pool.h"

class CPickupPool;
class CPlayer;

class CPickup final : public CEntity {
public:
    CPickup(CPickupPool& pool, int id, uint32_t key, int32_t model = 0, uint16_t world = 1, int32_t quantity = 0,
            const Vector3& position = Vector3(), uint8_t alpha = 255, bool automatic = false);
    ~CPickup() override;

    // Each operation does nothing while the pickup is pending deletion.
    void SetAlpha(uint8_t alpha);           // 218 to streamers
    void SetRespawnDelay(uint32_t ms);      // 0 disables respawning
    void SetAutomatic(bool on);
    void SetPosition(const Vector3& position);  // sanitised; 219 to streamers
    void SetWorld(uint16_t world);
    void Refresh();                         // new key; 220 to streamers
    // The player (within 10 units) takes the pickup, unless a plugin
    // refuses; true when it was taken. The caller holds both.
    bool Claim(CPlayer& player);
    // Once per server tick: a hidden pickup whose respawn time has passed
    // shows again (alpha 255).
    void Process(uint32_t now);

    int32_t GetModel() const { return m_nModel; }
    int32_t GetQuantity() const { return m_nQuantity; }
    uint8_t GetAlpha() const { return m_byAlpha; }
    bool IsAutomatic() const { return m_bAutomatic; }
    uint32_t GetRespawnDelay() const { return m_bRespawnEnabled ? m_uRespawnDelay : 0; }
    uint32_t GetRespawnTime() const { return m_uRespawnTime; }

    void WriteStreamIn(BitWriter& out) const;   // 216
    void WriteStreamOut(BitWriter& out) const;  // 217

private:
    CPickupPool& m_pool;
    int32_t m_nModel;
    int32_t m_nQuantity;
    uint8_t m_byAlpha;
    bool m_bAutomatic;
    bool m_bRespawnEnabled = false;
    uint32_t m_uRespawnDelay = 0;
    uint32_t m_uRespawnTime = 0;  // 0: nothing pending
};

struct PickupPoolRules {
    static constexpr int SLOT_COUNT = 2000;
    static constexpr int FIRST_ID = 0;
    static constexpr int KEY_SHIFT = 11;
    static constexpr int PLUGIN_KIND = 3;
};
constexpr uint32_t PICKUP_SLOT_MASK = 0x7FF;
constexpr float PICKUP_CLAIM_RANGE = 10.0f;

class CPickupPool final : public CStreamedPool<CPickup, PickupPoolRules, CPickupPool, EntityKind::Pickup> {
public:
    explicit CPickupPool(const WorldServices& services) : CStreamedPool(services) {}
    ~CPickupPool() { DestroyAll(); }

    // Plugins hear of the pickup first; then it streams in near players.
    void OnCreated(CPickup& pickup);
    void Tick(uint32_t now);

    // A client's claim (177): the pickup its key names, if that key is still
    // current. Null for a stale or unknown key.
    CPickup* FindByKey(uint32_t key) const;
};
