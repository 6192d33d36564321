// The texts of the server's own announcements.
#include <gtest/gtest.h>

#include <string>

#include "players/announce.h"

namespace {

// Runs through a small table in which a reason's position is its code, then probes both sides of
// the valid range.
TEST(Announce, DisconnectSuffixes)
{
    // Codes 1 and 5 are inside the table yet have no suffix, so an empty text is a normal answer
    // as well as the one for unknown codes.
    const char* expected[] = {" (timeout)", "", " (kicked)", " (crashed)", " (probable cheating)", ""};
    for (int reason = 0; reason < 6; ++reason)
        EXPECT_STREQ(DisconnectSuffix(reason), expected[reason]) << reason;
    // The result has to be an empty string and not null: EXPECT_STREQ treats the two as different.
    EXPECT_STREQ(DisconnectSuffix(255), "");
    EXPECT_STREQ(DisconnectSuffix(-1), "");
}

// Samples both name tables at their first entry, at the last one and just past it, so a table that
// gains or loses a row shows up here.
TEST(Announce, NameTablesAndTheirEnds)
{
    EXPECT_STREQ(DeathReasonName(0), "fists");
    EXPECT_STREQ(DeathReasonName(22), "a Tec9");
    // Code 37 is a gap inside the table: later codes such as 50 and 60 have names again, so a
    // lookup can't take the first unnamed code for the end.
    EXPECT_STREQ(DeathReasonName(37), "unknown");
    EXPECT_STREQ(DeathReasonName(50), "water");
    EXPECT_STREQ(DeathReasonName(60), "helicopter blades");
    // 69 is the last named cause, and 70 already falls outside the table.
    EXPECT_STREQ(DeathReasonName(69), "nothing");
    EXPECT_STREQ(DeathReasonName(70), "unknown");
    EXPECT_STREQ(DeathReasonName(-1), "unknown");
    EXPECT_STREQ(BodyPartName(0), "to body");
    EXPECT_STREQ(BodyPartName(6), "to head");
    // Part 7 reads as a phrase of its own, without the "to" of the others; 8 is the first code
    // past the end.
    EXPECT_STREQ(BodyPartName(7), "hitting his car");
    EXPECT_STREQ(BodyPartName(8), "unknown");
    EXPECT_STREQ(BodyPartName(-3), "unknown");
}

// Checks the line for a death with a killer. Colours are written as at least six hex digits:
// 0x00FF00 keeps its leading zeros, while 0xFFFFFFFF appears with all eight.
TEST(Announce, KillLines)
{
    struct Case {
        int reason, bodyPart;
        const char* text;
    } cases[] = {
        {22, 6, "*> [#00FF00]Killer[$FF] killed [#FFFFFFFF]Victim[$FF] with a Tec9 to head. <*"},
        {0, 9, "*> [#00FF00]Killer[$FF] killed [#FFFFFFFF]Victim[$FF] with fists unknown. <*"},
        {100, 1, "*> [#00FF00]Killer[$FF] killed [#FFFFFFFF]Victim[$FF] with unknown to torso. <*"},
        // Causes that name no body part.
        {41, 6, "*> [#00FF00]Killer[$FF] killed [#FFFFFFFF]Victim[$FF] with an explosion. <*"},
        {14, 0, "*> [#00FF00]Killer[$FF] killed [#FFFFFFFF]Victim[$FF] with tear gas. <*"},
        {31, 0, "*> [#00FF00]Killer[$FF] killed [#FFFFFFFF]Victim[$FF] with fire. <*"},
        {39, 7, "*> [#00FF00]Killer[$FF] killed [#FFFFFFFF]Victim[$FF] with a car. <*"},
        {40, 0, "*> [#00FF00]Killer[$FF] killed [#FFFFFFFF]Victim[$FF] with a car. <*"},
        {44, 0, "*> [#00FF00]Killer[$FF] killed [#FFFFFFFF]Victim[$FF] with collision. <*"},
        {51, 0, "*> [#00FF00]Killer[$FF] killed [#FFFFFFFF]Victim[$FF] with collision. <*"},
    };
    // The victim comes first in the arguments though the killer comes first in the text, so names
    // or colours passed the wrong way round fail here.
    for (const Case& c : cases)
        EXPECT_EQ(FormatDeathText("Victim", 0xFFFFFFFFu, "Killer", 0x00FF00u, c.reason, c.bodyPart), c.text)
            << c.reason;
}

// A null killer selects another set of phrases, chosen by the cause and, for cause 39, by the body
// part too: 39 with part 7 is a car crash, 39 with part 3 a fall. Cause 40 gives a fall even with
// part 7, and a named weapon such as 22 ends in the general phrase.
TEST(Announce, DeathsWithoutAKiller)
{
    struct Case {
        int reason, bodyPart;
        const char* text;
    } cases[] = {
        {43, 0, "drowned"},         {50, 0, "drowned"},
        {70, 0, "committed suicide"},
        {41, 0, "exploded"},        {51, 0, "exploded"},
        {39, 7, "died in a car crash"},
        {39, 3, "fell to death"},   {40, 7, "fell to death"}, {44, 0, "fell to death"},
        {31, 0, "burned to death"},
        {14, 0, "choked to death"},
        {100, 0, "died for some reason"}, {22, 6, "died for some reason"}, {-1, 0, "died for some reason"},
    };
    // The killer's colour is passed as 0 and must leave no mark in the text.
    for (const Case& c : cases)
        EXPECT_EQ(FormatDeathText("Vic", 0x00FF00u, nullptr, 0, c.reason, c.bodyPart),
                  std::string("*> [#00FF00]Vic[$FF] ") + c.text + ". <*")
            << c.reason << " " << c.bodyPart;
}

}  // namespace
