#include "plugins/function_table.h"

#include <cstdio>
#include <cstring>

namespace {
// Unsynchronised on purpose: plugins may call functions from the main thread
// only.
int32_t g_nLastFunctionError = Ok;
}  // namespace

int32_t GetLastFunctionErrorCode()
{
    return g_nLastFunctionError;
}

void SetLastFunctionErrorCode(int32_t code)
{
    g_nLastFunctionError = code;
}

void FillFunctionTable(PluginFuncs& funcs)
{
    std::memset(&funcs, 0, sizeof(funcs));
    funcs.structSize = sizeof(PluginFuncs);
    FillServerSlots(funcs);
    FillSettingsSlots(funcs);
    FillPlayerIdentitySlots(funcs);
    FillPlayerPropertySlots(funcs);
    FillVehicleSlots(funcs);
    FillWorldSlots(funcs);
    FillPickupSlots(funcs);
    FillCheckpointSlots(funcs);
    FillObjectSlots(funcs);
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
