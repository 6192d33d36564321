// The pieces that run the server as a service: console line splitting and
// its sources, the stall watchdog, the tick times of the last minute, log
// reopening and timestamps.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/stall_watchdog.h"
#include "core/tick_stats.h"
#include "platform/console_input.h"
#include "platform/output.h"
#include "platform/signals.h"
#include "support/files.h"
#include "support/output_capture.h"

namespace {

using Kind = ConsoleLine::Kind;

std::string Describe(const std::vector<ConsoleLine>& lines)
{
    std::string text;
    for (const ConsoleLine& line : lines) {
        switch (line.kind) {
        case Kind::Command:
            text += "[" + line.text + "]";
            break;
        case Kind::TooLong:
            text += "<long>";
            break;
        case Kind::ControlCharacters:
            text += "<control>";
            break;
        }
    }
    return text;
}

TEST(ConsoleLines, SplitsRefusesAndNeverRunsAPieceOfARefusedLine)
{
    const std::string max(CONSOLE_LINE_MAX, 'a');
    const struct {
        const char* what;
        std::vector<std::string> pieces;  // fed one after another
        bool finish;
        std::string expected;
    } cases[] = {
        {"two lines", {"status\nplayers\n"}, false, "[status][players]"},
        {"a line in pieces", {"kic", "k 3 bye", "\n"}, false, "[kick 3 bye]"},
        {"Windows line end", {"stop\r\n"}, false, "[stop]"},
        {"empty lines count", {"\n\r\n"}, false, "[][]"},
        {"unfinished line waits", {"players"}, false, ""},
        {"unfinished line at the end", {"players"}, true, "[players]"},
        {"tab is fine", {"say a\tb\n"}, false, "[say a\tb]"},
        {"non-ASCII text is fine", {"say \xc3\xa9t\xc3\xa9\n"}, false, "[say \xc3\xa9t\xc3\xa9]"},
        {"longest line", {max + "\n"}, false, "[" + max + "]"},
        {"longest line with CR", {max + "\r\n"}, false, "[" + max + "]"},
        {"one too long, whole", {max + "x\nstop\n"}, false, "<long>[stop]"},
        {"far too long, in pieces", {max, max, "stop", "\nplayers\n"}, false, "<long>[players]"},
        {"too long at the end", {max + "stop"}, true, "<long>"},
        {"escape sequence", {"say \x1b[2J\n"}, false, "<control>"},
        {"carriage return inside", {"kick 3\rstop\n"}, false, "<control>"},
        {"NUL inside", {std::string("stop\0kick 1\n", 12)}, false, "<control>"},
        {"DEL inside", {"say \x7f\n"}, false, "<control>"},
        {"after a refused line", {"a\x01\nstatus\n"}, false, "<control>[status]"},
    };
    for (const auto& c : cases) {
        CConsoleLineSplitter splitter;
        std::vector<ConsoleLine> lines;
        for (const std::string& piece : c.pieces)
            splitter.Feed(piece.data(), piece.size(), lines);
        if (c.finish)
            splitter.Finish(lines);
        EXPECT_EQ(Describe(lines), c.expected) << c.what;
    }
}

class ConsoleFifo : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.Ok()); }
    std::string Path(const char* name) const { return m_dir.Path() + "/" + name; }
    TempDir m_dir{"tazu-fifo"};
};

// Writers come and go (each "echo > fifo" is one): the pipe never ends for
// the server, and the pipe it made is gone when it stops.
TEST_F(ConsoleFifo, OutlivesItsWritersAndIsRemovedWhenDone)
{
    const std::string path = Path("server.console");
    {
        CConsoleInput input;
        std::string error;
        ASSERT_TRUE(input.OpenFifo(path.c_str(), error)) << error;
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        std::vector<ConsoleLine> lines;
        input.Poll(lines);
        EXPECT_TRUE(lines.empty());
        for (const char* command : {"players\n", "status\n"}) {
            const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
            ASSERT_GE(writer, 0);
            ASSERT_EQ(write(writer, command, std::strlen(command)), static_cast<ssize_t>(std::strlen(command)));
            close(writer);
            input.Poll(lines);
            input.Poll(lines);  // the writer has gone: no end of the stream
        }
        EXPECT_EQ(Describe(lines), "[players][status]");
        EXPECT_TRUE(input.HasSources());
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Whoever may write into the pipe runs the server's commands: only a pipe
// of this user that nobody else may write to is read, never through a link,
// and an existing file is never touched.
TEST_F(ConsoleFifo, RefusesWhatOthersCouldWriteTo)
{
    const std::string file = Path("plain");
    std::ofstream(file) << "players\n";
    const std::string open = Path("open");
    ASSERT_EQ(mkfifo(open.c_str(), 0600), 0);
    ASSERT_EQ(chmod(open.c_str(), 0622), 0);
    const std::string link = Path("link");
    const std::string target = Path("target");
    ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const std::string missingDir = Path("no/such/dir/console");

    for (const std::string& path : {file, open, link, missingDir}) {
        CConsoleInput input;
        std::string error;
        EXPECT_FALSE(input.OpenFifo(path.c_str(), error)) << path;
        EXPECT_FALSE(error.empty()) << path;
        EXPECT_FALSE(input.HasSources());
    }
    EXPECT_EQ(ReadFile(file), "players\n");
    EXPECT_TRUE(std::filesystem::exists(open));
    EXPECT_TRUE(std::filesystem::exists(target));

    // A pipe that is already there and safe is used, and left in place.
    {
        CConsoleInput input;
        std::string error;
        EXPECT_TRUE(input.OpenFifo(target.c_str(), error)) << error;
    }
    EXPECT_TRUE(std::filesystem::exists(target));
}

// A descriptor's end of stream ends it as a source; its last line counts.
TEST(ConsoleInput, ReadsAPipeToItsEnd)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    CConsoleInput input;
    input.AttachDescriptor(fds[0]);
    ASSERT_EQ(write(fds[1], "status\nstop", 11), 11);
    std::vector<ConsoleLine> lines;
    input.Poll(lines);
    EXPECT_EQ(Describe(lines), "[status]");
    close(fds[1]);
    input.Poll(lines);
    EXPECT_EQ(Describe(lines), "[status][stop]");
    EXPECT_FALSE(input.HasSources());
}

// A terminal is read only while the server is in its foreground: reading it
// from the background would stop the whole process (SIGTTIN).
TEST(ConsoleInput, ReadsATerminalOnlyInItsForeground)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        GTEST_SKIP() << "no pseudo-terminals here";
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slavePath = ptsname(master);
    ASSERT_EQ(write(master, "status\n", 7), 7);

    // Not this process's terminal at all: left alone.
    {
        const int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        CConsoleInput input;
        input.AttachTerminal(slave);
        std::vector<ConsoleLine> lines;
        input.Poll(lines);
        EXPECT_TRUE(lines.empty());
        close(slave);
    }

    // A child that makes it its controlling terminal, and so is in its
    // foreground, reads the line.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setsid();
        const int slave = open(slavePath.c_str(), O_RDWR);
        if (slave < 0)
            _exit(10);
        CConsoleInput input;
        input.AttachTerminal(slave);
        std::vector<ConsoleLine> lines;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (lines.empty() && std::chrono::steady_clock::now() < deadline) {
            input.Poll(lines);
            usleep(1000);
        }
        if (lines.size() != 1 || lines[0].text != "status")
            _exit(11);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(master);
}

// ---- Stall watchdog

struct WatchdogRecord {
    std::vector<std::string> changes;
    std::string activity = " in plugin 'slow', callback OnPlayerCommand";
};

CStallWatchdog MakeWatchdog(uint32_t seconds, WatchdogRecord& record)
{
    return CStallWatchdog(
        seconds,
        [&record](bool stalled, const std::string& text) {
            record.changes.push_back(std::string(stalled ? "stalled: " : "recovered: ") + text);
        },
        [&record] { return record.activity; });
}

TEST(StallWatchdog, ReportsAStallEveryTenSecondsAndItsEnd)
{
    WatchdogRecord record;
    CStallWatchdog dog = MakeWatchdog(5, record);
    OutputCapture output;
    dog.MarkPass(100000);
    const struct {
        uint32_t now;
        uint32_t markPass;  // 0: none
        const char* line;   // nullptr: no line
    } steps[] = {
        {104999, 0, nullptr},
        {105000, 0, "main loop stalled for 5 s in plugin 'slow', callback OnPlayerCommand"},
        {105100, 0, nullptr},
        {114999, 0, nullptr},
        {115000, 0, "main loop stalled for 15 s in plugin 'slow', callback OnPlayerCommand"},
        // A late look still reports once, and the next one stays on the grid.
        {126500, 0, "main loop stalled for 26 s in plugin 'slow', callback OnPlayerCommand"},
        {134999, 0, nullptr},
        {135000, 0, "main loop stalled for 35 s in plugin 'slow', callback OnPlayerCommand"},
        {137400, 137350, "main loop recovered after a stall of 37.3 s"},
        {137500, 137450, nullptr},
        {142449, 0, nullptr},
    };
    for (const auto& step : steps) {
        output.Clear();
        if (step.markPass)
            dog.MarkPass(step.markPass);
        dog.Check(step.now);
        if (step.line)
            EXPECT_EQ(output.Lines(), std::vector<std::string>{std::string(step.line)}) << step.now;
        else
            EXPECT_TRUE(output.Lines().empty()) << step.now << ": " << output.Lines().front();
    }
    ASSERT_EQ(record.changes.size(), 5u);
    EXPECT_EQ(record.changes.front(), "stalled: main loop stalled for 5 s in plugin 'slow', callback OnPlayerCommand");
    EXPECT_EQ(record.changes.back(), "recovered: main loop recovered after a stall of 37.3 s");
    EXPECT_FALSE(dog.IsStalled());
}

TEST(StallWatchdog, OutsideAPluginAndAcrossTheWrapOfTheClock)
{
    WatchdogRecord record;
    record.activity = "";
    CStallWatchdog dog = MakeWatchdog(5, record);
    OutputCapture output;
    dog.MarkPass(0xFFFFF000u);
    dog.Check(0xFFFFFFFFu);  // 4.1 s
    EXPECT_FALSE(dog.IsStalled());
    dog.Check(0x00000400u);  // 5.1 s after the pass, past the wrap
    EXPECT_TRUE(dog.IsStalled());
    EXPECT_TRUE(output.Contains("main loop stalled for 5 s"));
    // A pass marked after the look began is no stall.
    CStallWatchdog fresh = MakeWatchdog(2, record);
    fresh.MarkPass(5000);
    fresh.Check(4990);
    EXPECT_FALSE(fresh.IsStalled());
}

TEST(StallWatchdog, AHugeStallTimeIsADay)
{
    WatchdogRecord record;
    CStallWatchdog dog = MakeWatchdog(0xFFFFFFFFu, record);
    OutputCapture output;
    dog.MarkPass(1000);
    dog.Check(1000 + 86399999u);
    EXPECT_FALSE(dog.IsStalled());
    dog.Check(1000 + 86400000u);
    EXPECT_TRUE(dog.IsStalled());
}

TEST(StallWatchdog, ZeroSecondsSwitchesItOff)
{
    WatchdogRecord record;
    CStallWatchdog dog = MakeWatchdog(0, record);
    OutputCapture output;
    dog.MarkPass(1000);
    dog.Check(1000000);
    EXPECT_FALSE(dog.IsStalled());
    EXPECT_TRUE(output.Lines().empty());
    EXPECT_TRUE(record.changes.empty());
}

// ---- Tick times

TEST(TickStats, PercentilesOfTheLastMinuteOnly)
{
    CTickStats stats;
    uint32_t p50 = 0;
    uint32_t p99 = 0;
    EXPECT_FALSE(stats.Percentiles(1000, p50, p99));

    // An old slow minute, then 100 passes of 1..100 us within the minute.
    for (uint32_t i = 0; i < 50; ++i)
        stats.Record(1000 + i, 900000);
    for (uint32_t i = 1; i <= 100; ++i)
        stats.Record(70000 + i, i);
    ASSERT_TRUE(stats.Percentiles(70100, p50, p99));
    EXPECT_EQ(p50, 50u);
    EXPECT_EQ(p99, 99u);
    // A minute later there is nothing left.
    EXPECT_FALSE(stats.Percentiles(70100 + 61000, p50, p99));

    // The ring keeps the newest passes.
    for (uint32_t i = 0; i < CTickStats::CAPACITY + 10; ++i)
        stats.Record(200000, i < 10 ? 1000000 : 7);
    ASSERT_TRUE(stats.Percentiles(200000, p50, p99));
    EXPECT_EQ(p99, 7u);
}

// ---- The log under rotation

class LogRotation : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.Ok()); }
    void TearDown() override
    {
        SetLogTimestamps(false);
        CloseLogFile();
    }
    TempDir m_dir{"tazu-logrotate"};
};

TEST_F(LogRotation, ReopenAfterAMoveWritesANewFileAndKeepsTheOldOneWhole)
{
    const std::string log = m_dir.Path() + "/server_log.txt";
    const std::string moved = m_dir.Path() + "/server_log.txt.1";
    ASSERT_TRUE(OpenLogFile(log.c_str()));
    Output("before the move");
    std::filesystem::rename(log, moved);
    Output("after the move, before the reopen");
    ASSERT_TRUE(ReopenLogFile());
    Output("after the reopen");
    EXPECT_EQ(ReadFile(moved), "before the move\nafter the move, before the reopen\n");
    EXPECT_EQ(ReadFile(log), "after the reopen\n");

    // A path that cannot be opened now: the lines keep going to the file
    // that is open, nothing is lost.
    std::filesystem::rename(log, moved);
    std::filesystem::create_directory(log);
    EXPECT_FALSE(ReopenLogFile());
    Output("still logged");
    EXPECT_EQ(ReadFile(moved), "after the reopen\nstill logged\n");
}

TEST_F(LogRotation, SigusrOneOnlyAsksForTheReopen)
{
    ASSERT_TRUE(InstallLogReopenSignalHandler());
    TakeLogReopenRequest();
    EXPECT_FALSE(TakeLogReopenRequest());
    raise(SIGUSR1);
    EXPECT_TRUE(TakeLogReopenRequest());
    EXPECT_FALSE(TakeLogReopenRequest()) << "taken once";
}

TEST_F(LogRotation, TimestampsPrefixLogLinesOnly)
{
    const std::string log = m_dir.Path() + "/server_log.txt";
    ASSERT_TRUE(OpenLogFile(log.c_str()));
    OutputCapture output;
    Output("plain");
    SetLogTimestamps(true);
    Output("stamped");
    const std::string text = ReadFile(log);
    EXPECT_TRUE(std::regex_match(
        text, std::regex("plain\n[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2} stamped\n")))
        << text;
    EXPECT_TRUE(output.Contains("stamped")) << "the console's line has no time";
}

}  // namespace
