// tazu-client, the program an author tries a mode with, against the example
// modes: it joins, spawns, sends commands and chat given with --say and
// prints what comes back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "integration/funcs_support.h"
#include "lua_support.h"

// The client program runs as a child process while the server lives in the test process, so the
// test has to keep ticking the server and polling the child in turn. Child owns the process and
// the read end of its output pipe. Poll gathers output and reaps the process, and the output and
// exit code are complete once it has returned true. Where no server is involved, the test sleeps
// between polls instead.
extern char** environ;

namespace {

using namespace funcs_test;
using lua_test::ExampleScript;
using lua_test::WithScripts;

// A child process whose standard output is read without blocking.
class Child {
public:
    explicit Child(const std::vector<std::string>& arguments)
    {
        int pipes[2];
        if (pipe(pipes) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child writes to the pipe and reads end-of-file from /dev/null, so it cannot wait for
        // terminal input.
        posix_spawn_file_actions_adddup2(&actions, pipes[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipes[0]);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // The pointers in argv lead into the caller's strings, which outlive this call. After a
        // failure m_pid is reset to -1, which Started and the destructor rely on.
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its copy of the write end, or read would never report
        // end-of-file and Poll would never return true.
        close(pipes[1]);
        m_fd = pipes[0];
        fcntl(m_fd, F_SETFL, O_NONBLOCK);
    }
    ~Child()
    {
        // A child already reaped is left alone, since its process id may belong to another process
        // by now.
        if (m_pid > 0 && !m_bExited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_fd >= 0)
            close(m_fd);
    }
    bool Started() const { return m_pid > 0; }
    // Reads what is there; true once the child has exited and all is read.
    bool Poll()
    {
        char buffer[4096];
        ssize_t got;
        // The loop ends with 0 at end-of-file, or -1 when the pipe is empty but still open.
        while ((got = read(m_fd, buffer, sizeof buffer)) > 0)
            m_output.append(buffer, static_cast<size_t>(got));
        if (!m_bExited && waitpid(m_pid, &m_nStatus, WNOHANG) == m_pid)
            m_bExited = true;
        // If the child exits between the read and waitpid, got is still -1, and the next call
        // collects the remaining output.
        return m_bExited && got == 0;
    }
    const std::string& Output() const { return m_output; }
    // Meaningful only after Poll has returned true, as the initial status of 0 reads as exit code
    // 0. A child ended by a signal gives -1.
    int ExitCode() const { return WIFEXITED(m_nStatus) ? WEXITSTATUS(m_nStatus) : -1; }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    bool m_bExited = false;
    int m_nStatus = 0;
    std::string m_output;
};

TEST(LuaClient, SayDrivesTheFreeroamAndDeathmatchModes)
{
    ServerFixture fixture(WithScripts({{"a_freeroam.lua", ExampleScript("freeroam.lua")},
                                       {"b_deathmatch.lua", ExampleScript("deathmatch.lua")}}));
    ASSERT_TRUE(fixture.Started());
    const std::string client = (std::filesystem::path(TAZU_BINARY_DIR) / "tools/tazu-client").string();
    Child child({client, "127.0.0.1", std::to_string(fixture.Port()), "Author", "--say", "/car 130", "--say",
                 "/tp 10 20 30", "--say", "/car 999", "--say", "/scores", "--say", "hello there", "--wait", "2"});
    ASSERT_TRUE(child.Started());
    // Bounded by the child itself: 15 s to join, then 2 s of answers.
    ASSERT_TRUE(fixture.TickUntil([&] { return child.Poll(); }, std::chrono::seconds(60)));
    const std::string& out = child.Output();
    EXPECT_EQ(child.ExitCode(), 0) << out;
    const std::vector<std::string> expected = {
        "[joined Tazu Server as Author]",
        "Welcome to the deathmatch, Author! Type /scores for the scoreboard.",
        "[spawned]",
        "Your car: model 130, vehicle 1",
        "Moved to 10.0 20.0 30.0",
        "Usage: /car MODEL (130-164, 166-179, 182-236)",
        "Scoreboard",
        "1. Author: 0",
        "<Author> hello there",
    };
    size_t at = 0;
    for (const auto& line : expected) {
        // Searching on from the previous match enforces the order but allows other lines between.
        // A missing line leaves the position alone, so the later ones are still checked.
        const size_t found = out.find(line + "\n", at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << out;
        if (found != std::string::npos)
            at = found + line.size();
    }
    // It left cleanly, and the mode took its car away with it.
    ASSERT_TRUE(fixture.TickUntil([&] { return fixture.Output().ContainsPart("Player 'Author' ID 0 disconnected"); }));
    // Vehicle 1 is the car announced in the output; the call is made only for the error it sets.
    Funcs()->GetVehicleModel(1);
    EXPECT_EQ(Funcs()->GetLastFunctionError(), NotFound);
}

TEST(LuaClient, AWrongCommandLineAndAnAbsentServerEndWithTheirCodes)
{
    const std::string client = (std::filesystem::path(TAZU_BINARY_DIR) / "tools/tazu-client").string();
    struct Case {
        std::vector<std::string> arguments;
        int code;
    };
    const Case cases[] = {
        {{client, "127.0.0.1", "8192"}, 2},
        {{client, "127.0.0.1", "port", "Name"}, 2},
        {{client, "127.0.0.1", "8192", "Name", "--wait"}, 2},
        {{client, "127.0.0.1", "8192", "Name", "--bogus", "1"}, 2},
    };
    for (const auto& c : cases) {
        Child child(c.arguments);
        ASSERT_TRUE(child.Started());
        // Waits at least 20 s before giving up. A child still running then reads as code 0, which
        // fails against the expected 2, and the destructor kills it.
        for (int i = 0; i < 20000 && !child.Poll(); ++i)
            usleep(1000);
        EXPECT_EQ(child.ExitCode(), c.code) << c.arguments.back();
    }
}

}  // namespace
