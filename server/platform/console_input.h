#pragma once
// The operator's command lines: read from standard input (a terminal, a pipe
// or a socket) and from a named pipe, without ever waiting. Poll() is called
// once per main-loop pass; it reads only what is already there.
//
// A line is at most CONSOLE_LINE_MAX characters between line feeds (a
// carriage return before the line feed is dropped). A longer line, or one
// holding control characters other than tab, is refused as a whole: nothing
// of it is ever run, and what follows its line feed is a new line.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

constexpr size_t CONSOLE_LINE_MAX = 255;

struct ConsoleLine {
    enum class Kind { Command, TooLong, ControlCharacters };
    Kind kind = Kind::Command;
    std::string text;  // the line for Command; empty otherwise
};

// Splits a byte stream into console lines (one per source).
class CConsoleLineSplitter {
public:
    // Adds bytes; complete lines go to `out`.
    void Feed(const char* data, size_t length, std::vector<ConsoleLine>& out);
    // The stream ended: a last line without its line feed still counts.
    void Finish(std::vector<ConsoleLine>& out);

private:
    void EndLine(std::vector<ConsoleLine>& out);

    std::string m_szPending;
    bool m_bTooLong = false;
};

class CConsoleInput {
public:
    CConsoleInput() = default;
    ~CConsoleInput();
    CConsoleInput(const CConsoleInput&) = delete;
    CConsoleInput& operator=(const CConsoleInput&) = delete;

    // Reads standard input when it is a terminal, a pipe or a socket; false
    // (nothing attached) for anything else, such as /dev/null or a file.
    bool AttachStandardInput();
    // Reads the descriptor (which this object then owns and closes).
    void AttachDescriptor(int fd);
    // Reads a terminal (not owned): only while this process is in its
    // foreground, and only once a line is there.
    void AttachTerminal(int fd);
    // Creates the named pipe (mode 0600) unless it exists, and reads it. An
    // existing one must be a named pipe owned by this user that no one else
    // may write to; otherwise false, with the reason in `error`. The pipe
    // that this object created is removed again at destruction.
    bool OpenFifo(const char* path, std::string& error);

    // Reads whatever is waiting on every source, at most a few kilobytes
    // each, and hands out the lines in order of arrival per source.
    void Poll(std::vector<ConsoleLine>& out);
    bool HasSources() const { return !m_sources.empty(); }

private:
    struct Source {
        int fd = -1;
        bool owned = true;
        bool pollFirst = false;  // a terminal: poll, then read (no O_NONBLOCK on a shared tty)
        CConsoleLineSplitter splitter;
    };
    void Add(int fd, bool owned, bool pollFirst);

    std::vector<Source> m_sources;
    int m_nFifoWriteFd = -1;  // keeps the pipe open, so writers coming and going never end it
    std::string m_szCreatedFifo;
};
