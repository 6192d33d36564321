// The dispatchers: load order, the yes/no rule, the stop at the first
// refused initialise, and the four ways of keeping the named entities alive
// while plugins may delete them. Fake plugins are callback records
// registered straight into a manager of the test's own.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "plugins/plugin_manager.h"
#include "refcounter.h"

namespace {

// An entity that tells when it is destroyed.
class CFakeEntity : public IRefCounter {
public:
    // The flag belongs to the test and must outlive the entity. It lets a test ask about the
    // destruction without touching the freed object, and it has to start as false because nothing
    // here clears it.
    explicit CFakeEntity(bool* destroyed) : m_pbDestroyed(destroyed) {}
    ~CFakeEntity() override { *m_pbDestroyed = true; }

private:
    bool* m_pbDestroyed;
};

// What a pool's Delete does: pending at once, destroyed when nobody holds it.
void DeleteEntity(IRefCounter* entity)
{
    // Pending is set first, whoever holds the entity, because that is how a running dispatch
    // notices the deletion. With a lock held nothing is freed here; the last Unlock does that.
    entity->m_bPendingDelete = true;
    if (entity->m_nLockCounter == 0 && !entity->m_bDeleted) {
        // Set before the delete, so that code running during the destruction, such as a lock and
        // unlock pair, does not destroy the entity again.
        entity->m_bDeleted = true;
        delete entity;
    }
}

// The fake plugins' shared script: who was called, and what each does.
struct Script {
    std::vector<int> calls;                    // plugin numbers, in call order
    std::function<int(int plugin)> action;     // runs inside the call; its result is the answer
};
// Global because the fakes are plain functions with no context argument, so this is where they
// find what to do and leave their trace.
Script g_script;

// Each N gives a separate function, so a callback's address alone tells which plugin it stands
// for. The arguments are ignored, and with no action set the answer is 1, a yes.
template <int N, typename R, typename... A>
R TAZU_CALL Fake(A...)
{
    // Recorded before the action runs, so calls made by a nested dispatch come after the call that
    // caused them.
    g_script.calls.push_back(N);
    int answer = g_script.action ? g_script.action(N) : 1;
    // For a callback without a result the return statement is left out at compile time; otherwise
    // the int is converted to the callback's own type.
    if constexpr (!std::is_void_v<R>)
        return static_cast<R>(answer);
}

// The pointer passed in is used for its type alone: the compiler deduces R and A from it. A null
// pointer does as well as a real one.
template <int N, typename R, typename... A>
auto FakeLike(R (*)(A...)) -> R (*)(A...)
{
    return &Fake<N, R, A...>;
}

class PluginDispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh script empties the call list and removes the action, which would otherwise carry
        // over from one test to the next.
        g_script = Script();
        // The ids must come out as 0, 1 and 2, because the tests compare the N of each fake with
        // the id of the plugin it is registered for.
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(m_manager.RegisterPlugin(("p" + std::to_string(i)).c_str(), nullptr), i);
    }
    // The actions capture locals of the test body by reference, so they are dropped once the body
    // has ended.
    void TearDown() override { g_script = Script(); }

    // Plugins 0, 1 and 2 all set the callback.
    template <typename Fn>
    void SetOnAll(Fn PluginCallbacks::*slot)
    {
        // Fn() is a null callback pointer of the slot's type, enough for FakeLike to build a
        // matching function. The plugin number is a template argument and must be a constant,
        // hence three lines and no loop.
        m_manager.GetCallbacks(0)->*slot = FakeLike<0>(Fn());
        m_manager.GetCallbacks(1)->*slot = FakeLike<1>(Fn());
        m_manager.GetCallbacks(2)->*slot = FakeLike<2>(Fn());
    }

    CPluginManager m_manager;
};

using Calls = std::vector<int>;

TEST_F(PluginDispatchTest, EventsReachPluginsInLoadOrderSkippingNullCallbacks)
{
    SetOnAll(&PluginCallbacks::OnPlayerConnect);
    // Plugin 1 keeps its place in the load order but has nothing to call, so the walk goes from 0
    // straight to 2.
    m_manager.GetCallbacks(1)->OnPlayerConnect = nullptr;
    bool destroyed = false;
    CFakeEntity player(&destroyed);

    m_manager.OnPlayerConnect(&player, 3);

    EXPECT_EQ(g_script.calls, (Calls{0, 2}));
    // Back at zero: the dispatch released whatever locks it took. The entity lives on the stack,
    // which works because nothing in this test deletes it.
    EXPECT_EQ(player.m_nLockCounter, 0);
}

TEST_F(PluginDispatchTest, YesNoEventsAskEveryPluginAndAreTheAndOfAllAnswers)
{
    // One row per yes/no dispatcher besides initialise; each is raised with
    // live entities that nobody deletes.
    bool d1 = false, d2 = false;
    // Two entities serve all the rows; a lock left behind by one of the dispatchers would show in
    // the counters checked at the end.
    CFakeEntity player(&d1), other(&d2);
    char name[24] = "someone";
    struct Row {
        const char* what;
        std::function<void()> set;
        std::function<bool()> raise;
    };
    std::vector<Row> rows = {
        {"OnConnectionRequest", [&] { SetOnAll(&PluginCallbacks::OnConnectionRequest); },
         [&] { return m_manager.OnConnectionRequest(name, sizeof(name), "", "1.2.3.4"); }},
        {"OnPlayerRequestClass", [&] { SetOnAll(&PluginCallbacks::OnPlayerRequestClass); },
         [&] { return m_manager.OnPlayerRequestClass(&player, 1, 2); }},
        {"OnPlayerRequestSpawn", [&] { SetOnAll(&PluginCallbacks::OnPlayerRequestSpawn); },
         [&] { return m_manager.OnPlayerRequestSpawn(&player, 1); }},
        {"OnPlayerRequestEnterVehicle", [&] { SetOnAll(&PluginCallbacks::OnPlayerRequestEnterVehicle); },
         [&] { return m_manager.OnPlayerRequestEnterVehicle(&player, 1, &other, 7, 0); }},
        {"OnPlayerChat", [&] { SetOnAll(&PluginCallbacks::OnPlayerChat); },
         [&] { return m_manager.OnPlayerChat(&player, 1, "hi"); }},
        {"OnPlayerCommand", [&] { SetOnAll(&PluginCallbacks::OnPlayerCommand); },
         [&] { return m_manager.OnPlayerCommand(&player, 1, "players"); }},
        {"OnPlayerPrivateMessage", [&] { SetOnAll(&PluginCallbacks::OnPlayerPrivateMessage); },
         [&] { return m_manager.OnPlayerPrivateMessage(&player, 1, 2, "psst"); }},
        {"OnPickupPickAttempt", [&] { SetOnAll(&PluginCallbacks::OnPickupPickAttempt); },
         [&] { return m_manager.OnPickupPickAttempt(&other, 5, &player, 1); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.set();

        // Each pass starts with a new script, since calls add up and an action stays until it is
        // replaced. With no action all three plugins say yes.
        g_script = Script();
        EXPECT_TRUE(row.raise());
        EXPECT_EQ(g_script.calls, (Calls{0, 1, 2}));

        g_script = Script();
        // Plugin 1 refuses, yet plugin 2 is still asked: a no settles the answer but does not end
        // the walk.
        g_script.action = [](int plugin) { return plugin == 1 ? 0 : 1; };
        EXPECT_FALSE(row.raise());
        EXPECT_EQ(g_script.calls, (Calls{0, 1, 2}));

        // Any nonzero byte is a yes.
        g_script = Script();
        // 200 has its lowest bit clear, so a bitwise and with a starting value of 1 would give 0.
        // The answers have to be reduced to yes or no before they are combined.
        g_script.action = [](int) { return 200; };
        EXPECT_TRUE(row.raise());
    }
    EXPECT_EQ(player.m_nLockCounter, 0);
    EXPECT_EQ(other.m_nLockCounter, 0);
}

TEST_F(PluginDispatchTest, InitialiseStopsAtTheFirstRefusal)
{
    SetOnAll(&PluginCallbacks::OnServerInitialise);
    EXPECT_TRUE(m_manager.OnServerInitialise());
    EXPECT_EQ(g_script.calls, (Calls{0, 1, 2}));

    g_script.calls.clear();
    // Unlike the events above, a refusal here ends the walk: plugin 1 says no and plugin 2 is not
    // called.
    g_script.action = [](int plugin) { return plugin == 1 ? 0 : 1; };
    EXPECT_FALSE(m_manager.OnServerInitialise());
    EXPECT_EQ(g_script.calls, (Calls{0, 1}));
}

TEST_F(PluginDispatchTest, NoPluginsMeansYes)
{
    CPluginManager empty;
    bool destroyed = false;
    CFakeEntity player(&destroyed);
    // With nobody to ask, the answer is the starting value of the and, which is true.
    EXPECT_TRUE(empty.OnServerInitialise());
    EXPECT_TRUE(empty.OnPlayerRequestSpawn(&player, 0));
}

TEST_F(PluginDispatchTest, DeletingTheSubjectEndsTheDispatchAndDestroysItAtTheUnlock)
{
    SetOnAll(&PluginCallbacks::OnPlayerSpawn);
    bool destroyed = false;
    // On the heap, because the dispatch's own unlock will delete it. After the dispatch the
    // pointer is dead, and the test reads just the flag and the call list.
    auto* player = new CFakeEntity(&destroyed);
    g_script.action = [&](int plugin) {
        if (plugin == 0) {
            // The dispatch holds a lock here, so this marks the player pending without freeing it.
            // When the callback returns, the unlock destroys the player and the walk ends before
            // plugins 1 and 2.
            DeleteEntity(player);
            EXPECT_FALSE(destroyed) << "still held while the plugin runs";
        }
        return 1;
    };

    m_manager.OnPlayerSpawn(player, 4);

    EXPECT_EQ(g_script.calls, (Calls{0}));
    EXPECT_TRUE(destroyed);
}

TEST_F(PluginDispatchTest, ASubjectHeldByTheCallerEndsTheDispatchButStaysAlive)
{
    SetOnAll(&PluginCallbacks::OnPlayerRequestSpawn);
    bool destroyed = false;
    auto* player = new CFakeEntity(&destroyed);
    // The count is 1 before the dispatch and higher while a plugin runs. When the dispatch lets go
    // it is 1 again, so the player stays alive, though pending.
    player->Lock();  // the caller's own hold
    g_script.action = [&](int plugin) {
        if (plugin == 1)
            DeleteEntity(player);
        // Plugin 0 says no and plugin 1 says yes while deleting. If just the last answer counted,
        // the result would be true; the expected false shows that the earlier no is kept.
        return plugin == 0 ? 0 : 1;
    };

    // The answer is the and of the answers given before the walk ended.
    EXPECT_FALSE(m_manager.OnPlayerRequestSpawn(player, 4));
    EXPECT_EQ(g_script.calls, (Calls{0, 1}));
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(player->IsPendingDelete());
    EXPECT_EQ(player->m_nLockCounter, 1);
    // The caller's hold was the last one, so this unlock carries out the deletion and reports it
    // by returning true.
    EXPECT_TRUE(player->Unlock());
    EXPECT_TRUE(destroyed);
}

TEST_F(PluginDispatchTest, EitherOfTwoGuardedEntitiesEndsTheDispatchAndTheOtherIsReleased)
{
    SetOnAll(&PluginCallbacks::OnPlayerEnterVehicle);
    // Both directions are run, so a dispatcher that watched one of its two entities would fail in
    // one of them.
    for (bool deleteVehicle : {true, false}) {
        SCOPED_TRACE(deleteVehicle ? "vehicle deleted" : "player deleted");
        g_script = Script();
        bool playerGone = false, vehicleGone = false;
        auto* player = new CFakeEntity(&playerGone);
        auto* vehicle = new CFakeEntity(&vehicleGone);
        IRefCounter* victim = deleteVehicle ? static_cast<IRefCounter*>(vehicle) : player;
        IRefCounter* survivor = deleteVehicle ? static_cast<IRefCounter*>(player) : vehicle;
        g_script.action = [&](int plugin) {
            if (plugin == 0) {
                // Both entities are locked exactly once before the first plugin runs, whichever of
                // them is about to be deleted.
                EXPECT_EQ(player->m_nLockCounter, 1);
                EXPECT_EQ(vehicle->m_nLockCounter, 1);
                DeleteEntity(victim);
            }
            return 1;
        };

        m_manager.OnPlayerEnterVehicle(player, 2, vehicle, 9, 0);

        EXPECT_EQ(g_script.calls, (Calls{0}));
        EXPECT_TRUE(deleteVehicle ? vehicleGone : playerGone);
        EXPECT_FALSE(deleteVehicle ? playerGone : vehicleGone);
        // The early end must still release the other entity. It is neither locked nor pending
        // afterwards, so the test has to free it itself.
        EXPECT_EQ(survivor->m_nLockCounter, 0);
        EXPECT_FALSE(survivor->IsPendingDelete());
        delete survivor;
    }
}

TEST_F(PluginDispatchTest, ASecondEntityHeldForTheWholeDispatchDoesNotEndIt)
{
    // The killer of a death and the player of an object, checkpoint or
    // spectate event: deleting it changes nothing for later plugins; it goes
    // when the dispatch lets go of it.
    struct Row {
        const char* what;
        std::function<void()> set;
        std::function<void(IRefCounter* subject, IRefCounter* held)> raise;
    };
    // In each row the first argument is the subject, whose deletion would end the walk, and the
    // second is the entity that is merely kept alive.
    std::vector<Row> rows = {
        {"OnPlayerDeath", [&] { SetOnAll(&PluginCallbacks::OnPlayerDeath); },
         [&](IRefCounter* s, IRefCounter* h) { m_manager.OnPlayerDeath(s, 1, h, 2, 38, 3); }},
        {"OnPlayerSpectate", [&] { SetOnAll(&PluginCallbacks::OnPlayerSpectate); },
         [&](IRefCounter* s, IRefCounter* h) { m_manager.OnPlayerSpectate(s, 1, h, 2); }},
        {"OnObjectShot", [&] { SetOnAll(&PluginCallbacks::OnObjectShot); },
         [&](IRefCounter* s, IRefCounter* h) { m_manager.OnObjectShot(s, 10, h, 2, 25); }},
        {"OnObjectTouched", [&] { SetOnAll(&PluginCallbacks::OnObjectTouched); },
         [&](IRefCounter* s, IRefCounter* h) { m_manager.OnObjectTouched(s, 10, h, 2); }},
        {"OnCheckpointEntered", [&] { SetOnAll(&PluginCallbacks::OnCheckpointEntered); },
         [&](IRefCounter* s, IRefCounter* h) { m_manager.OnCheckpointEntered(s, 10, h, 2); }},
        {"OnCheckpointExited", [&] { SetOnAll(&PluginCallbacks::OnCheckpointExited); },
         [&](IRefCounter* s, IRefCounter* h) { m_manager.OnCheckpointExited(s, 10, h, 2); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.set();
        g_script = Script();
        bool subjectGone = false, heldGone = false;
        auto* subject = new CFakeEntity(&subjectGone);
        auto* held = new CFakeEntity(&heldGone);
        g_script.action = [&](int plugin) {
            if (plugin == 0)
                DeleteEntity(held);
            // Checked in all three calls, not just in the one that deletes. The lock therefore
            // spans the whole dispatch; one taken anew around each callback would let the entity
            // go after plugin 0.
            EXPECT_FALSE(heldGone);
            return 1;
        };

        row.raise(subject, held);

        EXPECT_EQ(g_script.calls, (Calls{0, 1, 2}));
        EXPECT_TRUE(heldGone);
        // The subject was not deleted, so its count must be back at zero before the test frees it.
        EXPECT_EQ(subject->m_nLockCounter, 0);
        delete subject;

        // Without a second entity (no killer, nobody spectated) it is simply
        // the subject's dispatch.
        g_script = Script();
        bool alone = false;
        auto* lone = new CFakeEntity(&alone);
        // The null second entity must be neither locked nor taken for a deleted one. The ids are
        // passed as before, and all three plugins are called.
        row.raise(lone, nullptr);
        EXPECT_EQ(g_script.calls, (Calls{0, 1, 2}));
        delete lone;
    }
}

TEST_F(PluginDispatchTest, TheSubjectOfAHeldEventReachesEveryPluginAfterItsDeletion)
{
    struct Row {
        const char* what;
        std::function<void()> set;
        std::function<void(IRefCounter* player)> raise;
    };
    // The content does not matter, as the fakes ignore their arguments.
    const uint8_t data[3] = {1, 2, 3};
    std::vector<Row> rows = {
        {"OnClientData", [&] { SetOnAll(&PluginCallbacks::OnClientData); },
         [&](IRefCounter* p) { m_manager.OnClientData(p, 1, data, sizeof(data)); }},
        {"OnPlayerNameChange", [&] { SetOnAll(&PluginCallbacks::OnPlayerNameChange); },
         [&](IRefCounter* p) { m_manager.OnPlayerNameChange(p, 1, "old", "new"); }},
        {"OnPlayerClientText", [&] { SetOnAll(&PluginCallbacks::OnPlayerClientText); },
         [&](IRefCounter* p) { m_manager.OnPlayerClientText(p, 1, "text"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.set();
        g_script = Script();
        bool gone = false;
        auto* player = new CFakeEntity(&gone);
        // Plugin 0 deletes the subject itself, which would cut off a spawn event. Here plugins 1
        // and 2 are still called, with the player pending but alive.
        g_script.action = [&](int plugin) {
            if (plugin == 0)
                DeleteEntity(player);
            EXPECT_FALSE(gone) << "plugin " << plugin << " must still see a live player";
            // At least one hold, not exactly one: the test leaves open how many locks the dispatch
            // takes.
            EXPECT_GE(player->m_nLockCounter, 1);
            return 1;
        };

        row.raise(player);

        EXPECT_EQ(g_script.calls, (Calls{0, 1, 2}));
        EXPECT_TRUE(gone) << "destroyed once the last holder let go";
    }
}

TEST_F(PluginDispatchTest, ADisconnectDuringTheEntitysDestructionLeavesItToTheDestructor)
{
    // While the pool destroys a player (m_bDeleted already set), its
    // disconnect is raised: every plugin is called and the locks taken
    // around the calls do not destroy it a second time.
    SetOnAll(&PluginCallbacks::OnPlayerDisconnect);
    bool gone = false;
    CFakeEntity player(&gone);
    // These two flags put the entity in the state it has in the middle of DeleteEntity, just
    // before its destructor runs.
    player.m_bPendingDelete = true;
    player.m_bDeleted = true;

    m_manager.OnPlayerDisconnect(&player, 5, 1);

    EXPECT_EQ(g_script.calls, (Calls{0, 1, 2}));
    // The count rises and returns to zero on a pending entity, which would normally destroy it;
    // m_bDeleted prevents that. A second destruction would also run delete on this stack object.
    EXPECT_FALSE(gone);
    EXPECT_EQ(player.m_nLockCounter, 0);
}

TEST_F(PluginDispatchTest, ADisconnectWhoseLivePlayerIsDeletedStillReachesEveryPlugin)
{
    SetOnAll(&PluginCallbacks::OnPlayerDisconnect);
    bool gone = false;
    auto* player = new CFakeEntity(&gone);
    // The same deletion that stops a spawn after plugin 0 does not stop a disconnect: all three
    // plugins are told, and the player is destroyed by the time the dispatch returns.
    g_script.action = [&](int plugin) {
        if (plugin == 0)
            DeleteEntity(player);
        return 1;
    };
    m_manager.OnPlayerDisconnect(player, 5, 1);
    EXPECT_EQ(g_script.calls, (Calls{0, 1, 2}));
    EXPECT_TRUE(gone);
}

TEST_F(PluginDispatchTest, AnEventAboutAnEntityAlreadyBeingDeletedReachesEveryPlugin)
{
    // A player taken out of its vehicle while it is being destroyed: it is
    // pending from the start, which must not cut the event off after the
    // first plugin. Deleting the vehicle still ends it.
    SetOnAll(&PluginCallbacks::OnPlayerExitVehicle);
    bool playerGone = false, vehicleGone = false;
    CFakeEntity player(&playerGone);
    // Pending before the dispatch begins, so the flag alone cannot mean that a plugin deleted the
    // player during this event.
    player.m_bPendingDelete = true;
    player.m_bDeleted = true;
    auto* vehicle = new CFakeEntity(&vehicleGone);

    m_manager.OnPlayerExitVehicle(&player, 1, vehicle, 3);
    EXPECT_EQ(g_script.calls, (Calls{0, 1, 2}));

    g_script.calls.clear();
    // The second run has the same pending player, but plugin 1 deletes the vehicle. That is a
    // deletion made during the event, so the walk ends after {0, 1}.
    g_script.action = [&](int plugin) {
        if (plugin == 1)
            DeleteEntity(vehicle);
        return 1;
    };
    m_manager.OnPlayerExitVehicle(&player, 1, vehicle, 3);
    EXPECT_EQ(g_script.calls, (Calls{0, 1}));
    EXPECT_TRUE(vehicleGone);
    EXPECT_FALSE(playerGone);
    // Two dispatches, one of them cut short, leave no lock on the player.
    EXPECT_EQ(player.m_nLockCounter, 0);
}

TEST_F(PluginDispatchTest, EntityLessEventsAreNotStoppedByAnything)
{
    SetOnAll(&PluginCallbacks::OnEntityCreatedOrDeleted);
    // There is no entity to lock or watch here, just numbers and a flag, so nothing can end the
    // walk early.
    m_manager.OnEntityCreatedOrDeleted(1, 5, true);
    EXPECT_EQ(g_script.calls, (Calls{0, 1, 2}));
}

// Callbacks that check the exact arguments they were given.
std::vector<std::string> g_seen;

// Writes the arguments out in order, so that two swapped integers of the same type show up in the
// string.
void TAZU_CALL SeeDeath(int32_t playerId, int32_t killerId, int32_t reason, int32_t bodyPart)
{
    g_seen.push_back("death " + std::to_string(playerId) + " " + std::to_string(killerId) + " " +
                     std::to_string(reason) + " " + std::to_string(bodyPart));
}

// The dispatcher takes a bool while the callback gets a byte; the text shows that true arrives as
// 1 and false as 0.
void TAZU_CALL SeeCrouch(int32_t playerId, uint8_t isCrouching)
{
    g_seen.push_back("crouch " + std::to_string(playerId) + " " + std::to_string(isCrouching));
}

// Reads the second element of each array, which proves the arrays themselves arrived. The caller
// must pass at least two entries.
void TAZU_CALL SeeReport(size_t count, const char** names, const uint64_t* values)
{
    g_seen.push_back("report " + std::to_string(count) + " " + names[1] + " " + std::to_string(values[1]));
}

// Overwrites the name to show that the plugin works on the caller's own buffer. The size is passed
// along so that the write stays within it.
uint8_t TAZU_CALL RenameOnRequest(char* name, size_t size, const char* password, const char* address)
{
    g_seen.push_back(std::string("request ") + name + " " + std::to_string(size) + " " + password + " " + address);
    snprintf(name, size, "Renamed");
    return 1;
}

TEST_F(PluginDispatchTest, ArgumentsArePassedUnchanged)
{
    // SetUp does not touch this list, so the test clears it itself.
    g_seen.clear();
    PluginCallbacks* callbacks = m_manager.GetCallbacks(0);
    callbacks->OnPlayerDeath = SeeDeath;
    callbacks->OnPlayerCrouchChange = SeeCrouch;
    callbacks->OnPerformanceReport = SeeReport;
    callbacks->OnConnectionRequest = RenameOnRequest;
    bool gone = false;
    CFakeEntity player(&gone);
    const char* names[2] = {"a", "b"};
    // The second value is above 4294967295, the largest 32-bit number, so a narrowing anywhere on
    // the way would change it.
    const uint64_t values[2] = {1, 12345678901ull};
    char name[24] = "Joiner";

    // A death without a killer: the entity is null while the id of -1 still reaches the plugin.
    m_manager.OnPlayerDeath(&player, 4, nullptr, -1, 51, 9);
    m_manager.OnPlayerCrouchChange(&player, 4, true);
    m_manager.OnPlayerCrouchChange(&player, 4, false);
    m_manager.OnPerformanceReport(2, names, values);
    EXPECT_TRUE(m_manager.OnConnectionRequest(name, sizeof(name), "secret", "10.0.0.1"));

    EXPECT_EQ(g_seen, (std::vector<std::string>{"death 4 -1 51 9", "crouch 4 1", "crouch 4 0",
                                                "report 2 b 12345678901", "request Joiner 24 secret 10.0.0.1"}));
    EXPECT_STREQ(name, "Renamed");
}

TEST_F(PluginDispatchTest, CallbackPointersAreReadAtEachCall)
{
    // Plugin 0 withdraws plugin 2's callback in the middle of a dispatch and
    // puts its own in later: both changes count at once.
    SetOnAll(&PluginCallbacks::OnPlayerUpdate);
    // Plugin 0 clears the slot before the walk reaches plugin 2, so a dispatcher that had copied
    // the pointers up front would record {0, 1, 2}.
    g_script.action = [&](int plugin) {
        if (plugin == 0)
            m_manager.GetCallbacks(2)->OnPlayerUpdate = nullptr;
        return 1;
    };
    bool gone = false;
    CFakeEntity player(&gone);
    m_manager.OnPlayerUpdate(&player, 1, 0);
    EXPECT_EQ(g_script.calls, (Calls{0, 1}));

    g_script.calls.clear();
    // Removed first, otherwise plugin 0 would withdraw the restored callback again during the
    // second dispatch.
    g_script.action = nullptr;
    // The slot is null at this point; it is passed for its type alone.
    m_manager.GetCallbacks(2)->OnPlayerUpdate = FakeLike<2>(m_manager.GetCallbacks(2)->OnPlayerUpdate);
    m_manager.OnPlayerUpdate(&player, 1, 0);
    EXPECT_EQ(g_script.calls, (Calls{0, 1, 2}));
}

TEST_F(PluginDispatchTest, DispatchIsReentrant)
{
    // A plugin reacting to a spawn causes another event for the same player
    // (as a function call from inside a callback would); the inner dispatch
    // runs to completion and the outer one goes on.
    SetOnAll(&PluginCallbacks::OnPlayerSpawn);
    SetOnAll(&PluginCallbacks::OnPlayerStateChange);
    bool gone = false;
    CFakeEntity player(&gone);
    bool nested = false;
    g_script.action = [&](int plugin) {
        // The inner event calls plugin 1 with this same action. Without the flag it would raise
        // the event again and recurse without end.
        if (plugin == 1 && !nested) {
            nested = true;
            m_manager.OnPlayerStateChange(&player, 1, 1, 2);
            // The inner dispatch has released its own lock, and the one left belongs to the outer
            // dispatch, which is still inside this callback.
            EXPECT_EQ(player.m_nLockCounter, 1);
        }
        return 1;
    };
    m_manager.OnPlayerSpawn(&player, 1);
    // Outer 0 and 1, then the inner 0, 1 and 2 raised from within plugin 1, then the outer 2.
    EXPECT_EQ(g_script.calls, (Calls{0, 1, 0, 1, 2, 2}));
    EXPECT_EQ(player.m_nLockCounter, 0);
}

}  // namespace
