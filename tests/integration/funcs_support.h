#pragma once
// Helpers shared by the plugin-function, chat and administration tests:
// several copies of the scriptable plugin, their hooks, and decoders of the
// chat lines and the weapon-data message.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plugins/plugin_manager.h"
#include "plugins/scriptable_api.h"
#include "support/files.h"
#include "support/server_fixture.h"
#include "support/server_messages.h"
#include "support/test_client.h"

namespace funcs_test {

// Server options whose plugins line lists copies of the scriptable plugin
// under these names, in this order.
inline ServerOptions WithScriptables(const std::vector<std::string>& names)
{
    ServerOptions options;
    std::string line = "plugins";
    const std::string library =
        ReadFile(std::filesystem::path(TAZU_TEST_PLUGIN_DIR) / "scriptable.so");
    for (const auto& name : names) {
        options.files.emplace_back("plugins/" + name + ".so", library);
        line += " " + name;
    }
    options.configLines.push_back(line);
    return options;
}

inline PluginFuncs* Funcs()
{
    return PluginManager().GetFunctions();
}

inline ScriptableApi* Scriptable(const char* name)
{
    size_t size = 0;
    auto* api = static_cast<ScriptableApi*>(const_cast<void*>(Funcs()->GetPluginExports(Funcs()->FindPlugin(name), &size)));
    return size == sizeof(ScriptableApi) ? api : nullptr;
}

// The recorded events of one callback slot.
inline std::vector<std::string> Events(const ScriptableApi* api, int slot)
{
    std::vector<std::string> texts;
    for (int i = 0; i < api->eventCount; ++i) {
        if (api->events[i].slot == slot)
            texts.push_back(api->events[i].text);
    }
    return texts;
}

// A hook that runs a test's lambda; the lambda must outlive the hook.
using HookFn = std::function<void(ScriptableApi*, const ScriptableEvent*)>;
inline void RunHook(void* context, ScriptableApi* api, const ScriptableEvent* event, char*, size_t)
{
    (*static_cast<HookFn*>(context))(api, event);
}
inline void SetHook(ScriptableApi* api, HookFn* hook)
{
    api->hookContext = hook;
    api->hook = hook ? RunHook : nullptr;
}

// A text message payload with a 16-bit length field (chat, private message,
// command, client text); lengthField < 0 sends the text's own length.
inline BitWriter Text16(const std::string& text, int lengthField = -1)
{
    BitWriter out;
    out.WriteU16(static_cast<uint16_t>(lengthField < 0 ? text.size() : size_t(lengthField)));
    out.WriteBytes(text.data(), text.size());
    return out;
}

// Everything the client receives until a message with markerId has arrived
// (and a few ticks more), the marker included. Tests send something that is
// answered with the marker after the thing whose answer they look for:
// whatever the server would have sent for the first has arrived by then.
inline std::vector<ReceivedMessage> ReceiveUntil(ServerFixture& fixture, TestClient& client, int markerId)
{
    std::vector<ReceivedMessage> received;
    bool seen = false;
    fixture.TickUntil([&] {
        for (auto& m : client.Drain()) {
            seen = seen || m.id == markerId;
            received.push_back(std::move(m));
        }
        return seen;
    });
    fixture.TickFor(10);
    for (auto& m : client.Drain())
        received.push_back(std::move(m));
    return received;
}

inline int CountId(const std::vector<ReceivedMessage>& messages, int id)
{
    int count = 0;
    for (const auto& m : messages)
        count += m.id == id ? 1 : 0;
    return count;
}

}  // namespace funcs_test
