#include "platform/console_input.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t READ_CHUNK = 4096;

bool IsRefusedControl(unsigned char c)
{
    return (c < 0x20 && c != '\t') || c == 0x7f;
}

bool SetNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

void CConsoleLineSplitter::Feed(const char* data, size_t length, std::vector<ConsoleLine>& out)
{
    for (size_t i = 0; i < length; ++i) {
        const char c = data[i];
        if (c == '\n') {
            EndLine(out);
            continue;
        }
        if (m_bTooLong)
            continue;
        // One character of room for a carriage return before the line feed.
        if (m_szPending.size() >= CONSOLE_LINE_MAX + 1) {
            m_bTooLong = true;
            m_szPending.clear();
            continue;
        }
        m_szPending.push_back(c);
    }
}

void CConsoleLineSplitter::Finish(std::vector<ConsoleLine>& out)
{
    if (m_bTooLong || !m_szPending.empty())
        EndLine(out);
}

void CConsoleLineSplitter::EndLine(std::vector<ConsoleLine>& out)
{
    ConsoleLine line;
    if (!m_szPending.empty() && m_szPending.back() == '\r')
        m_szPending.pop_back();
    if (m_bTooLong || m_szPending.size() > CONSOLE_LINE_MAX) {
        line.kind = ConsoleLine::Kind::TooLong;
    } else {
        bool control = false;
        for (char c : m_szPending)
            control = control || IsRefusedControl(static_cast<unsigned char>(c));
        if (control)
            line.kind = ConsoleLine::Kind::ControlCharacters;
        else
            line.text = m_szPending;
    }
    m_szPending.clear();
    m_bTooLong = false;
    out.push_back(std::move(line));
}

CConsoleInput::~CConsoleInput()
{
    for (Source& source : m_sources) {
        if (source.owned && source.fd >= 0)
            close(source.fd);
    }
    if (m_nFifoWriteFd >= 0)
        close(m_nFifoWriteFd);
    if (!m_szCreatedFifo.empty())
        unlink(m_szCreatedFifo.c_str());
}

void CConsoleInput::Add(int fd, bool owned, bool pollFirst)
{
    Source source;
    source.fd = fd;
    source.owned = owned;
    source.pollFirst = pollFirst;
    m_sources.push_back(std::move(source));
}

bool CConsoleInput::AttachStandardInput()
{
    struct stat info {};
    if (fstat(STDIN_FILENO, &info) != 0)
        return false;
    if (isatty(STDIN_FILENO)) {
        // The terminal's file description is shared with the shell that
        // started the server: it stays blocking, and is only read once poll
        // says a line is there.
        AttachTerminal(STDIN_FILENO);
        return true;
    }
    if (!S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode))
        return false;
    if (!SetNonBlocking(STDIN_FILENO))
        return false;
    Add(STDIN_FILENO, false, false);
    return true;
}

void CConsoleInput::AttachTerminal(int fd)
{
    if (fd >= 0)
        Add(fd, false, true);
}

void CConsoleInput::AttachDescriptor(int fd)
{
    if (fd < 0)
        return;
    SetNonBlocking(fd);
    Add(fd, true, false);
}

bool CConsoleInput::OpenFifo(const char* path, std::string& error)
{
    if (!path || !*path) {
        error = "no path given";
        return false;
    }
    bool created = false;
    if (mkfifo(path, 0600) == 0) {
        created = true;
    } else if (errno != EEXIST) {
        error = std::strerror(errno);
        return false;
    }
    // Never through a symbolic link, and never blocking on the open.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        if (created)
            unlink(path);
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) {
        error = "it exists and is no named pipe";
        close(fd);
        return false;
    }
    // Whoever may write to it runs the server's commands.
    if (info.st_uid != geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        if (info.st_uid != geteuid())
            error = "it belongs to another user";
        else
            error = "others may write to it (it must be writable by its owner only)";
        close(fd);
        return false;
    }
    const int writeFd = open(path, O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (writeFd < 0) {
        error = std::strerror(errno);
        close(fd);
        if (created)
            unlink(path);
        return false;
    }
    if (m_nFifoWriteFd >= 0)
        close(m_nFifoWriteFd);
    m_nFifoWriteFd = writeFd;
    if (created)
        m_szCreatedFifo = path;
    Add(fd, true, false);
    return true;
}

void CConsoleInput::Poll(std::vector<ConsoleLine>& out)
{
    char buffer[READ_CHUNK];
    for (size_t i = 0; i < m_sources.size();) {
        Source& source = m_sources[i];
        if (source.pollFirst) {
            // A server started in the background of a shell would be stopped
            // (SIGTTIN) by reading its terminal: it reads only while it is
            // in the foreground.
            if (tcgetpgrp(source.fd) != getpgrp()) {
                ++i;
                continue;
            }
            pollfd entry{};
            entry.fd = source.fd;
            entry.events = POLLIN;
            if (poll(&entry, 1, 0) <= 0 || (entry.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                ++i;
                continue;
            }
        }
        const ssize_t got = read(source.fd, buffer, sizeof buffer);
        if (got > 0) {
            source.splitter.Feed(buffer, static_cast<size_t>(got), out);
            ++i;
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            ++i;
            continue;
        }
        // The end of the stream (or an error that will not go away): what is
        // left is the last line, and the source is read no more.
        source.splitter.Finish(out);
        if (source.owned && source.fd >= 0)
            close(source.fd);
        m_sources.erase(m_sources.begin() + static_cast<std::ptrdiff_t>(i));
    }
}
