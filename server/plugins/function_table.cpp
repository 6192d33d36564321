#include "plugins/function_table.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

namespace {
// Unsynchronised on purpose: plugins may call functions from the main thread
// only.
int32_t g_nLastFunctionError = Ok;
bool g_bEntryPointRunning = false;
}  // namespace

int32_t GetLastFunctionErrorCode()
{
    return g_nLastFunctionError;
}

void SetLastFunctionErrorCode(int32_t code)
{
    g_nLastFunctionError = code;
}

bool PluginEntryPointRunning()
{
    return g_bEntryPointRunning;
}

void SetPluginEntryPointRunning(bool running)
{
    g_bEntryPointRunning = running;
}

bool UsableDuringPluginEntryPoint(int slot)
{
    return slot == 1 || (slot >= 3 && slot <= 11);
}

namespace {

// The implementations as the families fill them; the table plugins get
// holds guards in front of them (below).
PluginFuncs g_implementations;

// int32 results of value getters and create functions: what the function
// returns on failure instead of a code (its "Failure value").
int32_t Int32FailureValue(int slot)
{
    static const int kMinusOne[] = {6, 61, 66, 71, 85, 168, 226, 242, 255};
    static const int kZero[] = {4,   11,  18,  31,  33,  35,  37,  47,  91,  95,  97,  98,  100, 102, 104, 114,
                                116, 118, 119, 126, 135, 140, 141, 144, 145, 146, 149, 150, 152, 153, 154, 161,
                                162, 164, 172, 173, 176, 177, 178, 181, 201, 207, 209, 213, 230, 232, 236, 240,
                                241, 247, 254, 258, 260, 262};
    for (int s : kMinusOne)
        if (s == slot)
            return -1;
    for (int s : kZero)
        if (s == slot)
            return 0;
    return RequestFailed;  // an action: its result is its code
}

template <typename R>
R RefusedDuringEntryPoint(int slot)
{
    SetLastFunctionErrorCode(RequestFailed);
    if constexpr (std::is_same_v<R, int32_t>)
        return Int32FailureValue(slot);
    else if constexpr (!std::is_void_v<R>)
        return R{};
}

// The guard of one slot: while a plugin's entry point runs the server is not
// built, so a slot outside the usable few refuses before its implementation
// sees any argument. Printf-style slots cannot forward their arguments; the
// two of them that are refused check PluginEntryPointRunning() themselves.
template <typename Fn>
struct SlotGuard;

template <typename R, typename... A>
struct SlotGuard<R (*)(A...)> {
    template <R (*PluginFuncs::*Slot)(A...), int N>
    static R TAZU_CALL Call(A... args)
    {
        if (g_bEntryPointRunning)
            return RefusedDuringEntryPoint<R>(N);
        return (g_implementations.*Slot)(args...);
    }
    template <R (*PluginFuncs::*Slot)(A...), int N>
    static void Install(PluginFuncs& funcs)
    {
        if (!UsableDuringPluginEntryPoint(N) && funcs.*Slot)
            funcs.*Slot = &Call<Slot, N>;
    }
};

template <typename R, typename... A>
struct SlotGuard<R (*)(A..., ...)> {
    template <R (*PluginFuncs::*Slot)(A..., ...), int N>
    static void Install(PluginFuncs&)
    {
    }
};

}  // namespace

void FillFunctionTable(PluginFuncs& funcs)
{
    std::memset(&g_implementations, 0, sizeof(g_implementations));
    g_implementations.structSize = sizeof(PluginFuncs);
    FillServerSlots(g_implementations);
    FillSettingsSlots(g_implementations);
    FillPlayerIdentitySlots(g_implementations);
    FillPlayerPropertySlots(g_implementations);
    FillVehicleSlots(g_implementations);
    FillWorldSlots(g_implementations);
    FillStreamingSlots(g_implementations);
    FillPickupSlots(g_implementations);
    FillCheckpointSlots(g_implementations);
    FillObjectSlots(g_implementations);
    funcs = g_implementations;
#define TAZU_GUARD_SLOT_(slot, result, name, params) \
    SlotGuard<decltype(PluginFuncs::name)>::Install<&PluginFuncs::name, slot>(funcs);
    TAZU_FUNCS(TAZU_GUARD_SLOT_)
#undef TAZU_GUARD_SLOT_
}

int32_t CopyTextOut(char* buffer, size_t size, const char* value)
{
    if (!buffer)
        return NullPointer;
    if (size == 0)
        return OutputTruncated;
    if (!value)
        value = "";
    size_t length = std::strlen(value);
    size_t copied = length < size ? length : size - 1;
    std::memcpy(buffer, value, copied);
    buffer[copied] = '\0';
    return length < size ? Ok : OutputTruncated;
}

int32_t CopyTextIn(char* field, size_t fieldSize, const char* value)
{
    if (!value)
        return NullPointer;
    int32_t code = CopyTextOut(field, fieldSize, value);
    return code == OutputTruncated ? InputTooLong : code;
}

int32_t CFormattedText::Format(const char* format, va_list args)
{
    m_szText[0] = '\0';
    m_uLength = 0;
    if (!format)
        return NullPointer;
    int written = std::vsnprintf(m_szText, sizeof(m_szText), format, args);
    if (written < 0) {
        m_szText[0] = '\0';
        return OutOfRange;
    }
    if (static_cast<size_t>(written) >= sizeof(m_szText)) {
        m_uLength = sizeof(m_szText) - 1;
        return InputTooLong;
    }
    m_uLength = static_cast<size_t>(written);
    return Ok;
}
