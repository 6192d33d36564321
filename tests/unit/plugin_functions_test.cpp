// The function table's shared rules (last error, text copying, formatted
// text) and the slots that need no server: version, registry, broadcast,
// log, last error, stop.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/stop_flag.h"
#include "plugins/function_table.h"
#include "plugins/plugin_manager.h"
#include "support/output_capture.h"

namespace {

class PluginFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The table works on the process-wide manager, so these tests use that one and not their
        // own. After the reset the ids start at 0 again, which several tests rely on.
        PluginManager().Reset();
        m_funcs = PluginManager().GetFunctions();
    }
    void TearDown() override { PluginManager().Reset(); }

    PluginFuncs* m_funcs = nullptr;
};

TEST_F(PluginFunctionsTest, TheTableIsFilledOnceWithItsSizeAndTheServerSlots)
{
    // The size itself is the header's static assertion; here: it is filled in.
    EXPECT_EQ(m_funcs->structSize, sizeof(PluginFuncs));
    // The same address each time, so a plugin may keep the pointer it was given.
    EXPECT_EQ(m_funcs, PluginManager().GetFunctions());
    EXPECT_NE(m_funcs->GetServerVersion, nullptr);
    EXPECT_NE(m_funcs->LogMessage, nullptr);
    EXPECT_NE(m_funcs->GetLastFunctionError, nullptr);
    EXPECT_NE(m_funcs->StopServer, nullptr);
    EXPECT_EQ(m_funcs->GetServerVersion(), 67000u);
}

TEST_F(PluginFunctionsTest, TextGettersFollowTheCopyRule)
{
    // The size counts the terminator: "ninechars" has 9 characters and needs 10 bytes. With 5 it
    // is cut to "nine", and the code reports the cut.
    struct Row {
        const char* value;
        size_t size;
        int32_t code;
        const char* copied;
    };
    const Row rows[] = {
        {"ninechars", 5, OutputTruncated, "nine"},
        {"ninechars", 10, Ok, "ninechars"},
        {"ninechars", 9, OutputTruncated, "ninechar"},  // exactly the length: no room for the NUL
        {"", 1, Ok, ""},
        {"x", 1, OutputTruncated, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.value) + " into " + std::to_string(row.size));
        char buffer[16];
        // The filler makes a stray write visible: the byte just past the given size must still be
        // '#'. The largest size is 10, so that byte lies inside the buffer.
        std::memset(buffer, '#', sizeof(buffer));
        EXPECT_EQ(CopyTextOut(buffer, row.size, row.value), row.code);
        EXPECT_STREQ(buffer, row.copied);
        EXPECT_EQ(buffer[row.size], '#') << "nothing written past the size";
    }

    char untouched[4] = {'#', '#', '#', '#'};
    // With size 0 there is no room even for the terminator, so nothing is written.
    EXPECT_EQ(CopyTextOut(untouched, 0, "abc"), OutputTruncated);
    EXPECT_EQ(untouched[0], '#');
    EXPECT_EQ(CopyTextOut(nullptr, 8, "abc"), NullPointer);
}

TEST_F(PluginFunctionsTest, TextSettersStoreTheCutTextAndSayItWasTooLong)
{
    char field[24] = "before";
    std::string fits(23, 'a');
    std::string tooLong(24, 'b');

    EXPECT_EQ(CopyTextIn(field, sizeof(field), fits.c_str()), Ok);
    EXPECT_EQ(std::string(field), fits);
    // The code does not mean that nothing was stored: a 24-byte field takes the first 23
    // characters and the terminator. A null input, by contrast, leaves the field as it was.
    EXPECT_EQ(CopyTextIn(field, sizeof(field), tooLong.c_str()), InputTooLong);
    EXPECT_EQ(std::string(field), std::string(23, 'b'));
    EXPECT_EQ(CopyTextIn(field, sizeof(field), nullptr), NullPointer);
    EXPECT_EQ(std::string(field), std::string(23, 'b'));
}

// Format takes a va_list, which can be built only inside a variadic function, so the tests go
// through this one.
int32_t FormatForTest(CFormattedText& text, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int32_t code = text.Format(format, args);
    va_end(args);
    return code;
}

TEST_F(PluginFunctionsTest, FormattedTextIsCutAt8191Characters)
{
    struct Row {
        size_t length;
        int32_t code;
        size_t kept;
    };
    // The first two rows sit on either side of the limit: 8191 characters fit whole, and one more
    // is cut and reported.
    const Row rows[] = {{8191, Ok, 8191}, {8192, InputTooLong, 8191}, {9000, InputTooLong, 8191}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.length);
        std::string long_(row.length, 'z');
        CFormattedText text;
        EXPECT_EQ(FormatForTest(text, "%s", long_.c_str()), row.code);
        EXPECT_EQ(text.Length(), row.kept);
        EXPECT_EQ(std::strlen(text.Text()), row.kept);
    }
    CFormattedText text;
    EXPECT_EQ(FormatForTest(text, "%d-%s", 7, "x"), Ok);
    EXPECT_STREQ(text.Text(), "7-x");
    // The same object held "7-x" a moment ago. A null format empties it, so stale text cannot be
    // taken for the result.
    EXPECT_EQ(FormatForTest(text, nullptr), NullPointer);
    EXPECT_STREQ(text.Text(), "");
}

TEST_F(PluginFunctionsTest, LogMessageWritesTheFormattedTextOnceAndLiterally)
{
    OutputCapture output;

    // The argument itself contains %d. If the finished text were used as a format once more, that
    // part would be replaced or read a missing argument.
    EXPECT_EQ(m_funcs->LogMessage("%s", "100%d done"), Ok);
    EXPECT_EQ(m_funcs->LogMessage("player %d joined", 5), Ok);
    EXPECT_EQ(m_funcs->LogMessage(nullptr), NullPointer);
    EXPECT_EQ(m_funcs->GetLastFunctionError(), NullPointer);

    std::string huge(9000, 'q');
    EXPECT_EQ(m_funcs->LogMessage("%s", huge.c_str()), InputTooLong);
    EXPECT_EQ(m_funcs->GetLastFunctionError(), InputTooLong);

    std::vector<std::string> lines = output.LogLines();
    // Four calls but three lines, as the null format writes none. The huge text is cut twice: to
    // 8191 characters by the formatting, then to 511 by the output.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "100%d done");
    EXPECT_EQ(lines[1], "player 5 joined");
    EXPECT_EQ(lines[2], std::string(511, 'q')) << "the output routine keeps 511 characters of a line";
}

TEST_F(PluginFunctionsTest, TheLastErrorDescribesTheLastCallAndReadingItChangesNothing)
{
    int id = PluginManager().RegisterPlugin("only", nullptr);
    PluginInfo info{};
    info.structSize = sizeof(info);

    EXPECT_EQ(m_funcs->GetPluginInfo(7, &info), NotFound);
    // Read twice in a row, because reading the error must neither clear it nor count as a call
    // that sets it. The successful GetPluginCount below resets it to Ok.
    EXPECT_EQ(m_funcs->GetLastFunctionError(), NotFound);
    EXPECT_EQ(m_funcs->GetLastFunctionError(), NotFound);
    EXPECT_EQ(m_funcs->GetPluginCount(), 1);
    EXPECT_EQ(m_funcs->GetLastFunctionError(), Ok);

    // A null pointer alone does not tell a missing plugin from one without exports; the last error
    // does.
    EXPECT_EQ(m_funcs->GetPluginExports(9, nullptr), nullptr);
    EXPECT_EQ(m_funcs->GetLastFunctionError(), NotFound);
    EXPECT_EQ(m_funcs->GetServerVersion(), 67000u);
    EXPECT_EQ(m_funcs->GetLastFunctionError(), Ok);
    EXPECT_EQ(m_funcs->GetPluginInfo(id, &info), Ok);
}

TEST_F(PluginFunctionsTest, GetPluginInfoCopiesAsMuchAsTheCallerAsksFor)
{
    int first = PluginManager().RegisterPlugin("first", nullptr);
    int second = PluginManager().RegisterPlugin("second", nullptr);
    PluginManager().GetInfo(second)->pluginValue = 0xABCD;
    ASSERT_EQ(first, 0);

    PluginInfo info;
    // The pattern shows which bytes were written: after a request for 8 bytes the size and the id
    // have changed, and the name still holds 0x5A.
    std::memset(&info, 0x5A, sizeof(info));
    info.structSize = 8;
    EXPECT_EQ(m_funcs->GetPluginInfo(second, &info), Ok);
    // The call replaced the 8 by the record's own size, so a caller has to set structSize again
    // before each call, as is done below.
    EXPECT_EQ(info.structSize, 48u);
    EXPECT_EQ(info.pluginId, 1u);
    EXPECT_EQ(static_cast<unsigned char>(info.name[0]), 0x5A) << "nothing beyond the first 8 bytes";

    info.structSize = 1000;  // more than there is: the whole record
    EXPECT_EQ(m_funcs->GetPluginInfo(second, &info), Ok);
    EXPECT_STREQ(info.name, "second");
    EXPECT_EQ(info.pluginValue, 0xABCDu);

    EXPECT_EQ(m_funcs->GetPluginInfo(second, nullptr), NullPointer);
    EXPECT_EQ(m_funcs->GetPluginInfo(-1, &info), NotFound);
    EXPECT_EQ(m_funcs->GetPluginInfo(2, &info), NotFound);
}

TEST_F(PluginFunctionsTest, FindPluginIgnoresAsciiCaseAndComparesAtMost32Characters)
{
    PluginManager().RegisterPlugin("GameMode", nullptr);
    PluginManager().RegisterPlugin("admin", nullptr);
    PluginManager().RegisterPlugin("ADMIN", nullptr);
    // A plugin may fill all 32 bytes of its name, leaving no terminator.
    int full = PluginManager().RegisterPlugin("", nullptr);
    // No terminator remains inside the 32 bytes, so a comparison that waited for one would run
    // past the end of the name.
    std::memcpy(PluginManager().GetInfo(full)->name, std::string(32, 'n').c_str(), 32);

    EXPECT_EQ(m_funcs->FindPlugin("gamemode"), 0);
    EXPECT_EQ(m_funcs->FindPlugin("Admin"), 1) << "the lowest id wins";
    // A prefix is not a match. Finding nothing gives -1 with the last error at Ok, whereas the
    // null name below gives -1 with NullPointer.
    EXPECT_EQ(m_funcs->FindPlugin("game"), -1);
    EXPECT_EQ(m_funcs->GetLastFunctionError(), Ok);
    // 36 characters still match, because the comparison ends after 32.
    EXPECT_EQ(m_funcs->FindPlugin((std::string(32, 'N') + "tail").c_str()), full);
    // A null name is a plugin's mistake; it must not bring the server down.
    EXPECT_EQ(m_funcs->FindPlugin(nullptr), -1);
    EXPECT_EQ(m_funcs->GetLastFunctionError(), NullPointer);
}

TEST_F(PluginFunctionsTest, ExportsAreStoredPerPlugin)
{
    PluginManager().RegisterPlugin("a", nullptr);
    PluginManager().RegisterPlugin("b", nullptr);
    // The address given is the address handed out later, so the table is not copied and must stay
    // alive; static ensures that here.
    static const int table[4] = {1, 2, 3, 4};

    EXPECT_EQ(m_funcs->SetPluginExports(1, table, sizeof(table)), Ok);
    EXPECT_EQ(m_funcs->SetPluginExports(2, table, sizeof(table)), NotFound);
    EXPECT_EQ(m_funcs->SetPluginExports(-1, table, sizeof(table)), NotFound);

    size_t size = 99;
    EXPECT_EQ(m_funcs->GetPluginExports(1, &size), table);
    EXPECT_EQ(size, sizeof(table));
    EXPECT_EQ(m_funcs->GetPluginExports(0, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(m_funcs->GetLastFunctionError(), Ok) << "no exports yet is not an error";
    EXPECT_EQ(m_funcs->GetPluginExports(1, nullptr), table) << "a null size pointer is skipped";
    // Set to a wrong value again, to show that the size is written as 0 on the failing path too.
    size = 99;
    EXPECT_EQ(m_funcs->GetPluginExports(2, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(m_funcs->GetLastFunctionError(), NotFound);
}

// Broadcast receivers: each records what it got, and the first one also
// calls a function that fails, to show that the broadcast's own result is
// what remains as the last error.
std::vector<std::string> g_broadcasts;

void TAZU_CALL FirstReceiver(uint32_t identifier, const char* text)
{
    g_broadcasts.push_back("first " + std::to_string(identifier) + " " + text);
    // Fails on purpose and leaves an error behind in the middle of the broadcast. The sender must
    // still read the broadcast's own result, so that has to be stored after the last receiver
    // returns.
    PluginManager().GetFunctions()->GetPluginInfo(99, nullptr);
}

void TAZU_CALL SecondReceiver(uint32_t identifier, const char* text)
{
    g_broadcasts.push_back("second " + std::to_string(identifier) + " " + text);
}

TEST_F(PluginFunctionsTest, BroadcastReachesEveryPluginAndSetsTheLastErrorLast)
{
    g_broadcasts.clear();
    PluginManager().GetCallbacks(PluginManager().RegisterPlugin("sender", nullptr))->OnPluginBroadcast = FirstReceiver;
    PluginManager().RegisterPlugin("deaf", nullptr);
    PluginManager().GetCallbacks(PluginManager().RegisterPlugin("other", nullptr))->OnPluginBroadcast = SecondReceiver;

    // The text is formatted once, before it is handed out: the %s given as an argument arrives
    // literally. 0xC0FFEE is 12648430 in decimal. The plugin without a callback is skipped.
    EXPECT_EQ(m_funcs->BroadcastToPlugins(0xC0FFEE, "round %d of %s", 3, "%s"), Ok);
    EXPECT_EQ(m_funcs->GetLastFunctionError(), Ok);
    EXPECT_EQ(g_broadcasts, (std::vector<std::string>{"first 12648430 round 3 of %s", "second 12648430 round 3 of %s"}));

    g_broadcasts.clear();
    // A null format stops the broadcast before any receiver is called, unlike a text that is too
    // long, which is cut to 8191 characters and still delivered.
    EXPECT_EQ(m_funcs->BroadcastToPlugins(1, nullptr), NullPointer);
    EXPECT_TRUE(g_broadcasts.empty());

    std::string huge(9000, 'h');
    EXPECT_EQ(m_funcs->BroadcastToPlugins(2, "%s", huge.c_str()), InputTooLong);
    ASSERT_EQ(g_broadcasts.size(), 2u);
    EXPECT_EQ(g_broadcasts[1], "second 2 " + std::string(8191, 'h'));
    EXPECT_EQ(m_funcs->GetLastFunctionError(), InputTooLong);
}

TEST_F(PluginFunctionsTest, StopServerSetsTheStopFlag)
{
    // The flag is shared by the process. It is cleared first so that an old request cannot pass
    // the test, and again afterwards so that later tests do not see this one.
    ClearStopRequest();
    EXPECT_EQ(m_funcs->StopServer(), Ok);
    EXPECT_TRUE(IsStopRequested());
    ClearStopRequest();
}

}  // namespace

TEST_F(PluginFunctionsTest, EverySlotOfTheTableHasAnImplementation)
{
    std::vector<std::string> empty;
// TAZU_FUNCS applies this macro to the entries of the table's list, so a slot added there is
// checked without a change here. Empty slots are collected with number and name, and one failure
// lists them together.
#define TAZU_EXPECT_FILLED_(slot, result, name, params) \
    if (m_funcs->name == nullptr)                          \
        empty.push_back(std::to_string(slot) + " " #name);
    TAZU_FUNCS(TAZU_EXPECT_FILLED_)
#undef TAZU_EXPECT_FILLED_
    EXPECT_TRUE(empty.empty()) << "slots without an implementation: " << ::testing::PrintToString(empty);
}
