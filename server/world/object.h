#pragma once
// CObject and CObjectPool: models that plugins place in the world, objects
// 0 to 2999. A movement or rotation over time is kept as its start, target
// and times (see object_motion.h); clients animate it themselves and the
// server works out the current value only when it needs it.
#include <cstdint>

#include "players/sync_links.h"
#include "world/object_motion.h"
#include "world/streamed_pool.h"

class CObjectPool;
class CPlayer;

// Report flags (relayed to clients; the server does not consult them).
constexpr uint8_t OBJECT_REPORT_FLAG_A = 0x01;
constexpr uint8_t OBJECT_REPORT_FLAG_B = 0x02;
// Motion flags of 208.
constexpr uint8_t OBJECT_MOTION_MOVING = 0x01;
constexpr uint8_t OBJECT_MOTION_ROTATING = 0x02;
// A moving object's position (and with it its grid cell) is refreshed at
// least this often.
constexpr uint32_t OBJECT_GRID_REFRESH_MS = 300;

class CObject final : public CEntity {
public:
    CObject(CObjectPool& pool, int id, uint32_t key, uint16_t model = 0, uint16_t world = 1,
            const Vector3& position = Vector3(), uint8_t alpha = 255);
    ~CObject() override;

    // Each operation does nothing while the object is pending deletion.
    // Durations are milliseconds; a negative one counts as 0, and 0 sets the
    // value at once.
    void MoveTo(const Vector3& target, int32_t duration);       // 213, or 215
    void MoveBy(const Vector3& delta, int32_t duration);        // 213, or 215
    void SetPositionNow(const Vector3& position);               // 215
    void RotateTo(const Quaternion& target, int32_t duration);  // 212, or 214
    void RotateBy(const Quaternion& delta, int32_t duration);   // 212, or 214
    void SetRotationNow(const Quaternion& rotation);            // 214
    void SetAlpha(uint8_t alpha, int32_t duration);             // 210
    void SetReportFlag(uint8_t bit, bool on);                   // 211 when the flags change
    void SetWorld(uint16_t world);

    // The current position and rotation (brought up to date first).
    const Vector3& UpdatePosition();
    const Quaternion& UpdateRotation();
    // Once per server tick: refreshes a moving object every 300 ms and at
    // its end, and finishes a rotation that is due.
    void Process(uint32_t now);

    uint16_t GetModel() const { return m_usModel; }
    uint8_t GetAlpha() const { return m_byAlpha; }
    uint8_t GetReportFlags() const { return m_byReportFlags; }
    bool IsMoving() const { return m_move.times.InProgress(); }
    bool IsRotating() const { return m_rotation.times.InProgress(); }

    // 208 (the current values and what is left of any motion) and 209.
    void WriteStreamIn(BitWriter& out);
    void WriteStreamOut(BitWriter& out) const;

private:
    void StartMove(const Vector3& from, const Vector3& target, int32_t duration);
    void StartRotation(const Quaternion& from, const Quaternion& target, int32_t duration);

    CObjectPool& m_pool;
    uint16_t m_usModel;
    uint8_t m_byAlpha;
    uint8_t m_byReportFlags = 0;
    Quaternion m_quatRotation;
    LinearMotion m_move;
    RotationMotion m_rotation;
};

struct ObjectPoolRules {
    static constexpr int SLOT_COUNT = 3000;
    static constexpr int FIRST_ID = 0;
    static constexpr int KEY_SHIFT = 0;
    static constexpr int PLUGIN_KIND = 2;
};

// Also the objects players stand on, for synchronisation (ISurfaceObjects).
class CObjectPool final : public CStreamedPool<CObject, ObjectPoolRules, CObjectPool, EntityKind::Object>,
                          public ISurfaceObjects {
public:
    explicit CObjectPool(const WorldServices& services) : CStreamedPool(services) {}
    ~CObjectPool() { DestroyAll(); }

    // Streams in near players first; then the plugins hear of it.
    void OnCreated(CObject& object);
    void Tick(uint32_t now);

    // The object's current position and rotation (worked out now).
    bool GetPose(int objectId, Vector3& position, Quaternion& rotation) override;
};
