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

// Stands in for the network side and notes each call in order. The addresses are copied into
// strings, so they can be compared after the caller's buffer is gone.
class RecordingTarget final : public IBanTarget {
public:
    void BanAddress(const char* address) override { banned.push_back(address); }
    void UnbanAddress(const char* address) override { unbanned.push_back(address); }
    std::vector<std::string> banned, unbanned;
};

// The real files, with one chosen operation failing.
class FailingFiles final : public IBanFiles {
public:
    // Each value breaks one step. The two writes go through the same method and are told apart by
    // their path.
    enum Fail { NONE, WRITE_TEMP, WRITE_BACKUP, RENAME, APPEND };
    // Stays in force until a test changes it, so a test that wants the files to work again sets it
    // back to NONE.
    Fail fail = NONE;

    // Reading and removing have no failure mode here, so the list can still look at its files and
    // clear up after another step has failed.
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
        // The real append isn't reached when the failure is on, so the ban file keeps its exact
        // content.
        return fail != APPEND && Real().Append(path, content);
    }
    bool Remove(const char* path) override { return Real().Remove(path); }
    // A failing rename leaves both files in place, so the temporary file is still there for the
    // caller to remove.
    bool Rename(const char* from, const char* to) override { return fail != RENAME && Real().Rename(from, to); }

private:
    static IBanFiles& Real() { return StdioBanFiles(); }
};

// Gives each test its own directory, a recording target, files that can fail and a list wired to
// both.
class BanListTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes the framework skip the test body, so no ban file is written
    // when the directory could not be set up.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.Ok());
    }
    void TearDown() override { EXPECT_TRUE(m_dir.Restore()); }
    // Opening the stream empties an existing file, so a second Write replaces the content and
    // doesn't add to it. Binary mode keeps carriage returns as given.
    static void Write(const char* path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }
    static std::string Read(const char* path)
    {
        std::ifstream in(path, std::ios::binary);
        // The marker tells an absent file from an empty one, a difference several tests depend on.
        if (!in)
            return "(missing)";
        std::stringstream buffer;
        buffer << in.rdbuf();
        return buffer.str();
    }

    // Declaration order matters: the target and the files are built before the list that is given
    // them and destroyed after it. The list works on this very m_files, which is why changing its
    // fail member in mid-test takes effect.
    ScopedWorkDir m_dir{"tazu-banlist"};
    RecordingTarget m_target;
    FailingFiles m_files;
    CBanList m_list{m_target, m_files};
    OutputCapture m_output;
};

TEST_F(BanListTest, LoadsEveryAddressAndWarnsOncePerMalformedLine)
{
    Write(BAN_FILE, "1.2.3.4\n5.6.7.8\r\n  9.9.9.*\t10.0.0.1\n12345678901234567890123\n"
                    "bad 7.7.7.7 worse\n\n" + std::string(300, 'x') + "1.2.3.4\n4.4.4.4");
    m_list.LoadBanList();
    // A long text is no address, not a string of 19-character ones.
    EXPECT_EQ(m_target.banned,
              (std::vector<std::string>{"1.2.3.4", "5.6.7.8", "9.9.9.*", "10.0.0.1", "7.7.7.7", "4.4.4.4"}));
    const std::string warning = "Warning: tazu-svr.banlist line ";
    // The word of 23 digits is quoted whole, whereas the one of 307 characters is cut to 40 and
    // marked with dots.
    EXPECT_EQ(m_output.Lines(),
              (std::vector<std::string>{
                  warning + "4: '12345678901234567890123' is no IPv4 address; skipped and left in the file.",
                  warning + "5: 'bad' is no IPv4 address; skipped and left in the file.",
                  warning + "7: '" + std::string(40, 'x') + "...' is no IPv4 address; skipped and left in the file.",
              }));
}

TEST(BanAddress, OnlyWhatTheNetworkBanListCanHold)
{
    // An address is exactly four parts from 0 to 255, with no leading zero, sign, space or line
    // end. A star replaces a whole part and only further stars may follow it: "10.0.*.*" passes,
    // "1.2.*.4" doesn't. The part with eleven digits is too large for 32 bits and must be refused,
    // not wrapped into range.
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"1.2.3.4", true},         {"255.255.255.255", true}, {"0.0.0.0", true},    {"10.0.0.*", true},
        {"10.0.*.*", true},        {"*.*.*.*", true},         {"", false},          {"1.2.3", false},
        {"1.2.3.4.5", false},      {"1.2.3.256", false},      {"1.2.3.04", false},  {"1.2.*.4", false},
        {"1.2.3.4 5.6.7.8", false}, {"1.2.3.4\n", false},    {" 1.2.3.4", false},  {"1..3.4", false},
        {"1.2.3.**", false},       {"a.b.c.d", false},        {"1.2.3.-4", false},  {"1000.2.3.4", false},
        {"1.2.3.4x", false},       {"example.com", false},    {"1.2.3.44444444444", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.ok, IsBanAddress(c.text)) << c.text;
    EXPECT_FALSE(IsBanAddress(nullptr));
}

// A refused address must stop before both effects: nothing reaches the target and the file keeps
// its bytes, down to the absent final line feed.
TEST_F(BanListTest, AnythingButAnAddressIsNeitherBannedNorWritten)
{
    Write(BAN_FILE, "5.6.7.8");  // edited by hand, no final line feed
    EXPECT_FALSE(m_list.AddBan(std::string(300, '1').c_str()));
    EXPECT_FALSE(m_list.AddBan("1.2.3.4 9.9.9.9"));
    EXPECT_FALSE(m_list.AddBan(nullptr));
    EXPECT_TRUE(m_target.banned.empty());
    EXPECT_EQ(Read(BAN_FILE), "5.6.7.8");
    // A real address does not join the unfinished last line.
    EXPECT_TRUE(m_list.AddBan("1.2.3.4"));
    // The list adds the absent line feed before its own entry. Without it the file would read
    // "5.6.7.81.2.3.4", which loses both addresses.
    EXPECT_EQ(Read(BAN_FILE), "5.6.7.8\n1.2.3.4\n");
}

// Lines that don't contain the address are copied unchanged, including a long one ending in a
// carriage return.
TEST_F(BanListTest, UnbanKeepsMalformedLinesAsTheyAre)
{
    const std::string odd = "# banned by hand, " + std::string(300, 'x') + "\r\n";
    Write(BAN_FILE, odd + "1.2.3.4\n9.9.9.9   1.2.3.4 junk\n5.6.7.8");
    EXPECT_TRUE(m_list.RemoveBan("1.2.3.4"));
    EXPECT_EQ(Read(BAN_FILE), odd + "9.9.9.9\njunk\n5.6.7.8\n");
}

// No ban file is a normal state, as on a server that has never banned anyone, so it yields neither
// bans nor a warning.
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

// Follows one unban through its files: the new content goes live, the backup keeps the old
// content, and no temporary file is left behind.
TEST_F(BanListTest, UnbanRewritesTheFileAndKeepsABackup)
{
    Write(BAN_FILE, "1.2.3.4\n5.6.7.8\n");
    EXPECT_TRUE(m_list.RemoveBan("1.2.3.4"));
    EXPECT_EQ(m_target.unbanned, (std::vector<std::string>{"1.2.3.4"}));
    EXPECT_EQ(Read(BAN_FILE), "5.6.7.8\n");
    EXPECT_EQ(Read(BAN_BACKUP_FILE), "1.2.3.4\n5.6.7.8\n");
    EXPECT_EQ(Read(BAN_TEMP_FILE), "(missing)");

    // The address is no longer in the file, so the second call reports false and leaves the file
    // alone.
    EXPECT_FALSE(m_list.RemoveBan("1.2.3.4"));
    EXPECT_EQ(Read(BAN_FILE), "5.6.7.8\n");

    // Matching is exact and whole-token.
    Write(BAN_FILE, "1.2.3.4\n1.2.3.45\n9.9.9.9 1.2.3.4\n");
    EXPECT_TRUE(m_list.RemoveBan("1.2.3.4"));
    EXPECT_EQ(Read(BAN_FILE), "1.2.3.45\n9.9.9.9\n");
}

// With no file to rewrite the call reports failure, yet the target has already been told to lift
// the ban. It must not create an empty ban file on the way.
TEST_F(BanListTest, UnbanWithoutAFile)
{
    EXPECT_FALSE(m_list.RemoveBan("1.2.3.4"));
    EXPECT_TRUE(m_output.Contains("Failed to unban address 1.2.3.4 due to failure to rename banlist.\n"));
    EXPECT_EQ(m_target.unbanned, (std::vector<std::string>{"1.2.3.4"}));  // lifted in memory anyway
    EXPECT_EQ(Read(BAN_FILE), "(missing)");
}

// Breaks each step of the rewrite in turn. Whichever one fails, the ban file must keep both
// addresses and the temporary file must be gone, even when it was only half written.
TEST_F(BanListTest, AFailingStepLeavesTheBanFileAsItWas)
{
    const FailingFiles::Fail failures[] = {FailingFiles::WRITE_TEMP, FailingFiles::WRITE_BACKUP,
                                           FailingFiles::RENAME};
    for (FailingFiles::Fail failure : failures) {
        Write(BAN_FILE, "1.2.3.4\n5.6.7.8\n");
        // Clears the backup of the round before, so the check at the end of this round can only
        // pass on a backup made now.
        std::remove(BAN_BACKUP_FILE);
        m_files.fail = failure;
        EXPECT_FALSE(m_list.RemoveBan("1.2.3.4")) << failure;
        EXPECT_EQ(Read(BAN_FILE), "1.2.3.4\n5.6.7.8\n") << failure;
        EXPECT_EQ(Read(BAN_TEMP_FILE), "(missing)") << failure;
        EXPECT_TRUE(m_output.ContainsPart("Failed to unban address 1.2.3.4")) << failure;
        // Without this, the message of this round would satisfy the same check in the next.
        m_output.Clear();

        // Once the files work again, the unban goes through.
        m_files.fail = FailingFiles::NONE;
        // Shows that a failed attempt leaves nothing behind that blocks a later one: the same list
        // object succeeds and the backup holds the full old content.
        EXPECT_TRUE(m_list.RemoveBan("1.2.3.4")) << failure;
        EXPECT_EQ(Read(BAN_FILE), "5.6.7.8\n") << failure;
        EXPECT_EQ(Read(BAN_BACKUP_FILE), "1.2.3.4\n5.6.7.8\n") << failure;
    }
}

}  // namespace
