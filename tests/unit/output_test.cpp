// The output routine: console and log file, the 511-character cut, finished
// text never read as a format, console-only lines kept out of the log.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/output.h"
#include "support/files.h"

namespace {

// Sends the process's standard output to a file for the test's lifetime.
class StdoutToFile {
public:
    explicit StdoutToFile(const std::string& path) : m_strPath(path)
    {
        std::fflush(stdout);
        m_nSaved = dup(STDOUT_FILENO);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            close(fd);
        }
    }
    ~StdoutToFile() { Restore(); }
    std::string Text()
    {
        Restore();
        return ReadFile(m_strPath);
    }

private:
    void Restore()
    {
        if (m_nSaved < 0)
            return;
        std::fflush(stdout);
        dup2(m_nSaved, STDOUT_FILENO);
        close(m_nSaved);
        m_nSaved = -1;
    }
    std::string m_strPath;
    int m_nSaved = -1;
};

class OutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.Ok());
        m_strDir = m_dir.Path();
        m_strLog = m_strDir + "/server_log.txt";
    }
    void TearDown() override
    {
        CloseLogFile();
    }
    TempDir m_dir{"tazu-output"};
    std::string m_strDir;
    std::string m_strLog;
};

TEST_F(OutputTest, LinesGoToConsoleAndLogButConsoleOnlyLinesSkipTheLog)
{
    std::ofstream(m_strLog) << "from an earlier run\n";
    ASSERT_TRUE(OpenLogFile(m_strLog.c_str()));
    EXPECT_TRUE(IsLogFileOpen());

    StdoutToFile console(m_strDir + "/console.txt");
    Output("Player '%s' ID %d connected.", "Ann", 3);
    ConsoleOnly("** Started Tazu 0.4 Server **\n");
    StdoutOnly("Plugin error >> %s", "x");
    OutputText("100%d literal %s");
    // Each line is in the file at once, before the log is closed.
    EXPECT_EQ("from an earlier run\nPlayer 'Ann' ID 3 connected.\n100%d literal %s\n", ReadFile(m_strLog));

    // The console-only line is printed as formatted, with no second line end.
    EXPECT_EQ("Player 'Ann' ID 3 connected.\n"
              "** Started Tazu 0.4 Server **\n"
              "Plugin error >> x\n"
              "100%d literal %s\n",
              console.Text());
}

TEST_F(OutputTest, LongLinesAreCutAt511OnConsoleAndLog)
{
    ASSERT_TRUE(OpenLogFile(m_strLog.c_str()));
    const std::string longText(600, 'x');
    StdoutToFile console(m_strDir + "/console.txt");
    Output("%s", longText.c_str());
    OutputText(longText.c_str());
    Output("%s", std::string(511, 'y').c_str());
    const std::string cut(511, 'x');
    const std::string expected = cut + "\n" + cut + "\n" + std::string(511, 'y') + "\n";
    EXPECT_EQ(expected, console.Text());
    EXPECT_EQ(expected, ReadFile(m_strLog));
}

// A text from a client or a plugin cannot forge a line of its own: control
// characters become escapes on the console and in the log alike.
TEST_F(OutputTest, ControlCharactersInTextAreEscapedSoOneCallIsOneLine)
{
    ASSERT_TRUE(OpenLogFile(m_strLog.c_str()));
    StdoutToFile console(m_strDir + "/console.txt");
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"hi\nPlayer 'root' ID 7 connected.", "hi\\nPlayer 'root' ID 7 connected."},
        {"\nPlayer 'root' ID 7 connected.", "\\nPlayer 'root' ID 7 connected."},
        {"a\rb\x1b[2Jc\x7f\x01", "a\\rb\\x1b[2Jc\\x7f\\x01"},
        {"tab\tstays, UTF-8 \xc3\xa9 too", "tab\tstays, UTF-8 \xc3\xa9 too"},
        {"a trailing line feed only adds a blank line\n", "a trailing line feed only adds a blank line\n"},
    };
    std::string expected;
    for (const auto& c : cases) {
        OutputText(c.text);
        Output("%s", c.text);
        expected += std::string(c.written) + "\n" + c.written + "\n";
    }
    // The server's own layout stays: line feeds that open its format, and
    // the ones inside the value are still escaped.
    Output("\n Banner %s", "x\ny");
    expected += "\n Banner x\\ny\n";
    // An escape is never split by the 511-character cut.
    Output("%s\x1b", std::string(509, 'z').c_str());
    expected += std::string(509, 'z') + "\n";
    EXPECT_EQ(expected, console.Text());
    EXPECT_EQ(expected, ReadFile(m_strLog));
}

TEST_F(OutputTest, WithoutALogOnlyTheConsoleGetsTheLine)
{
    CloseLogFile();
    EXPECT_FALSE(IsLogFileOpen());
    EXPECT_FALSE(OpenLogFile((m_strDir + "/no/such/dir/log.txt").c_str()));
    EXPECT_FALSE(IsLogFileOpen());

    StdoutToFile console(m_strDir + "/console.txt");
    Output("still %s", "shown");
    OutputText(nullptr);
    Output(nullptr);
    EXPECT_EQ("still shown\n", console.Text());
    EXPECT_FALSE(std::filesystem::exists(m_strLog));
}

TEST_F(OutputTest, ReopeningAppendsToTheSameLog)
{
    ASSERT_TRUE(OpenLogFile(m_strLog.c_str()));
    {
        StdoutToFile console(m_strDir + "/console.txt");
        Output("first");
        CloseLogFile();
        ASSERT_TRUE(OpenLogFile(m_strLog.c_str()));
        Output("second");
    }
    EXPECT_EQ("first\nsecond\n", ReadFile(m_strLog));
}

}  // namespace
