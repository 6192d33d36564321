// The conventions every slot that names an entity follows, one table per
// family: an id that names nothing gives NotFound, a null buffer gives
// NullPointer, and an entity being deleted is still found (getters answer
// Ok, setters change nothing and answer Ok). A family's new slot joins its
// table.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/server_fixture.h"
#include "support/server_messages.h"

#include "funcs_support.h"

namespace {

using namespace funcs_test;

// One slot called for an id, with a usable buffer where it takes one.
struct SlotCall {
    const char* name;
    std::function<void(PluginFuncs*, int32_t id)> call;
    // The same with a null buffer; empty for a slot without one.
    std::function<void(PluginFuncs*, int32_t id)> callWithNullBuffer;
};

// Every id-taking player slot of the identity family.
std::vector<SlotCall> PlayerIdentitySlots()
{
    static char buffer[64];
    return {
        {"IsPlayerAdmin", [](PluginFuncs* f, int32_t id) { f->IsPlayerAdmin(id); }, {}},
        {"SetPlayerAdmin", [](PluginFuncs* f, int32_t id) { f->SetPlayerAdmin(id, 1); }, {}},
        {"GetPlayerIP", [](PluginFuncs* f, int32_t id) { f->GetPlayerIP(id, buffer, sizeof buffer); },
         [](PluginFuncs* f, int32_t id) { f->GetPlayerIP(id, nullptr, 8); }},
        {"GetPlayerUniqueId", [](PluginFuncs* f, int32_t id) { f->GetPlayerUniqueId(id, buffer, sizeof buffer); },
         [](PluginFuncs* f, int32_t id) { f->GetPlayerUniqueId(id, nullptr, 8); }},
        {"GetPlayerUniqueId2", [](PluginFuncs* f, int32_t id) { f->GetPlayerUniqueId2(id, buffer, sizeof buffer); },
         [](PluginFuncs* f, int32_t id) { f->GetPlayerUniqueId2(id, nullptr, 8); }},
        {"GetPlayerKey", [](PluginFuncs* f, int32_t id) { f->GetPlayerKey(id); }, {}},
        {"GetPlayerName", [](PluginFuncs* f, int32_t id) { f->GetPlayerName(id, buffer, sizeof buffer); },
         [](PluginFuncs* f, int32_t id) { f->GetPlayerName(id, nullptr, 8); }},
        {"SetPlayerName", [](PluginFuncs* f, int32_t id) { f->SetPlayerName(id, "Renamed"); },
         [](PluginFuncs* f, int32_t id) { f->SetPlayerName(id, nullptr); }},
        {"GetPlayerLastPing", [](PluginFuncs* f, int32_t id) { f->GetPlayerLastPing(id); }, {}},
    };
}

TEST(FuncsConventions, PlayerIdentitySlots)
{
    ServerFixture fixture(WithScriptables({"scriptable"}));
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    TestClient* client = JoinPlayer(fixture, "Subject");
    ASSERT_NE(client, nullptr);
    const int id = client->Index();
    const std::vector<SlotCall> slots = PlayerIdentitySlots();

    for (const SlotCall& slot : slots) {
        for (int32_t nobody : {-1, 99, 100, 5000}) {
            slot.call(f, nobody);
            EXPECT_EQ(f->GetLastFunctionError(), NotFound) << slot.name << " " << nobody;
        }
        if (slot.callWithNullBuffer) {
            slot.callWithNullBuffer(f, id);
            EXPECT_EQ(f->GetLastFunctionError(), NullPointer) << slot.name;
        }
    }

    // Inside the player's own disconnect callback it is being deleted.
    std::vector<std::string> answers;
    HookFn duringRemoval = [&](ScriptableApi* api, const ScriptableEvent* event) {
        if (event->slot != 7)
            return;
        for (const SlotCall& slot : slots) {
            slot.call(api->funcs, id);
            answers.push_back(std::string(slot.name) + " " + std::to_string(api->funcs->GetLastFunctionError()));
        }
    };
    SetHook(Scriptable("scriptable"), &duringRemoval);
    ASSERT_EQ(f->KickPlayer(id), Ok);
    SetHook(Scriptable("scriptable"), nullptr);
    ASSERT_EQ(answers.size(), slots.size());
    for (size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(answers[i], std::string(slots[i].name) + " " + std::to_string(Ok));
    // Nothing a setter was asked for happened.
    EXPECT_EQ(Events(Scriptable("scriptable"), 16), std::vector<std::string>{});
}

}  // namespace
