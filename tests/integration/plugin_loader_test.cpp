// The plugin loader with real libraries: the plugins line, the path and
// name rules, every refusal with its line, the registry limit, and what a
// plugin sees of itself inside its entry point. Each test runs in a
// temporary working directory of its own with copies of the test plugins
// (a copy is a fresh library with fresh static state).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plugins/plugin_manager.h"
#include "plugins/scriptable_api.h"
#include "support/output_capture.h"

namespace fs = std::filesystem;

namespace {

class PluginLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tazu-loader-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        fs::create_directories(m_dir / "plugins");
        m_previous = fs::current_path();
        fs::current_path(m_dir);
        PluginManager().Reset();
    }
    void TearDown() override
    {
        PluginManager().Reset();
        fs::current_path(m_previous);
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // plugins/AS.so, a copy of the test plugin NAME.
    void Install(const std::string& name, const std::string& as)
    {
        fs::copy_file(fs::path(TAZU_TEST_PLUGIN_DIR) / (name + ".so"), m_dir / "plugins" / (as + ".so"),
                      fs::copy_options::overwrite_existing);
    }

    static ScriptableApi* Scriptable(int id)
    {
        size_t size = 0;
        auto* api = static_cast<ScriptableApi*>(
            const_cast<void*>(PluginManager().GetFunctions()->GetPluginExports(id, &size)));
        return size == sizeof(ScriptableApi) ? api : nullptr;
    }

    fs::path m_dir;
    fs::path m_previous;
    OutputCapture m_output;
};

TEST_F(PluginLoaderTest, NamesAreSeparatedBySpacesAndTabsAndLoadedInOrder)
{
    for (const char* name : {"a", "b", "c"})
        Install("silent", name);

    PluginManager().LoadPluginList("a  b\tc");

    ASSERT_EQ(PluginManager().GetCount(), 3);
    const char* expected[] = {"a", "b", "c"};
    for (int id = 0; id < 3; ++id) {
        const PluginInfo* info = PluginManager().GetInfo(id);
        EXPECT_STREQ(info->name, expected[id]);
        EXPECT_EQ(info->pluginId, static_cast<uint32_t>(id));
        EXPECT_EQ(info->structSize, 48u);
        EXPECT_EQ(PluginManager().GetCallbacks(id)->structSize, sizeof(PluginCallbacks));
    }
    EXPECT_EQ(m_output.LogLines(),
              (std::vector<std::string>{"Loaded plugin: a\n", "Loaded plugin: b\n", "Loaded plugin: c\n"}));
}

TEST_F(PluginLoaderTest, EmptyRunsAreSkippedAndARepeatedNameLoadsTwice)
{
    Install("scriptable", "twice");

    PluginManager().LoadPluginList("\t twice \t\ttwice  ");

    ASSERT_EQ(PluginManager().GetCount(), 2);
    EXPECT_STREQ(PluginManager().GetInfo(1)->name, "twice");
    EXPECT_EQ(m_output.Count("Loaded plugin: twice\n"), 2);
}

TEST_F(PluginLoaderTest, ALongNameIsCutTo31CharactersForThePathAndTheName)
{
    const std::string listed(40, 'L');
    const std::string cut(31, 'L');
    Install("silent", cut);

    PluginManager().LoadPluginList(listed.c_str());

    ASSERT_EQ(PluginManager().GetCount(), 1);
    EXPECT_EQ(std::string(PluginManager().GetInfo(0)->name), cut);
    EXPECT_TRUE(m_output.Contains("Loaded plugin: " + cut + "\n"));
}

TEST_F(PluginLoaderTest, EveryRefusalHasItsLineOnStandardOutputAndFreesTheId)
{
    Install("version_2_1", "newer");
    Install("refuse_load", "refuser");
    Install("no_entry", "noentry");
    Install("silent", "good");
    {
        std::ofstream junk(m_dir / "plugins" / "junk.so");
        junk << "not a library";
    }

    PluginManager().LoadPluginList("newer refuser noentry missing junk good");

    // Standard output only: not in the log.
    const std::vector<std::string> stdoutOnly = {
        "Plugin error >> 'plugins/newer.so' plugin is for incompatible API version 2.1 (current is 2.0).\n",
        "Plugin error >> TazuPluginInit in 'plugins/refuser.so' returned 0.\n",
        "Plugin error >> GetProcAddress() 'plugins/noentry.so' failed: Code 0\n",
    };
    std::vector<std::string> logged = m_output.LogLines();
    for (const std::string& line : stdoutOnly) {
        EXPECT_TRUE(m_output.Contains(line)) << line;
        EXPECT_EQ(std::count(logged.begin(), logged.end(), line), 0) << line;
    }
    // dlopen leaves ENOENT for a file that is not there.
    EXPECT_TRUE(m_output.Contains("Plugin error >> LoadLibrary() 'plugins/missing.so' failed: Code 2\n"));
    // A file that is there but no library for us: ENOEXEC.
    EXPECT_TRUE(m_output.Contains("Plugin error >> LoadLibrary() 'plugins/junk.so' failed: Code 8\n"));

    // The loader's own reason (its wording differs between C libraries) is
    // logged right before the failure line of the plugin it is about.
    for (const char* name : {"noentry", "missing", "junk"}) {
        const auto failed = std::find(logged.begin(), logged.end(), "Failed to load plugin: " + std::string(name) + "\n");
        ASSERT_NE(failed, logged.end()) << name;
        ASSERT_NE(failed, logged.begin()) << name;
        const std::string reason = *(failed - 1);
        EXPECT_EQ(0u, reason.find("Plugin error >> plugins/" + std::string(name) + ".so")) << reason;
        logged.erase(failed - 1);
    }
    EXPECT_EQ(logged, (std::vector<std::string>{"Failed to load plugin: newer\n", "Failed to load plugin: refuser\n",
                                                "Failed to load plugin: noentry\n", "Failed to load plugin: missing\n",
                                                "Failed to load plugin: junk\n", "Loaded plugin: good\n"}));

    // Each refused plugin gave its place back: the good one is plugin 0,
    // and what the 2.1 plugin had put into that place is gone.
    ASSERT_EQ(PluginManager().GetCount(), 1);
    EXPECT_STREQ(PluginManager().GetInfo(0)->name, "good");
    EXPECT_EQ(PluginManager().GetInfo(0)->pluginId, 0u);
    EXPECT_EQ(PluginManager().GetCallbacks(0)->OnServerShutdown, nullptr);
}

// "welcome.so" on the plugins line is the file plugins/welcome.so, not
// plugins/welcome.so.so, and the plugin is registered as "welcome".
TEST_F(PluginLoaderTest, ANameWrittenWithItsSoEndingLoadsTheSameFile)
{
    Install("silent", "welcome");

    PluginManager().LoadPluginList("welcome.so welcome .so");

    ASSERT_EQ(PluginManager().GetCount(), 2);
    EXPECT_STREQ(PluginManager().GetInfo(0)->name, "welcome");
    EXPECT_STREQ(PluginManager().GetInfo(1)->name, "welcome");
    EXPECT_TRUE(m_output.Contains("Loaded plugin: welcome.so\n"));
    EXPECT_TRUE(m_output.Contains("Plugin error >> LoadLibrary() 'plugins/.so.so' failed: Code 2\n"));
}

TEST_F(PluginLoaderTest, APluginFindsItselfInTheRegistryDuringItsEntryPoint)
{
    Install("silent", "first");
    Install("scriptable", "Second");

    PluginManager().LoadPluginList("first Second");

    ScriptableApi* api = Scriptable(1);
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->countAtInit, 2);
    EXPECT_EQ(api->idFoundAtInit, 1);
    EXPECT_EQ(PluginManager().GetFunctions()->FindPlugin("second"), 1);
}

TEST_F(PluginLoaderTest, APluginWithoutCallbacksIsRegisteredAndHearsNothing)
{
    Install("silent", "quiet");
    PluginManager().LoadPluginList("quiet");
    ASSERT_EQ(PluginManager().GetCount(), 1);
    EXPECT_TRUE(PluginManager().OnServerInitialise());
    PluginManager().OnServerFrame(0.005f);
    PluginManager().OnServerShutdown();
}

TEST_F(PluginLoaderTest, The51stPluginIsRefusedWithoutTouchingTheOthers)
{
    std::string line;
    for (int i = 0; i < 51; ++i) {
        std::string name = "p" + std::to_string(i);
        Install(i == 49 ? "scriptable" : "silent", name);
        line += name + " ";
    }

    PluginManager().LoadPluginList(line.c_str());

    EXPECT_EQ(PluginManager().GetCount(), 50);
    EXPECT_TRUE(m_output.Contains("Loaded plugin: p49\n"));
    EXPECT_TRUE(m_output.Contains("Failed to load plugin: p50\n"));
    EXPECT_TRUE(m_output.Contains("Plugin error >> 'plugins/p50.so' not loaded: no room for more than 50 plugins.\n"));
    EXPECT_STREQ(PluginManager().GetInfo(49)->name, "p49");
    ScriptableApi* last = Scriptable(49);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->pluginId, 49);
    EXPECT_NE(PluginManager().GetCallbacks(49)->OnPlayerConnect, nullptr);
    EXPECT_EQ(PluginManager().GetFunctions()->FindPlugin("p50"), -1);
}

}  // namespace
