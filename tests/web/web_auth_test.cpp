// The web admin's pieces on their own: web.cfg, the lockout and the
// sessions, where time is a number the test chooses.
#include <gtest/gtest.h>

#include "web_auth.h"
#include "web_config.h"

namespace {

using namespace tazu_web;

// Checks the config parser, the sign-in lockout, the session store and the secret comparison
// without a server. The lockout and the sessions are given the time in milliseconds with each call
// that needs it, so the tests can stand exactly on a limit and one step before it. A sign-in
// attempt is opened with Begin and closed with End or Cancel, and a session is made by Create and
// looked up by Find, which can also count as a use.
TEST(WebConfig, KeysAreReadAndBadValuesKeepTheDefault)
{
    struct Case {
        const char* line;
        bool warns;
        std::function<bool(const WebConfig&)> holds;
    };
    // The rows show the rules: keys ignore case, numbers must be whole and in range, spaces around
    // a value and a trailing carriage return are dropped, and a comment is silent while an unknown
    // key warns. A refused value leaves the default, such as port -1 or 30 idle minutes.
    const Case cases[] = {
        {"bind 0.0.0.0", false, [](const WebConfig& c) { return c.bind == "0.0.0.0"; }},
        {"PORT 9000", false, [](const WebConfig& c) { return c.port == 9000; }},
        {"port 70000", true, [](const WebConfig& c) { return c.port == -1; }},
        {"port 12abc", true, [](const WebConfig& c) { return c.port == -1; }},
        {"public_map 1", false, [](const WebConfig& c) { return c.publicMap; }},
        {"public_map 2", true, [](const WebConfig& c) { return !c.publicMap; }},
        {"password_hash $argon2id$v=19$x", false, [](const WebConfig& c) { return c.passwordHash == "$argon2id$v=19$x"; }},
        {"metrics_token  abc  ", false, [](const WebConfig& c) { return c.metricsToken == "abc"; }},
        {"session_idle_minutes 0", true, [](const WebConfig& c) { return c.sessionIdleMs == 30u * 60000u; }},
        {"session_idle_minutes 5", false, [](const WebConfig& c) { return c.sessionIdleMs == 5u * 60000u; }},
        {"max_connections_per_address 2", false, [](const WebConfig& c) { return c.maxConnectionsPerAddress == 2; }},
        {"# bind 1.2.3.4", false, [](const WebConfig& c) { return c.bind == "127.0.0.1"; }},
        {"bnid 1.2.3.4", true, [](const WebConfig& c) { return c.bind == "127.0.0.1"; }},
        {"bind 1.2.3.4\r", false, [](const WebConfig& c) { return c.bind == "1.2.3.4"; }},
    };
    for (const auto& c : cases) {
        // A fresh config for each line, so that a refused value is compared with the default and
        // not with an earlier row's value.
        WebConfig config;
        std::vector<std::string> warnings;
        ParseWebConfig(c.line, config, warnings);
        EXPECT_EQ(!warnings.empty(), c.warns) << c.line;
        EXPECT_TRUE(c.holds(config)) << c.line;
    }
}

TEST(WebLockout, FiveFailuresLockForAMinuteAndASuccessStartsOver)
{
    Lockout lockout;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(lockout.Begin("10.0.0.1", 1000));
        EXPECT_FALSE(lockout.End("10.0.0.1", false, 1000));
    }
    ASSERT_TRUE(lockout.Begin("10.0.0.1", 1000));
    // End returns true only for the failure that starts the lock, here the fifth.
    EXPECT_TRUE(lockout.End("10.0.0.1", false, 1000));
    EXPECT_EQ(lockout.RetryAfter("10.0.0.1", 1000), 60u);
    // The lock set at 1000 ends at 61000. The answer is in seconds, rounded up, so the last
    // millisecond still counts as 1 and not as 0.
    EXPECT_EQ(lockout.RetryAfter("10.0.0.1", 60999), 1u);
    // While the lock holds, an attempt is turned away before any password check.
    EXPECT_FALSE(lockout.Begin("10.0.0.1", 30000));
    EXPECT_EQ(lockout.RetryAfter("10.0.0.2", 1000), 0u) << "another address is not locked";
    EXPECT_EQ(lockout.RetryAfter("10.0.0.1", 61000), 0u);
    ASSERT_TRUE(lockout.Begin("10.0.0.1", 61000));
    // One failure, then a success. If the success did not clear it, the fourth failure in the loop
    // below would be the fifth and would lock.
    lockout.End("10.0.0.1", false, 61000);
    ASSERT_TRUE(lockout.Begin("10.0.0.1", 61000));
    lockout.End("10.0.0.1", true, 61000);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(lockout.Begin("10.0.0.1", 62000));
        EXPECT_FALSE(lockout.End("10.0.0.1", false, 62000)) << "the success cleared the count";
    }
}

TEST(WebLockout, ChecksStillRunningCountAgainstTheLimit)
{
    // A burst of guesses sent at once gets no more than five checks.
    Lockout lockout;
    int started = 0;
    // Begin takes a place at once and End is not called here, so attempts still open use up the
    // limit just as failures do.
    for (int i = 0; i < 20; ++i)
        started += lockout.Begin("10.0.0.1", 1000) ? 1 : 0;
    EXPECT_EQ(started, Lockout::MAX_FAILURES);
}

TEST(WebLockout, AnAttemptNeverCheckedNeitherCountsNorClearsFailures)
{
    // A sign-in refused as "busy" must not wipe the failures before it.
    Lockout lockout;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(lockout.Begin("10.0.0.1", 1000));
        lockout.End("10.0.0.1", false, 1000);
    }
    // Four failures and this open attempt fill all five places, so the next Begin can succeed only
    // if Cancel frees one.
    ASSERT_TRUE(lockout.Begin("10.0.0.1", 1000));
    lockout.Cancel("10.0.0.1");
    ASSERT_TRUE(lockout.Begin("10.0.0.1", 1000)) << "the cancelled attempt gave its place back";
    EXPECT_TRUE(lockout.End("10.0.0.1", false, 1000)) << "the fifth failure still locks";
}

TEST(WebSessions, ExpireWhenIdleAndAreBounded)
{
    // Sessions expire after 1000 ms without use.
    Sessions sessions(1000);
    std::string csrf;
    std::string token = sessions.Create("127.0.0.1", 0, csrf);
    EXPECT_EQ(token.size(), 64u);
    EXPECT_NE(token, csrf);
    // The last argument tells Find whether to count as a use. This one moves the last use to 999,
    // so the session lives through 1998 and is gone at 1999; the lookup at 1998 passes false and
    // prolongs nothing.
    ASSERT_NE(sessions.Find(token, 999, true), nullptr);
    EXPECT_NE(sessions.Find(token, 1998, false), nullptr) << "use restarts the idle time";
    EXPECT_EQ(sessions.Find(token, 1999, false), nullptr);
    EXPECT_EQ(sessions.Find("", 0, false), nullptr);
    EXPECT_EQ(sessions.Find(token.substr(1), 0, false), nullptr);

    std::string first = sessions.Create("a", 10000, csrf);
    // With the first one this creates MAX_SESSIONS + 5 sessions, so the five used longest ago must
    // go.
    for (size_t i = 1; i < Sessions::MAX_SESSIONS + 5; ++i)
        sessions.Create("a", 10000 + i, csrf);
    EXPECT_EQ(sessions.Count(), Sessions::MAX_SESSIONS);
    // At 10100 the first session is only 100 ms old, so it is missing because it was pushed out,
    // not because it expired.
    EXPECT_EQ(sessions.Find(first, 10100, false), nullptr) << "the least recently used made room";
}

TEST(WebSessions, AReadingOfTheClockOlderThanTheLastUseExpiresNothing)
{
    // Handlers within one frame read the clock after the frame did: a sweep
    // with the frame's time must not take the later touch for an age of
    // nearly 2^64 ms.
    Sessions sessions(1000);
    std::string csrf;
    std::string token = sessions.Create("127.0.0.1", 100, csrf);
    ASSERT_NE(sessions.Find(token, 105, true), nullptr);
    // The last use is 105, later than this reading; an unsigned 101 - 105 would wrap to a huge
    // age.
    sessions.Sweep(101);
    ASSERT_NE(sessions.Find(token, 102, true), nullptr) << "an older reading";
    // The lookup at 102 must not move the last use back. Counted from 105 the age is 999 and the
    // session lives; counted from 102 it would be 1002 and expired.
    EXPECT_NE(sessions.Find(token, 1104, false), nullptr) << "the touch at 105 still counts";
    EXPECT_EQ(sessions.Find(token, 1105, false), nullptr);
}

TEST(WebSecrets, CompareWholeTexts)
{
    EXPECT_TRUE(SameSecret("abc", "abc"));
    EXPECT_FALSE(SameSecret("abc", "abd"));
    // A matching beginning is not enough; the lengths must agree too.
    EXPECT_FALSE(SameSecret("abc", "abcd"));
    EXPECT_FALSE(SameSecret("", "")) << "an empty token never matches";
}

}  // namespace
