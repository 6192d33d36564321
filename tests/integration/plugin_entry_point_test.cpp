// While TazuPluginInit runs the server is not built: only the version,
// registry, broadcast, clock, log and last-error slots work. One table over
// every slot, read from the header itself: each other slot refuses with
// RequestFailed and returns the failure value its comment states, or
// RequestFailed itself when it returns its code.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
// GCC 12 warns falsely inside libstdc++'s regex automaton when built with
// the sanitizers (maybe-uninitialized in std::function's move).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <string>

#include "core/server.h"
#include "plugins/entry_probe_api.h"
#include "plugins/plugin_manager.h"
#include "support/files.h"
#include "support/server_fixture.h"

namespace {

struct SlotPromise {
    std::string name;
    std::string result;        // the C result type
    std::string failureValue;  // as the comment states it; empty when none
};

// Slot number -> promise, from the TAZU_FUNCS list of tazu_plugin.h.
std::map<int, SlotPromise> ReadSlotPromises()
{
    const std::string header = ReadFile(std::string(TAZU_SOURCE_DIR) + "/server/plugin-interface/tazu_plugin.h");
    const std::string list = header.substr(header.find("#define TAZU_FUNCS(X)"));
    std::map<int, SlotPromise> promises;
    const std::regex entry(R"(/\*((?:[^*]|\*(?!/))*)\*/\s*\\\s*X\((\d+),\s*([^,]+),\s*(\w+),)");
    const std::regex failure(R"(Failure\s+value:\s*([-\w.]+?)\.?(?:\s|$))");
    for (std::sregex_iterator it(list.begin(), list.end(), entry), end; it != end; ++it) {
        SlotPromise promise{(*it)[4], (*it)[3], ""};
        std::string comment = (*it)[1];
        for (char& c : comment)
            if (c == '\\' || c == '\n')
                c = ' ';
        std::smatch value;
        if (std::regex_search(comment, value, failure))
            promise.failureValue = value[1];
        promises[std::stoi((*it)[2])] = promise;
    }
    return promises;
}

TEST(PluginEntryPoint, OnlyTheUsableSlotsWorkAndEveryOtherOneRefuses)
{
    const std::map<int, SlotPromise> promises = ReadSlotPromises();
    ASSERT_EQ(size_t(TAZU_PLUGIN_FUNC_COUNT), promises.size());

    ServerOptions options;
    options.files.emplace_back("plugins/entry_probe.so", ReadFile(std::string(TAZU_TEST_PLUGIN_DIR) + "/entry_probe.so"));
    options.configLines.push_back("plugins entry_probe");
    ServerFixture server(options);
    ASSERT_TRUE(server.Started());
    size_t size = 0;
    PluginFuncs* funcs = PluginManager().GetFunctions();
    const auto* probe = static_cast<const EntryProbe*>(funcs->GetPluginExports(funcs->FindPlugin("entry_probe"), &size));
    ASSERT_NE(nullptr, probe);
    ASSERT_EQ(sizeof(EntryProbe), size);

    for (const auto& [slot, promise] : promises) {
        const EntryProbeCall& call = probe->slots[slot];
        SCOPED_TRACE(std::to_string(slot) + " " + promise.name);
        if (!call.called)
            continue;  // not implemented yet
        const bool usable = slot == 1 || (slot >= 3 && slot <= 11);
        if (usable) {
            EXPECT_NE(RequestFailed, call.error);
            continue;
        }
        EXPECT_EQ(RequestFailed, call.error);
        const std::string& type = promise.result;
        if (type == "void")
            continue;
        if (type == "float" || type == "double") {
            EXPECT_EQ(promise.failureValue.empty() ? 0.0 : std::stod(promise.failureValue), call.real);
        } else if (type.find('*') != std::string::npos) {
            EXPECT_EQ(0, call.integer) << "a null pointer";
        } else if (!promise.failureValue.empty()) {
            EXPECT_EQ(promise.failureValue == "null" ? 0 : std::stoll(promise.failureValue), call.integer);
        } else if (type == "int32_t") {
            EXPECT_EQ(RequestFailed, call.integer) << "an action returns its code";
        } else {
            EXPECT_EQ(0, call.integer);
        }
    }

    // Real arguments change nothing either.
    EXPECT_EQ(RequestFailed, probe->setServerNameResult);
    EXPECT_EQ(RequestFailed, probe->sendClientMessageResult);
    EXPECT_STREQ("Tazu Server", server.Server().GetConfig().szServerName);
    // From the initialise callback on, the same slots work.
    EXPECT_EQ(Ok, funcs->SetServerName("Renamed"));
    EXPECT_STREQ("Renamed", server.Server().GetConfig().szServerName);
}

}  // namespace
