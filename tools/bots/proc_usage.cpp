/*
 * Linux helpers for running and watching another process: CPU time and memory read from /proc,
 * starting and stopping a child, this program's folder and an unused UDP port. StopProgram waits
 * on the pid, so it has to be a child of this process, as StartProgram returns.
 */
#include "bots/proc_usage.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

double ProcessCpuSeconds(int pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = std::fopen(path, "r");
    if (!f)
        return -1.0;
    char line[2048];
    const bool got = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!got)
        return -1.0;
    // The command name may hold spaces; the fields after it are plain.
    const char* p = std::strrchr(line, ')');
    if (!p)
        return -1.0;
    unsigned long utime = 0, stime = 0;
    // State is field 3; utime and stime are fields 14 and 15.
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return -1.0;
    // Turns clock ticks into seconds: at 100 ticks a second, 250 ticks are 2.5.
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

long ProcessResidentKiB(int pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", pid);
    FILE* f = std::fopen(path, "r");
    if (!f)
        return -1;
    char line[256];
    // Stays -1 when there is no VmRSS line, as for a process that has exited but not been waited
    // for.
    long kib = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            kib = std::strtol(line + 6, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return kib;
}

// The child changes folder before execv, so a relative argv[0] is looked up from directory. A
// failed chdir or execv shows only as exit status 127, as the caller still gets a pid.
int StartProgram(const std::vector<std::string>& argv, const std::string& directory, const std::string& logPath)
{
    if (argv.empty())
        return -1;
    const pid_t pid = fork();
    if (pid != 0)
        return pid < 0 ? -1 : int(pid);
    if (chdir(directory.c_str()) != 0)
        _exit(127);
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        close(log);
    }
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

bool StopProgram(int pid, int graceMs)
{
    if (pid <= 0)
        return false;
    kill(pid, SIGINT);
    // Polls every 10 ms, so a quick exit ends the wait early.
    for (int waited = 0; waited < graceMs; waited += 10) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    // Reaps the killed child, so that no zombie is left.
    waitpid(pid, nullptr, 0);
    return false;
}

std::string ExecutableDirectory()
{
    char path[4096];
    // readlink adds no terminator, so one byte is kept free for it.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    path[n] = '\0';
    char* slash = std::strrchr(path, '/');
    if (slash)
        *slash = '\0';
    return path;
}

uint16_t FreeUdpPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    // Port 0 in the bind lets the kernel choose, and getsockname tells which one it took. Closing
    // the socket frees the number for the caller.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}
