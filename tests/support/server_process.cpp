/*
 * Runs the server binary as a child process and lets a test talk to it through its files, standard
 * input, signals and network port. Start forks and redirects the child's streams; the waits then
 * poll the output file and HasExited, which reaps the child and records its exit code. That shared
 * process id drops to -1 once the child is reaped, and the other methods rely on this.
 */
#include "support/server_process.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/sleep.h"
#include "shared/message_ids.h"
#include "support/server_messages.h"
#include "support/test_client.h"

UdpSocket::UdpSocket(uint16_t port)
{
    m_nFd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    if (m_nFd < 0 || bind(m_nFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
        return;
    socklen_t length = sizeof(addr);
    // Asks the system which port it picked when 0 was requested. If any step fails, Port() stays
    // 0.
    if (getsockname(m_nFd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
        m_usPort = ntohs(addr.sin_port);
}

UdpSocket::~UdpSocket()
{
    if (m_nFd >= 0)
        close(m_nFd);
}

int JoinRealServer(TestClient& client, uint16_t port, const std::string& name, int timeoutMs)
{
    if (client.Connect(port) != ConnectResult::Connected)
        return -1;
    JoinRequest request;
    request.name = name;
    client.Send(MSG_JOIN_REQUEST, EncodeJoinRequest(request));
    const auto info = client.WaitFor(MSG_SERVER_INFO, timeoutMs);
    ServerInfoMsg decoded;
    if (!info || !Decode(info->payload, decoded) || !client.WaitFor(MSG_CLIENT_MESSAGE, timeoutMs))
        return -1;
    // A key of 0x0103, for example, gives slot 3.
    return static_cast<int>(decoded.key & 0xFF);
}

std::vector<uint16_t> FreePorts(int count)
{
    // All held at once so they differ, then released for the server.
    std::vector<std::unique_ptr<UdpSocket>> held;
    std::vector<uint16_t> ports;
    for (int i = 0; i < count; ++i) {
        held.push_back(std::make_unique<UdpSocket>());
        ports.push_back(held.back()->Port());
    }
    return ports;
}

ServerProcess::~ServerProcess()
{
    CloseStdin();
    // An id of -1 must not reach kill, which would then signal every process it may. The waitpid
    // leaves no zombie behind.
    if (m_nPid > 0) {
        kill(m_nPid, SIGKILL);
        waitpid(m_nPid, nullptr, 0);
    }
}

bool ServerProcess::Start(std::vector<std::string> args, bool allowRoot, const ProcessOptions& options)
{
    if (!m_dir.Ok())
        return false;
    if (allowRoot)
        args.insert(args.begin(), "-allow-server-runas-root");
    std::vector<std::string> all{TAZU_SERVER_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers lead into the strings of `all`, so it must not grow from here on; execv needs
    // the closing null.
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = Dir() + "/stdout.txt";

    int stdinPipe[2] = {-1, -1};
    if (options.stdinPipe && pipe(stdinPipe) != 0)
        return false;

    m_nPid = fork();
    if (m_nPid == 0) {
        // The child leaves through _exit, so it does not run the test program's exit handlers or
        // flush its copied buffers. Codes 120 to 122 tell which step failed.
        if (chdir(Dir().c_str()) != 0)
            _exit(120);
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int inFd = options.stdinPipe ? stdinPipe[0] : open("/dev/null", O_RDONLY);
        if (fd < 0 || inFd < 0)
            _exit(121);
        dup2(inFd, STDIN_FILENO);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        // If the child kept its copy of the write end, it would not see the end of its input after
        // CloseStdin.
        if (options.stdinPipe)
            close(stdinPipe[1]);
        for (const auto& [name, value] : options.environment)
            setenv(name.c_str(), value.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(122);
    }
    if (options.stdinPipe) {
        close(stdinPipe[0]);
        m_nStdinFd = stdinPipe[1];
        // A server that has gone must not end the test with SIGPIPE.
        signal(SIGPIPE, SIG_IGN);
    }
    // True means only that the fork worked; a failed execv shows up later as exit code 122.
    return m_nPid > 0;
}

std::string ServerProcess::Stdout() const
{
    return ReadFile(Dir() + "/stdout.txt");
}

std::string ServerProcess::Log() const
{
    return ReadFile(Dir() + "/server_log.txt");
}

bool ServerProcess::WaitForStdout(const std::string& text, int timeoutMs)
{
    return WaitForStdoutAfter(0, text, timeoutMs);
}

bool ServerProcess::WaitForStdoutAfter(size_t from, const std::string& text, int timeoutMs)
{
    auto seen = [&] {
        const std::string out = Stdout();
        return out.size() > from && out.find(text, from) != std::string::npos;
    };
    for (const Deadline deadline(timeoutMs); !deadline.Passed(); SleepMilliseconds(10)) {
        if (seen())
            return true;
        // The child may have printed the text between the last look and its exit, so the file is
        // read once more.
        if (HasExited())
            return seen();
    }
    return seen();
}

void ServerProcess::Signal(int signalNumber) const
{
    if (m_nPid > 0)
        kill(m_nPid, signalNumber);
}

bool ServerProcess::WriteStdin(const std::string& text) const
{
    if (m_nStdinFd < 0)
        return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(m_nStdinFd, text.data() + done, text.size() - done);
        if (n <= 0)
            return false;
        // A pipe may take only part of the text, so the loop goes on from the first unwritten
        // byte.
        done += static_cast<size_t>(n);
    }
    return true;
}

void ServerProcess::CloseStdin()
{
    if (m_nStdinFd >= 0) {
        close(m_nStdinFd);
        m_nStdinFd = -1;
    }
}

int ServerProcess::WaitForExit(int timeoutMs)
{
    for (const Deadline deadline(timeoutMs); !deadline.Passed(); SleepMilliseconds(10)) {
        if (HasExited())
            return m_nExitCode;
    }
    return HasExited() ? m_nExitCode : -1;
}

bool ServerProcess::HasExited()
{
    if (m_nPid <= 0)
        return true;
    int status = 0;
    if (waitpid(m_nPid, &status, WNOHANG) != m_nPid)
        return false;
    // A child can be reaped only once. Later calls return true at the top and the stored code
    // remains, with -1 for an end by signal.
    m_nPid = -1;
    m_nExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}
