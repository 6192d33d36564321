// The traffic totals the server tells its plugins with plugin_net_stats 1:
// once a second of tick time, cumulative, and never without the key.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/server.h"
#include "journal/journal.h"
#include "journal/journal_reader.h"
#include "support/files.h"
#include "support/server_fixture.h"
#include "support/server_messages.h"

#include "funcs_support.h"

namespace {

using namespace funcs_test;

struct Totals {
    uint64_t bytesIn = 0, bytesOut = 0, messagesIn = 0, messagesOut = 0;
};

// The traffic broadcasts the plugin heard, read back; a text that is not
// exactly the documented form fails the test.
std::vector<Totals> Heard(const ScriptableApi* api)
{
    const std::string prefix = "OnPluginBroadcast " + std::to_string(TAZU_NET_STATS_BROADCAST) + " ";
    std::vector<Totals> heard;
    for (const std::string& event : Events(api, 3)) {
        if (event.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string text = event.substr(prefix.size());
        Totals t;
        int used = 0;
        const int n = std::sscanf(text.c_str(),
                                  "bytes_in=%" SCNu64 " bytes_out=%" SCNu64 " messages_in=%" SCNu64
                                  " messages_out=%" SCNu64 "%n",
                                  &t.bytesIn, &t.bytesOut, &t.messagesIn, &t.messagesOut, &used);
        EXPECT_EQ(n, 4) << text;
        EXPECT_EQ(static_cast<size_t>(used), text.size()) << "nothing after the four fields: " << text;
        heard.push_back(t);
    }
    return heard;
}

ServerOptions WithNetStats(bool on)
{
    ServerOptions options = WithScriptables({"scriptable"});
    if (on)
        options.configLines.push_back("plugin_net_stats 1");
    return options;
}

TEST(PluginNetStats, ComeOnceASecondOfServerTimeWithGrowingTotals)
{
    EXPECT_EQ(0x5453544Eu, TAZU_NET_STATS_BROADCAST);
    ServerFixture fixture(WithNetStats(true));
    ASSERT_TRUE(fixture.Started());
    ScriptableApi* api = Scriptable("scriptable");
    ASSERT_NE(api, nullptr);
    // Joining ticks without moving the clock: no second has passed yet.
    ASSERT_NE(QuietPlayer(fixture, "First"), nullptr);
    EXPECT_TRUE(Heard(api).empty());

    // Two seconds in quarter-second ticks: two broadcasts, on the second.
    fixture.TickFor(3, 250);
    EXPECT_TRUE(Heard(api).empty()) << "750 ms is not a second";
    fixture.TickFor(5, 250);
    std::vector<Totals> heard = Heard(api);
    ASSERT_EQ(heard.size(), 2u);
    const Totals first = heard[1];
    EXPECT_GT(first.messagesIn, 0u);
    EXPECT_GT(first.bytesIn, first.messagesIn) << "the join request alone is longer than a byte";
    EXPECT_GT(first.messagesOut, 0u);
    EXPECT_GT(first.bytesOut, first.messagesOut);

    // Another player joins between two broadcasts; the next one counts its
    // traffic on top of what came before.
    ASSERT_NE(QuietPlayer(fixture, "Second"), nullptr);
    fixture.TickFor(4, 250);
    heard = Heard(api);
    ASSERT_EQ(heard.size(), 3u);
    const Totals second = heard[2];
    EXPECT_GT(second.messagesIn, first.messagesIn);
    EXPECT_GT(second.bytesIn, first.bytesIn);
    EXPECT_GT(second.messagesOut, first.messagesOut);
    EXPECT_GT(second.bytesOut, first.bytesOut);

    // A long pass gives one broadcast, not one per second it spanned: the
    // totals lose nothing by it.
    fixture.Tick(5000);
    heard = Heard(api);
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_GE(heard[3].bytesOut, second.bytesOut);
}

TEST(PluginNetStats, NeverComeWithoutTheKey)
{
    ServerFixture fixture(WithNetStats(false));
    ASSERT_TRUE(fixture.Started());
    ScriptableApi* api = Scriptable("scriptable");
    ASSERT_NE(api, nullptr);
    ASSERT_NE(QuietPlayer(fixture, "Alone"), nullptr);
    fixture.TickFor(20, 500);
    EXPECT_TRUE(Heard(api).empty());
    EXPECT_GE(api->eventCount, 1) << "the plugin heard the rest of the server";
}

// A journal of a server with the key keeps it, so that its replay raises
// the broadcasts at the same passes; without the key its header is as it
// always was.
TEST(PluginNetStats, AJournalKeepsTheKeyOnlyWhenItIsOn)
{
    for (const bool on : {true, false}) {
        TempDir folder("tazu-net-stats-journal");
        const std::string copy = folder.Path() + "/session.tzj";
        {
            ServerOptions options = WithNetStats(on);
            options.configLines.push_back("journal 1");
            ServerFixture fixture(options);
            ASSERT_TRUE(fixture.Started());
            CJournal* journal = fixture.Server().GetJournalWriter();
            ASSERT_NE(journal, nullptr);
            fixture.TickFor(3, 500);
            const std::string source = fixture.Directory() + "/" + journal->Path();
            ASSERT_EQ(link(source.c_str(), copy.c_str()), 0) << source;
        }
        CJournalReader reader;
        ASSERT_TRUE(reader.Open(copy)) << reader.Error();
        std::vector<std::string> kept;
        for (const auto& line : reader.Header())
            if (line.first == "config" && line.second.rfind("plugin_net_stats", 0) == 0)
                kept.push_back(line.second);
        EXPECT_EQ(kept, on ? std::vector<std::string>{"plugin_net_stats 1"} : std::vector<std::string>{});
    }
}

}  // namespace
