// Plugins through a whole server life, in-process with the server fixture:
// initialise (and a refusal of it), frames, calls back into the server, a
// plugin stopping the server, shutdown. (The real program's exit paths with
// these plugins are covered by the binary tests.)
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/stop_flag.h"
#include "plugins/plugin_manager.h"
#include "plugins/scriptable_api.h"
#include "support/server_fixture.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes of a shared library unchanged on their way into the server options.
// A file that can't be opened gives an empty string and no error, so a wrong plugin name shows up
// later, when the server tries to load the empty copy.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Server options whose plugins line lists `names`, each a copy of a test
// plugin: {"first", "scriptable"} installs scriptable.so as plugins/first.so.
ServerOptions WithPlugins(const std::vector<std::pair<std::string, std::string>>& names)
{
    // The order of the pairs is the load order, and so decides the plugin ids the tests expect:
    // {"a", "scriptable"}, {"b", "scriptable"} gives the line "plugins a b", with a as plugin 0
    // and b as plugin 1.
    ServerOptions options;
    std::string line = "plugins";
    for (const auto& [as, plugin] : names) {
        options.files.emplace_back("plugins/" + as + ".so", ReadFile(fs::path(TAZU_TEST_PLUGIN_DIR) / (plugin + ".so")));
        line += " " + as;
    }
    options.configLines.push_back(line);
    return options;
}

// Finds a loaded plugin by its listed name and returns the structure it exports. The size check
// guards the cast: a plugin that exports something of another size gives null. The const is cast
// away because the tests write their hook into the structure.
ScriptableApi* Scriptable(const char* name)
{
    PluginFuncs* funcs = PluginManager().GetFunctions();
    size_t size = 0;
    auto* api = static_cast<ScriptableApi*>(const_cast<void*>(funcs->GetPluginExports(funcs->FindPlugin(name), &size)));
    return size == sizeof(ScriptableApi) ? api : nullptr;
}

std::vector<std::string> EventTexts(const ScriptableApi* api)
{
    std::vector<std::string> texts;
    for (int i = 0; i < api->eventCount; ++i)
        texts.push_back(api->events[i].text);
    return texts;
}

// A hook that runs a test's lambda.
using HookFn = std::function<void(ScriptableApi*, const ScriptableEvent*)>;
// The context is the HookFn pointer that SetHook stored. The text buffer and its size are dropped,
// so a lambda can watch events but not change their text.
void RunHook(void* context, ScriptableApi* api, const ScriptableEvent* event, char*, size_t)
{
    (*static_cast<HookFn*>(context))(api, event);
}
// Keeps a pointer to the hook, not a copy: the HookFn must outlive its last call, or the hook must
// be set to null first.
void SetHook(ScriptableApi* api, HookFn* hook)
{
    api->hookContext = hook;
    api->hook = RunHook;
}

// The refusing plugin stands between two scriptable ones, so the test sees both sides: the one
// before it has heard the event, the one after it has not.
TEST(PluginLifecycleTest, InitialiseEndsAtTheFirstRefusal)
{
    ServerFixture server(
        WithPlugins({{"first", "scriptable"}, {"refuse_initialise", "refuse_initialise"}, {"third", "scriptable"}}));
    ASSERT_TRUE(server.Constructed());
    EXPECT_FALSE(server.PluginsInitialised());
    EXPECT_TRUE(server.Output().Contains("refuse_initialise: refusing"));
    // The owner learns which plugin stopped the start-up, in the log too.
    const std::string named = "Plugin error >> 'refuse_initialise' refused to initialise (OnServerInitialise returned 0).";
    const std::vector<std::string> logged = server.Output().LogLines();
    EXPECT_EQ(1, std::count(logged.begin(), logged.end(), named)) << named;

    ScriptableApi* first = Scriptable("first");
    ScriptableApi* third = Scriptable("third");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(EventTexts(first), std::vector<std::string>{"OnServerInitialise"});
    EXPECT_TRUE(EventTexts(third).empty());
}

TEST(PluginLifecycleTest, EveryPluginSeesInitialiseFramesAndShutdownInLoadOrder)
{
    std::vector<std::string> order;
    // Both plugins share this one hook, so their entries land in a single list and show the order
    // across plugins as well as within each.
    HookFn record = [&](ScriptableApi* api, const ScriptableEvent* event) {
        order.push_back(std::to_string(api->pluginId) + " " + event->text);
    };
    ScriptableApi* a = nullptr;
    ScriptableApi* b = nullptr;
    {
        ServerOptions options = WithPlugins({{"a", "scriptable"}, {"b", "scriptable"}});
        options.raiseInitialise = false;  // the test raises it, with its hooks in place
        ServerFixture server(options);
        ASSERT_TRUE(server.Constructed());
        a = Scriptable("a");
        b = Scriptable("b");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        SetHook(a, &record);
        SetHook(b, &record);

        ASSERT_TRUE(PluginManager().OnServerInitialise());
        server.Tick(5);
        server.Tick(5);
        EXPECT_EQ(a->frameCount, 2);
        EXPECT_EQ(b->frameCount, 2);
        // Two ticks can follow each other closely, so zero is accepted and only a negative time
        // fails.
        EXPECT_GE(a->lastElapsedSeconds, 0.0f);
        PluginManager().OnServerShutdown();
        // The fixture is destroyed at the end of this block. With the hooks cleared, nothing
        // raised from here on can add to the order checked below.
        a->hook = b->hook = nullptr;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"0 OnServerInitialise", "1 OnServerInitialise", "0 OnServerFrame",
                                               "1 OnServerFrame", "0 OnServerFrame", "1 OnServerFrame",
                                               "0 OnServerShutdown", "1 OnServerShutdown"}));
}

TEST(PluginLifecycleTest, APluginCallsTheServerFromInsideItsCallbacks)
{
    // Plugin a broadcasts from its initialise callback; both plugins hear it,
    // and a's log line goes through the server's output.
    HookFn broadcast = [](ScriptableApi* api, const ScriptableEvent* event) {
        // Slot 0 is the initialise callback. Plugin a also hears its own broadcast, so without
        // this condition the hook could broadcast again from inside that broadcast.
        if (event->slot == 0) {
            EXPECT_EQ(api->funcs->BroadcastToPlugins(7, "hello from %d", api->pluginId), Ok);
            EXPECT_EQ(api->funcs->LogMessage("plugin %d initialised", api->pluginId), Ok);
        }
    };
    ServerOptions options = WithPlugins({{"a", "scriptable"}, {"b", "scriptable"}});
    options.raiseInitialise = false;
    ServerFixture server(options);
    ASSERT_TRUE(server.Constructed());
    ScriptableApi* a = Scriptable("a");
    ScriptableApi* b = Scriptable("b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    SetHook(a, &broadcast);

    ASSERT_TRUE(PluginManager().OnServerInitialise());
    a->hook = nullptr;

    // The broadcast is delivered while a is still inside its initialise callback. Plugin b, next
    // in load order, therefore hears it before its own OnServerInitialise, and the two lists
    // differ in order.
    EXPECT_EQ(EventTexts(a), (std::vector<std::string>{"OnServerInitialise", "OnPluginBroadcast 7 hello from 0"}));
    EXPECT_EQ(EventTexts(b), (std::vector<std::string>{"OnPluginBroadcast 7 hello from 0", "OnServerInitialise"}));
    EXPECT_TRUE(server.Output().Contains("plugin 0 initialised"));
    PluginManager().OnServerShutdown();
}

TEST(PluginLifecycleTest, StopServerFromAFrameEndsTheLoopAfterThatPass)
{
    HookFn stop = [](ScriptableApi* api, const ScriptableEvent* event) {
        if (event->slot == 2) {
            EXPECT_EQ(api->funcs->StopServer(), Ok);
        }
    };
    ServerFixture server(WithPlugins({{"stopper", "scriptable"}}));
    ASSERT_TRUE(server.Started());
    ScriptableApi* api = Scriptable("stopper");
    ASSERT_NE(api, nullptr);
    // The flag must be clear before the tick, otherwise the check at the end would prove nothing
    // about the plugin's call.
    EXPECT_FALSE(IsStopRequested());
    SetHook(api, &stop);
    server.Tick();
    api->hook = nullptr;
    EXPECT_TRUE(IsStopRequested());
}

}  // namespace
