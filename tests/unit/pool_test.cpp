// The common pool logic, for each kind's range and key rule.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "entities/entity_hold.h"
#include "plugins/plugin_manager.h"
#include "support/recording_sink.h"
#include "world/checkpoint.h"
#include "world/object.h"
#include "world/pickup.h"
#include "world/vehicle.h"

namespace {

// Vehicles need a host and creation arguments; nothing of them matters here.
class CQuietVehicleHost final : public IVehicleHost {
public:
    uint32_t Now() const override { return 0; }
    CPlayer* FindPlayer(int) const override { return nullptr; }
    float GetVehicleRespawnHeight() const override { return 200.0f; }
    uint32_t GetServerOptionWord() const override { return 0; }
    void SendToPlayer(int, const BitWriter&, int) override {}
    void SendToAll(const BitWriter&, int) override {}
    void SendToViewers(CVehicle&, const BitWriter&, int, int) override {}
    bool IsStreamedIn(int, const CVehicle&) const override { return false; }
    bool IsPlayerStreamedIn(int, const CPlayer&) const override { return false; }
    CSectorGrid* GetGrid() override { return nullptr; }
    void StreamUpdate(CVehicle&) override {}
    void StreamRemove(CVehicle&) override {}
    void ForEachPlayerNear(const Vector3&, float, IPlayerVisitor&) override {}
    void StreamInFor(int, CVehicle&) override {}
    void SendToPlayerViewers(CPlayer&, const BitWriter&, int) override {}
    void SetPlayerPosition(CPlayer&, const Vector3&) override {}
    void LiftOutOfVehicle(CPlayer&, float) override {}
    void ReportToAll(const char*) override {}
};
CQuietVehicleHost g_quietHost;

// The world pools take the server's sink and tick time; with no streamer
// attached they send nothing.
template <class TPool>
std::unique_ptr<TPool> MakePool(IMessageSink& sink, const uint32_t& now)
{
    if constexpr (std::is_same_v<TPool, CVehiclePool>)
        return std::make_unique<CVehiclePool>(g_quietHost);
    else if constexpr (std::is_constructible_v<TPool, const WorldServices&>)
        return std::make_unique<TPool>(WorldServices{sink, now});
    else
        return std::make_unique<TPool>();
}

template <class TPool>
int CreateIn(TPool& pool) { return pool.Create(); }
int CreateIn(CVehiclePool& pool) { return pool.Create(130, 1, Vector3(), 0.0f, 0, 0); }

template <class TPool>
class PoolTest : public ::testing::Test {
protected:
    CRecordingSink m_sink;
    uint32_t m_uNow = 0;
    // Pools are large (thousands of slots): keep them off the stack.
    std::unique_ptr<TPool> m_pool = MakePool<TPool>(m_sink, m_uNow);
    TPool& Pool() { return *m_pool; }
};

using PoolKinds = ::testing::Types<CVehiclePool, CObjectPool, CPickupPool, CCheckpointPool>;
TYPED_TEST_SUITE(PoolTest, PoolKinds);

TYPED_TEST(PoolTest, IdsStayInsideTheKindsRange)
{
    using Pool = TypeParam;
    auto& pool = this->Pool();
    EXPECT_EQ(CreateIn(pool), Pool::FIRST_ID);
    EXPECT_EQ(CreateIn(pool), Pool::FIRST_ID + 1);
    EXPECT_NE(pool.Get(Pool::FIRST_ID), nullptr);
    EXPECT_EQ(pool.Get(Pool::FIRST_ID - 1), nullptr);
    EXPECT_EQ(pool.Get(Pool::LAST_ID + 1), nullptr);
    EXPECT_EQ(pool.Get(-1), nullptr);
    EXPECT_EQ(pool.Get(Pool::LAST_ID), nullptr);  // valid but empty
}

TYPED_TEST(PoolTest, FullPoolRefusesAndTheLowestFreeSlotIsReused)
{
    using Pool = TypeParam;
    auto& pool = this->Pool();
    for (int i = 0; i < Pool::SLOT_COUNT; ++i)
        ASSERT_EQ(CreateIn(pool), Pool::FIRST_ID + i);
    EXPECT_NE(pool.Get(Pool::LAST_ID), nullptr);
    EXPECT_EQ(CreateIn(pool), -1);

    ASSERT_TRUE(pool.Delete(Pool::FIRST_ID + 7));
    ASSERT_TRUE(pool.Delete(Pool::FIRST_ID + 3));
    EXPECT_EQ(CreateIn(pool), Pool::FIRST_ID + 3);
    EXPECT_EQ(CreateIn(pool), Pool::FIRST_ID + 7);
    EXPECT_EQ(CreateIn(pool), -1);
}

TYPED_TEST(PoolTest, KeysFollowTheKindsRule)
{
    using Pool = TypeParam;
    auto& pool = this->Pool();
    const int id = CreateIn(pool);
    CreateIn(pool);
    const uint32_t firstKey = pool.Get(id)->GetKey();
    ASSERT_TRUE(pool.Delete(id));
    ASSERT_EQ(CreateIn(pool), id);
    const uint32_t secondKey = pool.Get(id)->GetKey();
    const int slot = id - Pool::FIRST_ID;
    if (Pool::KEY_SHIFT == 0) {
        EXPECT_EQ(firstKey, static_cast<uint32_t>(id));
        EXPECT_EQ(secondKey, static_cast<uint32_t>(id));
    } else {
        EXPECT_EQ(firstKey, static_cast<uint32_t>(slot) | (1u << Pool::KEY_SHIFT));
        EXPECT_EQ(secondKey, static_cast<uint32_t>(slot) | (2u << Pool::KEY_SHIFT));
        // The neighbour's generation is its own.
        EXPECT_EQ(pool.Get(id + 1)->GetKey(), static_cast<uint32_t>(slot + 1) | (1u << Pool::KEY_SHIFT));
    }
}

TYPED_TEST(PoolTest, DeletingALockedEntityWaitsForTheLastUnlock)
{
    auto& pool = this->Pool();
    const int id = CreateIn(pool);
    auto* entity = pool.Get(id);
    entity->Lock();
    entity->Lock();
    EXPECT_FALSE(pool.Delete(id));
    EXPECT_EQ(pool.Get(id), entity);  // still there, inert
    EXPECT_TRUE(entity->IsPendingDelete());
    EXPECT_EQ(CreateIn(pool), id + 1);  // the slot is not free yet
    EXPECT_FALSE(pool.Delete(id));     // a second request changes nothing
    EXPECT_FALSE(entity->Unlock());
    EXPECT_TRUE(entity->Unlock());     // destroyed here
    EXPECT_EQ(pool.Get(id), nullptr);
    EXPECT_EQ(CreateIn(pool), id);

    EXPECT_FALSE(pool.Delete(id + 2));  // empty slot
    EXPECT_FALSE(pool.Delete(-5));      // invalid id
}

TYPED_TEST(PoolTest, AHoldDefersDeletionUntilItEnds)
{
    auto& pool = this->Pool();
    const int id = CreateIn(pool);
    auto* entity = pool.Get(id);
    {
        CEntityHold hold(entity);
        EXPECT_FALSE(pool.Delete(id));
        EXPECT_EQ(pool.Get(id), entity);
    }
    EXPECT_EQ(pool.Get(id), nullptr);  // the hold's end destroyed it

    const int other = CreateIn(pool);
    CEntityHold hold(pool.Get(other));
    EXPECT_FALSE(hold.Release());  // nothing pending: still there
    EXPECT_NE(pool.Get(other), nullptr);
    EXPECT_FALSE(hold.Release());  // a second release does nothing
    CEntityHold nothing(nullptr);
    EXPECT_FALSE(nothing.Release());
}

TYPED_TEST(PoolTest, WalkIsNewestFirstAndSurvivesDeletionsDuringIt)
{
    auto& pool = this->Pool();
    const int a = CreateIn(pool), b = CreateIn(pool), c = CreateIn(pool), d = CreateIn(pool);
    std::vector<int> order;
    pool.ForEachActive([&](auto* entity) { order.push_back(entity->GetId()); });
    EXPECT_EQ(order, (std::vector<int>{d, c, b, a}));

    // While visiting d: delete d itself and c, the next one. While visiting
    // b: create an entity (linked ahead of the walk, so not visited).
    order.clear();
    pool.ForEachActive([&](auto* entity) {
        const int id = entity->GetId();
        order.push_back(id);
        if (id == d) {
            pool.Delete(d);
            pool.Delete(c);
        } else if (id == b) {
            CreateIn(pool);
        }
    });
    EXPECT_EQ(order, (std::vector<int>{d, b, a}));

    // A walk inside a walk, each deleting what the other is about to visit.
    order.clear();
    pool.ForEachActive([&](auto* outer) {
        order.push_back(outer->GetId());
        pool.ForEachActive([&](auto* inner) {
            if (inner != outer)
                pool.Delete(inner->GetId());
        });
    });
    EXPECT_EQ(order.size(), 1u);
    int remaining = 0;
    pool.ForEachActive([&](auto*) { ++remaining; });
    EXPECT_EQ(remaining, 1);
}

TYPED_TEST(PoolTest, DestroyAllEmptiesThePool)
{
    using Pool = TypeParam;
    auto& pool = this->Pool();
    for (int i = 0; i < 5; ++i)
        CreateIn(pool);
    pool.DestroyAll();
    int remaining = 0;
    pool.ForEachActive([&](auto*) { ++remaining; });
    EXPECT_EQ(remaining, 0);
    EXPECT_EQ(pool.Get(Pool::FIRST_ID), nullptr);
    EXPECT_EQ(CreateIn(pool), Pool::FIRST_ID);
}

// A plugin that deletes a new vehicle from inside its created notice: the
// vehicle is already in its slot while the plugins hear of it, Create holds
// it, and the deletion completes (with its deleted notice) before Create
// returns.
std::vector<std::string> g_notices;
CVehiclePool* g_pNoticePool = nullptr;

void OnEntityNotice(int32_t kind, int32_t id, uint8_t deleted)
{
    const bool found = g_pNoticePool->Get(id) != nullptr;
    g_notices.push_back(std::to_string(kind) + " " + std::to_string(id) + (deleted ? " deleted" : " created") +
                        (found ? " found" : ""));
    if (!deleted) {
        EXPECT_FALSE(g_pNoticePool->Delete(id));  // held: it only turns pending
    }
}

TEST(PoolNotices, CreateHoldsTheNewEntityAcrossItsNotice)
{
    PluginManager().Reset();
    const int plugin = PluginManager().RegisterPlugin("recorder", nullptr);
    PluginManager().GetCallbacks(plugin)->OnEntityCreatedOrDeleted = OnEntityNotice;
    CRecordingSink sink;
    const uint32_t now = 0;
    auto pool = MakePool<CVehiclePool>(sink, now);
    g_pNoticePool = pool.get();
    g_notices.clear();

    EXPECT_EQ(CreateIn(*pool), 1);
    EXPECT_EQ(pool->Get(1), nullptr);
    EXPECT_EQ(g_notices, (std::vector<std::string>{"1 1 created found", "1 1 deleted found"}));

    pool.reset();
    g_pNoticePool = nullptr;
    PluginManager().Reset();
}

}  // namespace
