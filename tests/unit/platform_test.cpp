// The platform layer: the wrap-safe interval test, the stop signals and the
// directory walker.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/stop_flag.h"
#include "platform/clock.h"
#include "platform/directory.h"
#include "platform/signals.h"
#include "support/files.h"

namespace {

// Times are in milliseconds. The first three fields follow the argument order of
// HasIntervalPassed, and passed is the answer it must give.
struct IntervalCase {
    uint32_t last, now, interval;
    bool passed;
};

TEST(Platform, IntervalPassesStrictlyAndAcrossTheTickCountWrap)
{
    // The wrapped rows rely on unsigned 32-bit subtraction. 0x50 - 0xFFFFFFF0 is 0x60, or 96 ms,
    // which is within 100, while 0x55 gives 0x65, or 101 ms, which has passed. Comparing now >
    // last + interval, or now with last directly, is not the same test once the count has wrapped.
    const IntervalCase cases[] = {
        {1000, 1100, 100, false},              // exactly the interval: not yet
        {1000, 1101, 100, true},
        {1000, 31000, 30000, false},
        {1000, 31001, 30000, true},
        {0, 50, 100, false},                   // a fresh server on a young clock
        {0xFFFFFFF0u, 0x00000050u, 100, false}, // 0x60 ms across the wrap
        {0xFFFFFFF0u, 0x00000055u, 100, true},  // 0x65 ms across the wrap
        {0xFFFF0000u, 0x00000100u, 100, true},  // long past, the count wrapped
        {0xFFFF0000u, 0x00007000u, 30000, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.passed, HasIntervalPassed(c.last, c.now, c.interval))
            << std::hex << "last " << c.last << " now " << c.now << " interval " << std::dec << c.interval;
}

TEST(Platform, StopSignalsOnlySetTheStopFlag)
{
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction previous[3];
    // A null new action makes sigaction read the current handler without changing it. The saved
    // handlers go back at the end, so later tests in this process don't inherit the stop handlers.
    for (int i = 0; i < 3; ++i)
        sigaction(signals[i], nullptr, &previous[i]);

    ASSERT_TRUE(InstallStopSignalHandlers());
    for (int signalNumber : signals) {
        // Without this, the flag left by the previous signal would satisfy the next check.
        ClearStopRequest();
        ASSERT_FALSE(IsStopRequested());
        raise(signalNumber);  // the process survives and only the flag moves
        EXPECT_TRUE(IsStopRequested()) << "signal " << signalNumber;
    }
    ClearStopRequest();
    for (int i = 0; i < 3; ++i)
        sigaction(signals[i], &previous[i], nullptr);
}

class DirectoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.Ok());
        m_strDir = m_dir.Path();
    }
    TempDir m_dir{"tazu-dir"};
    std::string m_strDir;
};

TEST_F(DirectoryTest, ListsOneLevelSortedByName)
{
    // The temporary stream closes at the end of the statement, so the three bytes are in the file
    // before the listing reads its size. b.txt is made before A.dff so that creation order differs
    // from name order.
    std::ofstream(m_strDir + "/b.txt") << "abc";
    std::ofstream(m_strDir + "/A.dff") << "";
    std::filesystem::create_directory(m_strDir + "/vehicles");
    std::ofstream(m_strDir + "/vehicles/inner.txt") << "not listed";

    // A trailing slash must not change the result: strPath is expected to hold a single separator
    // in both rounds.
    for (const std::string& path : {m_strDir, m_strDir + "/"}) {
        std::vector<DirectoryEntry> seen;
        ASSERT_TRUE(ListDirectory(path, [&](const DirectoryEntry& e) { seen.push_back(e); }));
        ASSERT_EQ(3u, seen.size());
        EXPECT_EQ("A.dff", seen[0].strName);
        EXPECT_EQ("b.txt", seen[1].strName);
        EXPECT_EQ("vehicles", seen[2].strName);
        EXPECT_EQ(m_strDir + "/b.txt", seen[1].strPath);
        EXPECT_TRUE(seen[1].bRegularFile);
        EXPECT_FALSE(seen[1].bDirectory);
        EXPECT_EQ(3u, seen[1].ullSize);
        EXPECT_EQ(0u, seen[0].ullSize);
        EXPECT_TRUE(seen[2].bDirectory);
        EXPECT_FALSE(seen[2].bRegularFile);
        // A directory reports size 0, whatever the file system says of it.
        EXPECT_EQ(0u, seen[2].ullSize);
    }
}

TEST_F(DirectoryTest, MissingOrNonDirectoryPathFailsWithoutCalls)
{
    std::ofstream(m_strDir + "/file") << "x";
    int calls = 0;
    auto count = [&](const DirectoryEntry&) { ++calls; };
    EXPECT_FALSE(ListDirectory(m_strDir + "/missing", count));
    EXPECT_FALSE(ListDirectory(m_strDir + "/file", count));
    EXPECT_FALSE(ListDirectory("", count));
    EXPECT_EQ(0, calls);

    std::filesystem::create_directory(m_strDir + "/empty");
    EXPECT_TRUE(ListDirectory(m_strDir + "/empty", count));
    // An empty directory gives nothing to report, so even a null callback is accepted here.
    EXPECT_TRUE(ListDirectory(m_strDir + "/empty", nullptr));
    EXPECT_EQ(0, calls);
}

}  // namespace
