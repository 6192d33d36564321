#include "platform/output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <time.h>

namespace {
// One lock for the log file and the line order: a line and its newline stay
// together even if a networking thread reports something.
std::mutex g_outputMutex;
FILE* g_pLogFile = nullptr;
std::string g_szLogPath;
bool g_bLogTimestamps = false;
OutputObserver g_observer;

// "2026-05-01T18:04:09+02:00 ": the local time, ISO 8601, and a space.
void WriteTimestamp(FILE* file)
{
    const time_t now = time(nullptr);
    struct tm local {};
    if (!localtime_r(&now, &local))
        return;
    char text[40];
    if (strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local) == 0)
        return;
    const long offset = local.tm_gmtoff;
    const long magnitude = offset < 0 ? -offset : offset;
    std::fprintf(file, "%s%c%02ld:%02ld ", text, offset < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
}

void Emit(const char* text, bool toLog, bool addLineEnd = true)
{
    OutputObserver observer;
    {
        std::lock_guard<std::mutex> lock(g_outputMutex);
        std::fputs(text, stdout);
        if (addLineEnd)
            std::fputc('\n', stdout);
        std::fflush(stdout);
        if (toLog && g_pLogFile) {
            if (g_bLogTimestamps)
                WriteTimestamp(g_pLogFile);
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

size_t LeadingLineFeeds(const char* text)
{
    size_t count = 0;
    while (text[count] == '\n')
        ++count;
    return count;
}

// One call writes one line: text from a client or a plugin must not be able
// to start a line of its own in the log. Control characters other than tab
// become visible escapes (\n, \r, \x1b). Line feeds stay only where they are
// the caller's own layout: the first `keepLeading` ones and a trailing run,
// which can only add blank lines. The result is cut at 511 characters without
// splitting an escape.
void MakeOneLine(const char* text, size_t keepLeading, char (&out)[OUTPUT_BUFFER_SIZE])
{
    const size_t length = std::strlen(text);
    size_t trailing = length;
    while (trailing > 0 && text[trailing - 1] == '\n')
        --trailing;
    keepLeading = std::min(keepLeading, std::min(LeadingLineFeeds(text), trailing));
    size_t used = 0;
    auto put = [&](const char* piece, size_t n) {
        if (used + n > sizeof(out) - 1)
            return false;
        std::memcpy(out + used, piece, n);
        used += n;
        return true;
    };
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool layout = i < keepLeading || i >= trailing;
        bool fits = true;
        if ((c >= 0x20 && c != 0x7f) || c == '\t' || layout) {
            fits = put(&text[i], 1);
        } else if (c == '\n') {
            fits = put("\\n", 2);
        } else if (c == '\r') {
            fits = put("\\r", 2);
        } else {
            char escape[5];
            std::snprintf(escape, sizeof(escape), "\\x%02x", c);
            fits = put(escape, 4);
        }
        if (!fits)
            break;
    }
    out[used] = '\0';
}

void FormatAndEmit(bool toLog, const char* format, va_list args)
{
    char buffer[OUTPUT_BUFFER_SIZE];
    if (!format)
        return;
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    char line[OUTPUT_BUFFER_SIZE];
    MakeOneLine(buffer, LeadingLineFeeds(format), line);
    Emit(line, toLog);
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
    g_szLogPath = path;
    return g_pLogFile != nullptr;
}

bool ReopenLogFile()
{
    std::string path;
    {
        std::lock_guard<std::mutex> lock(g_outputMutex);
        path = g_szLogPath;
    }
    if (path.empty())
        return false;
    // The new file is open before the old one is let go: if it cannot be
    // opened, the lines keep going where they went.
    FILE* file = std::fopen(path.c_str(), "a");
    if (!file)
        return false;
    std::lock_guard<std::mutex> lock(g_outputMutex);
    if (g_pLogFile)
        std::fclose(g_pLogFile);
    g_pLogFile = file;
    return true;
}

void SetLogTimestamps(bool on)
{
    std::lock_guard<std::mutex> lock(g_outputMutex);
    g_bLogTimestamps = on;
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
    char line[OUTPUT_BUFFER_SIZE];
    MakeOneLine(buffer, 0, line);
    Emit(line, true);
}

void ConsoleOnly(const char* format, ...)
{
    // The server's own fixed lines, numbers only: printed exactly as the
    // format lays them out, with no line end added.
    char buffer[OUTPUT_BUFFER_SIZE];
    if (!format)
        return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    Emit(buffer, false, false);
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
