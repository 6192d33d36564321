#pragma once
// The one output routine for operator messages: every line goes to the
// console and, while it is open, to server_log.txt. Lines are flushed one by
// one so that an owner sees them live under systemd, in a pipe or after a
// crash.
#include <cstdarg>
#include <functional>
#include <string>

constexpr int OUTPUT_BUFFER_SIZE = 512;  // a line holds at most 511 characters

// Opens (appending) the log file; false when it cannot be opened.
bool OpenLogFile(const char* path);
void CloseLogFile();
bool IsLogFileOpen();
// Opens the log file's path again (after it was moved away by log
// rotation) and goes on there; false, and the lines keep going to the file
// that was open, when it cannot be opened. Nothing is open: the last path
// given to OpenLogFile is opened.
bool ReopenLogFile();
// Each log-file line starts with the local time in ISO 8601
// ("2026-05-01T18:04:09+02:00 "); the console's lines do not.
void SetLogTimestamps(bool on);

// printf-style; the result is cut at 511 characters. One call is one line:
// control characters other than tab are written as escapes (\n, \x1b), except
// line feeds that open the format itself and a trailing run of them.
void Output(const char* format, ...) __attribute__((format(printf, 1, 2)));
void OutputV(const char* format, va_list args);
// Finished text, never read as a format; escaped the same way (a leading line
// feed too).
void OutputText(const char* text);
// Console only, bypassing the log: the started lines and the shutdown line,
// printed exactly as formatted (no line end is added).
void ConsoleOnly(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Standard output only, bypassing the log (the plugin loader's error lines).
void StdoutOnly(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Tests observe every line here: (text, toLog) where toLog says whether the
// line also went to the log routine (false for console-only lines).
using OutputObserver = std::function<void(const std::string& line, bool toLog)>;
void SetOutputObserver(OutputObserver observer);
