#include "platform/output.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {
// One lock for the log file and the line order: a line and its newline stay
// together even if a networking thread reports something.
std::mutex g_outputMutex;
FILE* g_pLogFile = nullptr;
OutputObserver g_observer;

void Emit(const char* text, bool toLog)
{
    OutputObserver observer;
    {
        std::lock_guard<std::mutex> lock(g_outputMutex);
        std::fputs(text, stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        if (toLog && g_pLogFile) {
            std::fputs(text, g_pLogFile);
            std::fputc('\n', g_pLogFile);
            std::fflush(g_pLogFile);
        }
        observer = g_observer;
    }
    // Outside the lock, so an observer may print again.
    if (observer)
        observer(text, toLog);
}

void FormatAndEmit(bool toLog, const char* format, va_list args)
{
    char buffer[OUTPUT_BUFFER_SIZE];
    if (!format)
        return;
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    Emit(buffer, toLog);
}
}  // namespace

bool OpenLogFile(const char* path)
{
    CloseLogFile();
    if (!path)
        return false;
    FILE* file = std::fopen(path, "a");
    std::lock_guard<std::mutex> lock(g_outputMutex);
    g_pLogFile = file;
    return g_pLogFile != nullptr;
}

void CloseLogFile()
{
    std::lock_guard<std::mutex> lock(g_outputMutex);
    if (g_pLogFile) {
        std::fclose(g_pLogFile);
        g_pLogFile = nullptr;
    }
}

bool IsLogFileOpen()
{
    std::lock_guard<std::mutex> lock(g_outputMutex);
    return g_pLogFile != nullptr;
}

void OutputV(const char* format, va_list args)
{
    FormatAndEmit(true, format, args);
}

void Output(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatAndEmit(true, format, args);
    va_end(args);
}

void OutputText(const char* text)
{
    if (!text)
        return;
    char buffer[OUTPUT_BUFFER_SIZE];
    std::strncpy(buffer, text, sizeof(buffer) - 1);
    buffer[sizeof(buffer) - 1] = '\0';
    Emit(buffer, true);
}

void ConsoleOnly(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatAndEmit(false, format, args);
    va_end(args);
}

void StdoutOnly(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatAndEmit(false, format, args);
    va_end(args);
}

void SetOutputObserver(OutputObserver observer)
{
    std::lock_guard<std::mutex> lock(g_outputMutex);
    g_observer = std::move(observer);
}
