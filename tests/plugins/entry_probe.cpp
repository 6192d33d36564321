// Calls every slot of the function table from inside TazuPluginInit, with
// zero or null arguments (only the few slots usable there see them; the
// others must refuse before they look), and records result and last error.
#include <type_traits>

#include "entry_probe_api.h"
#include "tazu_plugin.h"

namespace {

EntryProbe g_probe;
PluginFuncs* g_funcs;

template <typename R>
void Record(R value, EntryProbeCall& out)
{
    if constexpr (std::is_pointer_v<R>)
        out.integer = value != nullptr ? 1 : 0;
    else if constexpr (std::is_floating_point_v<R>)
        out.real = static_cast<double>(value);
    else
        out.integer = static_cast<int64_t>(value);
}

template <typename R, typename... A>
void Probe(R (*fn)(A...), EntryProbeCall& out)
{
    if (!fn)
        return;
    out.called = 1;
    if constexpr (std::is_void_v<R>)
        fn(A{}...);
    else
        Record(fn(A{}...), out);
    out.error = g_funcs->GetLastFunctionError();
}

template <typename R, typename... A>
void Probe(R (*fn)(A..., ...), EntryProbeCall& out)
{
    if (!fn)
        return;
    out.called = 1;
    Record(fn(A{}...), out);
    out.error = g_funcs->GetLastFunctionError();
}

}  // namespace

TAZU_EXPORT uint32_t TAZU_CALL TazuPluginInit(PluginFuncs* functions, PluginCallbacks*, PluginInfo* info)
{
    g_funcs = functions;
#define ENTRY_PROBE_SLOT_(slot, result, name, params) Probe(functions->name, g_probe.slots[slot]);
    TAZU_FUNCS(ENTRY_PROBE_SLOT_)
#undef ENTRY_PROBE_SLOT_
    g_probe.setServerNameResult = functions->SetServerName("Probe");
    g_probe.sendClientMessageResult = functions->SendClientMessage(-1, 0xFFFFFFFFu, "hi");
    functions->SetPluginExports(static_cast<int32_t>(info->pluginId), &g_probe, sizeof(g_probe));
    info->apiMajorVersion = TAZU_PLUGIN_API_MAJOR;
    info->apiMinorVersion = TAZU_PLUGIN_API_MINOR;
    return 1;
}
