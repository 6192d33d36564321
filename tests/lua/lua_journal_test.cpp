// A journalled session of a Lua game mode replays with the same random
// numbers: the server hands the scripts a seed it records, and the replay
// hands them the same one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/journal_replay.h"
#include "core/server.h"
#include "journal/journal.h"
#include "lua_support.h"
#include "support/files.h"
#include "support/output_capture.h"

namespace {

namespace fs = std::filesystem;

// The script's draws, as its log line shows them.
std::string Draws(const OutputCapture& output)
{
    for (const std::string& line : output.Lines())
        if (line.find("draws ") != std::string::npos)
            return line.substr(line.find("draws "));
    return "";
}

TEST(LuaJournal, ARecordedSessionDrawsTheSameRandomNumbersInItsReplay)
{
    unsetenv("TAZU_LUA_SEED");
    TempDir kept("tazu-lua-journal");
    std::string journal, recorded;
    {
        ServerOptions options = lua_test::WithScripts(
            {{"dice.lua", "print('draws ' .. math.random(1, 1000000000) .. ' ' .. math.random(1, 1000000000))\n"}});
        options.configLines.push_back("journal 1");
        ServerFixture fixture(options);
        ASSERT_TRUE(fixture.Started());
        fixture.TickFor(5, 5);
        recorded = Draws(fixture.Output());
        ASSERT_FALSE(recorded.empty());
        CJournal* writer = fixture.Server().GetJournalWriter();
        ASSERT_NE(writer, nullptr);
        journal = kept.Path() + "/session.tzj";
        ASSERT_EQ(link((fixture.Directory() + "/" + writer->Path()).c_str(), journal.c_str()), 0);
        for (const char* folder : {"plugins", "scripts"})
            fs::copy(fixture.Directory() + "/" + folder, kept.Path() + "/" + folder, fs::copy_options::recursive);
    }
    // Another seed in the environment must not matter: the journal's wins.
    setenv("TAZU_LUA_SEED", "12345", 1);
    OutputCapture output;
    ReplayOptions options;
    options.journal = journal;
    options.folder = kept.Path();
    std::string lines;
    const ReplayResult result = ReplayJournal(options, [&](const std::string& line) { lines += line + "\n"; });
    unsetenv("TAZU_LUA_SEED");
    EXPECT_EQ(result.outcome, ReplayResult::Outcome::Matched) << lines;
    EXPECT_EQ(Draws(output), recorded);
}

}  // namespace
