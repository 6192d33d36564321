// The ban list file: loading, appending, unbanning with its backup, and that
// a failing file operation never costs the ban file its content.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/banlist.h"
#include "support/files.h"
#include "support/output_capture.h"

namespace {

class RecordingTarget final : public IBanTarget {
public:
    void BanAddress(const char* address) override { banned.push_back(address); }
    void UnbanAddress(const char* address) override { unbanned.push_back(address); }
    std::vector<std::string> banned, unbanned;
};

// The real files, with one chosen operation failing.
class FailingFiles final : public IBanFiles {
public:
    enum Fail { NONE, WRITE_TEMP, WRITE_BACKUP, RENAME, APPEND };
    Fail fail = NONE;

    bool ReadAll(const char* path, std::string& content) override { return Real().ReadAll(path, content); }
    bool WriteAll(const char* path, const std::string& content) override
    {
        if ((fail == WRITE_TEMP && std::string(path) == BAN_TEMP_FILE) ||
            (fail == WRITE_BACKUP && std::string(path) == BAN_BACKUP_FILE)) {
            // A failure part-way: something reached the disk.
            Real().WriteAll(path, content.substr(0, content.size() / 2));
            return false;
        }
        return Real().WriteAll(path, content);
    }
    bool Append(const char* path, const std::string& content) override
    {
        return fail != APPEND && Real().Append(path, content);
    }
    bool Remove(const char* path) override { return Real().Remove(path); }
    bool Rename(const char* from, const char* to) override { return fail != RENAME && Real().Rename(from, to); }

private:
    static IBanFiles& Real() { return StdioBanFiles(); }
};

class BanListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.Ok());
    }
    void TearDown() override { EXPECT_TRUE(m_dir.Restore()); }
    static void Write(const char* path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }
    static std::string Read(const char* path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return "(missing)";
        std::stringstream buffer;
        buffer << in.rdbuf();
        return buffer.str();
    }

    ScopedWorkDir m_dir{"tazu-banlist"};
    RecordingTarget m_target;
    FailingFiles m_files;
    CBanList m_list{m_target, m_files};
    OutputCapture m_output;
};

TEST_F(BanListTest, LoadsEveryToken)
{
    Write(BAN_FILE, "1.2.3.4\n5.6.7.8\r\n  9.9.9.*\t10.0.0.1\n12345678901234567890123\n");
    m_list.LoadBanList();
    EXPECT_EQ(m_target.banned, (std::vector<std::string>{"1.2.3.4", "5.6.7.8", "9.9.9.*", "10.0.0.1",
                                                         "1234567890123456789", "0123"}));
}

TEST_F(BanListTest, MissingFileLoadsNothingQuietly)
{
    m_list.LoadBanList();
    EXPECT_TRUE(m_target.banned.empty());
    EXPECT_TRUE(m_output.Lines().empty());
}

TEST_F(BanListTest, AddAppendsEvenTwice)
{
    m_list.AddBan("1.2.3.4");
    m_list.AddBan("5.6.7.8");
    m_list.AddBan("1.2.3.4");
    EXPECT_EQ(Read(BAN_FILE), "1.2.3.4\n5.6.7.8\n1.2.3.4\n");
    EXPECT_EQ(m_target.banned.size(), 3u);

    // The ban holds in memory even when the file cannot be written.
    m_files.fail = FailingFiles::APPEND;
    m_list.AddBan("7.7.7.7");
    EXPECT_EQ(m_target.banned.back(), "7.7.7.7");
    EXPECT_EQ(Read(BAN_FILE), "1.2.3.4\n5.6.7.8\n1.2.3.4\n");
}

TEST_F(BanListTest, UnbanRewritesTheFileAndKeepsABackup)
{
    Write(BAN_FILE, "1.2.3.4\n5.6.7.8\n");
    EXPECT_TRUE(m_list.RemoveBan("1.2.3.4"));
    EXPECT_EQ(m_target.unbanned, (std::vector<std::string>{"1.2.3.4"}));
    EXPECT_EQ(Read(BAN_FILE), "5.6.7.8\n");
    EXPECT_EQ(Read(BAN_BACKUP_FILE), "1.2.3.4\n5.6.7.8\n");
    EXPECT_EQ(Read(BAN_TEMP_FILE), "(missing)");

    EXPECT_FALSE(m_list.RemoveBan("1.2.3.4"));
    EXPECT_EQ(Read(BAN_FILE), "5.6.7.8\n");

    // Matching is exact and whole-token.
    Write(BAN_FILE, "1.2.3.4\n1.2.3.45\n9.9.9.9 1.2.3.4\n");
    EXPECT_TRUE(m_list.RemoveBan("1.2.3.4"));
    EXPECT_EQ(Read(BAN_FILE), "1.2.3.45\n9.9.9.9\n");
}

TEST_F(BanListTest, UnbanWithoutAFile)
{
    EXPECT_FALSE(m_list.RemoveBan("1.2.3.4"));
    EXPECT_TRUE(m_output.Contains("Failed to unban address 1.2.3.4 due to failure to rename banlist.\n"));
    EXPECT_EQ(m_target.unbanned, (std::vector<std::string>{"1.2.3.4"}));  // lifted in memory anyway
    EXPECT_EQ(Read(BAN_FILE), "(missing)");
}

TEST_F(BanListTest, AFailingStepLeavesTheBanFileAsItWas)
{
    const FailingFiles::Fail failures[] = {FailingFiles::WRITE_TEMP, FailingFiles::WRITE_BACKUP,
                                           FailingFiles::RENAME};
    for (FailingFiles::Fail failure : failures) {
        Write(BAN_FILE, "1.2.3.4\n5.6.7.8\n");
        std::remove(BAN_BACKUP_FILE);
        m_files.fail = failure;
        EXPECT_FALSE(m_list.RemoveBan("1.2.3.4")) << failure;
        EXPECT_EQ(Read(BAN_FILE), "1.2.3.4\n5.6.7.8\n") << failure;
        EXPECT_EQ(Read(BAN_TEMP_FILE), "(missing)") << failure;
        EXPECT_TRUE(m_output.ContainsPart("Failed to unban address 1.2.3.4")) << failure;
        m_output.Clear();

        // Once the files work again, the unban goes through.
        m_files.fail = FailingFiles::NONE;
        EXPECT_TRUE(m_list.RemoveBan("1.2.3.4")) << failure;
        EXPECT_EQ(Read(BAN_FILE), "5.6.7.8\n") << failure;
        EXPECT_EQ(Read(BAN_BACKUP_FILE), "1.2.3.4\n5.6.7.8\n") << failure;
    }
}

}  // namespace
