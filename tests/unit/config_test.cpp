// Command line and configuration files, applied the way construction does:
// defaults, command line, server.cfg, the build's own file, name suffix.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/config.h"
#include "core/config_keys.h"
#include "support/files.h"
#include "support/output_capture.h"

namespace {

#if defined(__i386__)
// The name depends on the processor the tests are built for. Tests write to this constant, so the
// same cases hold on both builds.
const char* const kBuildFile = "server32.cfg";
#else
const char* const kBuildFile = "server64.cfg";
#endif

// Runs the four steps in the order that decides who wins. The command line comes first because its
// player cap, port and bind address limit what the files may set. The suffix comes last, so it
// lands on the final name.
ServerConfig Load(const std::vector<std::string>& args)
{
    // The first entry takes the place of the program name. The other pointers lead into args,
    // which outlives the calls.
    std::vector<const char*> argv{"tazu-server"};
    for (const auto& a : args)
        argv.push_back(a.c_str());
    ServerConfig config;
    ApplyCommandLine(config, int(argv.size()), argv.data());
    ReadConfigFiles(config);
    AppendNameSuffix(config);
    return config;
}

// Every field, so a case also proves that nothing else moved.
void ExpectSame(const ServerConfig& expected, const ServerConfig& actual)
{
    // A field that isn't listed here can change unnoticed in every table case, so a new member of
    // ServerConfig needs a line too. The text fields are compared by content.
    EXPECT_EQ(expected.nMaxPlayers, actual.nMaxPlayers) << "max players";
    EXPECT_EQ(expected.nPort, actual.nPort) << "port";
    EXPECT_STREQ(expected.szPassword, actual.szPassword) << "password";
    EXPECT_STREQ(expected.szServerName, actual.szServerName) << "server name";
    EXPECT_STREQ(expected.szMapName, actual.szMapName) << "map name";
    EXPECT_STREQ(expected.szGameMode, actual.szGameMode) << "game mode";
    EXPECT_STREQ(expected.szAdminPassword, actual.szAdminPassword) << "admin password";
    EXPECT_STREQ(expected.szPlugins, actual.szPlugins) << "plugins";
    EXPECT_STREQ(expected.szBindHost, actual.szBindHost) << "bind host";
    EXPECT_STREQ(expected.szVersion, actual.szVersion) << "version";
    EXPECT_EQ(expected.nMaxPlayersCap, actual.nMaxPlayersCap) << "cap";
    EXPECT_EQ(expected.nCmdLinePort, actual.nCmdLinePort) << "command-line port";
    EXPECT_EQ(expected.bBindHostGiven, actual.bBindHostGiven) << "bind host given";
    EXPECT_EQ(expected.bNameSuffixGiven, actual.bNameSuffixGiven) << "suffix given";
    EXPECT_STREQ(expected.szCmdLineBindHost, actual.szCmdLineBindHost) << "command-line bind host";
    EXPECT_STREQ(expected.szNameSuffix, actual.szNameSuffix) << "suffix";
    EXPECT_EQ(expected.bCmdLineNoAnticheat, actual.bCmdLineNoAnticheat) << "-noanticheat";
    EXPECT_EQ(expected.bAllowRunAsRoot, actual.bAllowRunAsRoot) << "run as root";
    EXPECT_EQ(expected.bAnticheatDisabled, actual.bAnticheatDisabled) << "anticheat disabled";
    EXPECT_STREQ(expected.szConsoleFifo, actual.szConsoleFifo) << "console_fifo";
    EXPECT_EQ(expected.nStallSeconds, actual.nStallSeconds) << "stall_seconds";
    EXPECT_EQ(expected.bLogTimestamps, actual.bLogTimestamps) << "logtimestamps";
    EXPECT_EQ(expected.bPluginsRequired, actual.bPluginsRequired) << "plugins_required";
    EXPECT_EQ(expected.bPluginNetStats, actual.bPluginNetStats) << "plugin_net_stats";
}

// The line feed is part of the expected text, since the output is compared exactly; the hints
// about misspelt keys and options are expected without one.
std::string Warning(const char* key)
{
    return std::string("Warning: parameters for '") + key + "' in config were not as expected\n";
}

// One row of the table: the arguments, up to two files, and what should differ from a default
// configuration.
struct ConfigCase {
    const char* name;
    std::vector<std::string> args;
    std::string serverCfg;  // empty: no file
    std::string buildCfg;   // empty: no file
    // Lists just the differences; a field it doesn't touch is expected to keep its default.
    std::function<void(ServerConfig&)> expect;  // applied to the defaults
    // Bare keys, which the test turns into full warning texts.
    std::vector<const char*> warnings;          // keys warned about, in order
    // Complete lines, for messages of another form. The default lets most rows leave this out.
    std::vector<std::string> firstLines = {};   // printed before those warnings
};

// The framework finds this function by the argument's type and uses it to print the parameter;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const ConfigCase& c, std::ostream* os)
{
    *os << c.name;
}

// As long as a stored server name can get, so adding a suffix forces a cut.
const std::string k127(127, 'n');
// Nine characters of key and space plus 502 g's make 511, the length at which the reader splits a
// line. "mapname Split" therefore starts exactly at the second piece and is read as a line of its
// own.
const std::string k600Line = "gamemode " + std::string(511 - 9, 'g') + "mapname Split\n";

// Has to stay below the two strings above, which its rows use while they are being built. In the
// first rows the build's file is read after server.cfg, so 20 replaces 80. A file can't go above
// the cap: 80 with a cap of 30 gives 30. Values of 0 or -7 in a file become 1, while a cap of 500,
// 0, -4 or "x" becomes 100.
const std::vector<ConfigCase> kCases = {
    {"NothingGiven", {}, "", "", [](ServerConfig&) {}, {}},
    {"BuildFileWinsOverServerCfg", {}, "maxplayers 80\n", "maxplayers 20\n",
     [](ServerConfig& e) { e.nMaxPlayers = 20; }, {}},
    {"CommandLineCapLimitsFile", {"-maxplayers", "30"}, "maxplayers 80\n", "",
     [](ServerConfig& e) { e.nMaxPlayersCap = 30; e.nMaxPlayers = 30; }, {}},
    {"FileMaxPlayersZeroBecomesOne", {}, "maxplayers 0\n", "", [](ServerConfig& e) { e.nMaxPlayers = 1; }, {}},
    {"FileMaxPlayersNegativeBecomesOne", {}, "maxplayers   -7\n", "", [](ServerConfig& e) { e.nMaxPlayers = 1; }, {}},
    {"FileMaxPlayersUnreadableStillClamped", {"-maxplayers", "10"}, "maxplayers lots\n", "",
     [](ServerConfig& e) { e.nMaxPlayersCap = 10; e.nMaxPlayers = 10; }, {"maxplayers"}},
    {"CapAbove100Gives100", {"-maxplayers", "500"}, "", "", [](ServerConfig&) {}, {}},
    {"CapZeroNegativeOrTextGives100", {"-maxplayers", "0", "-maxplayers", "-4", "-maxplayers", "x"}, "", "",
     [](ServerConfig&) {}, {}},
    {"CapAloneLowersDefault", {"-maxplayers", "10"}, "", "",
     [](ServerConfig& e) { e.nMaxPlayersCap = 10; e.nMaxPlayers = 10; }, {}},
    {"CommandLinePortWins", {"-port", "9000"}, "port 7000\n", "",
     [](ServerConfig& e) { e.nPort = 9000; e.nCmdLinePort = 9000; }, {}},
    {"CommandLinePortZeroLetsFileDecide", {"-port", "0"}, "port 7000\n", "", [](ServerConfig& e) { e.nPort = 7000; }, {}},
    {"CommandLinePortTextLetsFileDecide", {"-port", "abc"}, "port 7000\n", "", [](ServerConfig& e) { e.nPort = 7000; }, {}},
    {"CommandLinePortDigitsThenText", {"-port", "+9001x"}, "", "",
     [](ServerConfig& e) { e.nPort = 9001; e.nCmdLinePort = 9001; }, {}},
    {"BindIpWinsOverFile", {"-bindip", "127.0.0.1"}, "bindhost 0.0.0.0\n", "",
     [](ServerConfig& e) {
         // The address is kept twice, as the one in use and as the one from the command line, and
         // the flag makes the file's bindhost line count for nothing.
         e.bBindHostGiven = true;
         std::strcpy(e.szBindHost, "127.0.0.1");
         std::strcpy(e.szCmdLineBindHost, "127.0.0.1");
     },
     {}},
    {"BindHostFromFile", {}, "bindhost 127.0.0.2\n", "", [](ServerConfig& e) { std::strcpy(e.szBindHost, "127.0.0.2"); }, {}},
    {"NoAnticheatBeatsFile", {"-noanticheat"}, "anticheat 1\n", "",
     [](ServerConfig& e) { e.bCmdLineNoAnticheat = true; e.bAnticheatDisabled = true; }, {}},
    {"AnticheatZeroDisables", {}, "anticheat 0\n", "", [](ServerConfig& e) { e.bAnticheatDisabled = true; }, {}},
    {"AnticheatOneKeepsOn", {}, "anticheat 0\nanticheat 1\n", "", [](ServerConfig&) {}, {}},
    {"AnticheatWithoutNumberDisablesAndWarns", {}, "anticheat\n", "",
     [](ServerConfig& e) { e.bAnticheatDisabled = true; }, {"anticheat"}},
    {"ServerNameWithoutValueWarnsAndKeeps", {}, "servername Kept\nservername   \n", "",
     [](ServerConfig& e) { std::strcpy(e.szServerName, "Kept"); }, {"servername"}},
    {"KeyCaseIgnoredTrailingSpacesKept", {}, "SERVERNAME  My Server  \nMapName\tDocks\n", "",
     [](ServerConfig& e) {
         // Keys match in any case, and a space or a tab ends them. Blanks before the value are
         // dropped, but the two after "My Server" belong to it.
         std::strcpy(e.szServerName, "My Server  ");
         std::strcpy(e.szMapName, "Docks");
     },
     {}},
    {"CarriageReturnBelongsToLineEnd", {}, "servername Test\r\nport 7001\r\nversion v\r", "",
     [](ServerConfig& e) {
         // The carriage return is removed before a line feed and also at the very end of the file,
         // as in the version line. Otherwise it would become part of the name or version.
         std::strcpy(e.szServerName, "Test");
         e.nPort = 7001;
         std::strcpy(e.szVersion, "v");
     },
     {}},
    {"SuffixAfterConfiguredName", {"-appendname", "[EU1]"}, "servername Test\n", "",
     [](ServerConfig& e) {
         // The suffix is joined directly to the name, with no space between them.
         e.bNameSuffixGiven = true;
         std::strcpy(e.szNameSuffix, "[EU1]");
         std::strcpy(e.szServerName, "Test[EU1]");
     },
     {}},
    {"SuffixAfterDefaultName", {"-appendname", "[EU1]"}, "", "",
     [](ServerConfig& e) {
         // Without a servername line the suffix goes on the default name.
         e.bNameSuffixGiven = true;
         std::strcpy(e.szNameSuffix, "[EU1]");
         std::strcpy(e.szServerName, "Tazu Server[EU1]");
     },
     {}},
    {"SuffixCutsLongNameToFit", {"-appendname", "[EU1]"}, "servername " + k127 + "\n", "",
     [](ServerConfig& e) {
         // The suffix is kept whole and the name gives way: 127 less the 5 characters of "[EU1]"
         // leaves 122 of the n's.
         e.bNameSuffixGiven = true;
         std::strcpy(e.szNameSuffix, "[EU1]");
         std::strcpy(e.szServerName, (k127.substr(0, 122) + "[EU1]").c_str());
     },
     {}},
    {"TrailingOptionWithoutValueEndsExamination", {"-maxplayers", "10", "-port"}, "", "",
     [](ServerConfig& e) { e.nMaxPlayersCap = 10; e.nMaxPlayers = 10; }, {}},
    {"ValueIsAlsoLookedAtAsOption", {"-appendname", "-noanticheat", "-bindip", "-port", "9000"}, "", "",
     [](ServerConfig& e) {
         // An argument taken as a value is examined again as an option. "-noanticheat" thus
         // becomes the suffix and also switches the anticheat off, and "-port" becomes the bind
         // address and also takes 9000 as the port.
         e.bNameSuffixGiven = true;
         std::strcpy(e.szNameSuffix, "-noanticheat");
         std::strcpy(e.szServerName, "Tazu Server-noanticheat");
         e.bCmdLineNoAnticheat = true;
         e.bAnticheatDisabled = true;
         e.bBindHostGiven = true;
         std::strcpy(e.szBindHost, "-port");
         std::strcpy(e.szCmdLineBindHost, "-port");
         e.nPort = 9000;
         e.nCmdLinePort = 9000;
     },
     {}},
    {"OptionNamesAreCaseSensitive", {"-PORT", "9000", "-allow-server-runas-root"}, "", "",
     [](ServerConfig& e) { e.bAllowRunAsRoot = true; }, {},
     {"Warning: unknown command-line option '-PORT' is ignored; did you mean '-port'?"}},
    {"LongLineIsTwoPieces", {}, k600Line, "",
     [](ServerConfig& e) {
         // The first piece offers 502 g's, of which the game mode keeps 63. The second piece sets
         // the map.
         std::strcpy(e.szGameMode, std::string(63, 'g').c_str());
         std::strcpy(e.szMapName, "Split");
     },
     {}},
    {"ValuesCutAtTheirWidth", {"-bindip", std::string(80, 'b'), "-appendname", std::string(80, 's')},
     "version 0123456789abcdef\nplugins " + std::string(300, 'p') + "\npassword " + std::string(70, 'w') + "\n", "",
     [](ServerConfig& e) {
         // Values that are too long are cut without a warning, each at its own width: 63 for
         // addresses, suffix and password, 255 for plugins and 11 for the version, which here
         // loses its last five characters. The name isn't cut, as 11 and 63 characters fit.
         e.bBindHostGiven = true;
         std::strcpy(e.szBindHost, std::string(63, 'b').c_str());
         std::strcpy(e.szCmdLineBindHost, std::string(63, 'b').c_str());
         e.bNameSuffixGiven = true;
         std::strcpy(e.szNameSuffix, std::string(63, 's').c_str());
         std::strcpy(e.szServerName, ("Tazu Server" + std::string(63, 's')).c_str());
         std::strcpy(e.szVersion, "0123456789a");
         std::strcpy(e.szPlugins, std::string(255, 'p').c_str());
         std::strcpy(e.szPassword, std::string(63, 'w').c_str());
     },
     {}},
    {"CommentsUnknownKeysAndBlankLinesIgnored", {},
     "# port 1\n\n   \n\t\nfoo bar\nadminpass  s3cret\n  plugins a b\tc\n", "",
     [](ServerConfig& e) {
         // Blanks before a key are skipped, and the space and tab inside the plugin list stay as
         // they are. "foo" is too far from any key to earn a hint, and "# port 1" leaves the port
         // at its default.
         std::strcpy(e.szAdminPassword, "s3cret");
         std::strcpy(e.szPlugins, "a b\tc");
     },
     {}},
    {"UnreadableNumbersWarnAndKeep", {}, "port 7002\nport abc\nport\n", "", [](ServerConfig& e) { e.nPort = 7002; },
     {"port", "port"}},
    {"HugeNumbersSaturate", {}, "port 99999999999999999999\n", "", [](ServerConfig& e) { e.nPort = INT32_MAX; }, {}},
    {"EveryTextKeyWarnsWithoutValue", {},
     "servername\nmapname\ngamemode\npassword\nplugins\nbindhost\nadminpass\nversion\n", "", [](ServerConfig&) {},
     {"servername", "mapname", "gamemode", "password", "plugins", "bindhost", "adminpass", "version"}},
    {"ServiceKeys", {},
     "console_fifo /run/tazu/a b.console\nstall_seconds 12\nlogtimestamps 1\nplugins_required 7\n", "",
     [](ServerConfig& e) {
         // The path runs to the end of the line, so it may contain a space. Any number other than
         // zero switches a flag on, as the 7 does here.
         std::strcpy(e.szConsoleFifo, "/run/tazu/a b.console");
         e.nStallSeconds = 12;
         e.bLogTimestamps = true;
         e.bPluginsRequired = true;
     },
     {}},
    {"ServiceKeysSwitchedOffAndUnreadable", {},
     "logtimestamps 1\nplugins_required 1\nstall_seconds -3\nlogtimestamps 0\nplugins_required x\nconsole_fifo\n",
     "",
     [](ServerConfig& e) {
         // A negative time becomes 0. The later "logtimestamps 0" undoes the 1, so that field is
         // back at its default. The unreadable "x" keeps plugins_required on, unlike an anticheat
         // line without a number, which switches the anticheat off.
         e.nStallSeconds = 0;
         e.bPluginsRequired = true;
     },
     {"plugins_required", "console_fifo"}},
    {"PluginNetStatsOn", {}, "plugin_net_stats 1\n", "", [](ServerConfig& e) { e.bPluginNetStats = true; }, {}},
    {"PluginNetStatsOffAgainAndUnreadableKeeps", {}, "plugin_net_stats 1\nplugin_net_stats 0\nplugin_net_stats on\n",
     "", [](ServerConfig&) {}, {"plugin_net_stats"}},
    {"BindHostLineIgnoredWhenGiven", {"-bindip", "127.0.0.1"}, "bindhost\n", "",
     [](ServerConfig& e) {
         // The bindhost line has no value and would normally be warned about. Here it is skipped
         // before its value is looked at, so no warning is expected.
         e.bBindHostGiven = true;
         std::strcpy(e.szBindHost, "127.0.0.1");
         std::strcpy(e.szCmdLineBindHost, "127.0.0.1");
     },
     {}},
};

// Turns each row of the table into a test of its own, so one failing row doesn't hide the others.
class ConfigTable : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigTable, AppliesLikeConstruction)
{
    const ConfigCase& c = GetParam();
    // A new directory for each row keeps the files of one case from being read by the next.
    ScopedWorkDir dir("tazu-config");
    ASSERT_TRUE(dir.Ok());
    // An empty text means that the file isn't created at all, which is not the same as an empty
    // file.
    if (!c.serverCfg.empty())
        dir.Write("server.cfg", c.serverCfg);
    if (!c.buildCfg.empty())
        dir.Write(kBuildFile, c.buildCfg);

    // Has to exist before Load, or the warnings printed while reading would be missed.
    OutputCapture output;
    const ServerConfig actual = Load(c.args);

    ServerConfig expected;
    // Starts from the same defaults as the real run and applies the row's differences.
    c.expect(expected);
    ExpectSame(expected, actual);

    // Warnings about options come first, as the command line is examined before any file is
    // opened.
    std::vector<std::string> expectedWarnings = c.firstLines;
    for (const char* key : c.warnings)
        expectedWarnings.push_back(Warning(key));
    // Comparing the whole lists checks the number and order of the warnings too; a row without any
    // demands silence.
    EXPECT_EQ(expectedWarnings, output.Lines());
    EXPECT_EQ(expectedWarnings, output.LogLines()) << "warnings go to the log too";
}

// The row's name becomes part of the test's name, so it must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ConfigTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

// Writes the file of the other build next to this build's own. The port must stay at its default
// of 8192 while the map name is taken, which proves that just one of the two was read.
TEST(Config, OnlyTheBuildFileIsReadBesidesServerCfg)
{
    ScopedWorkDir dir("tazu-config");
    ASSERT_TRUE(dir.Ok());
#if defined(__i386__)
    dir.Write("server64.cfg", "port 6400\n");
#else
    dir.Write("server32.cfg", "port 3200\n");
#endif
    dir.Write(kBuildFile, "mapname Own\n");
    const ServerConfig config = Load({});
    EXPECT_EQ(8192, config.nPort);
    EXPECT_STREQ("Own", config.szMapName);
}

// Having no configuration is allowed: the reader reports false for a missing or null path, and the
// whole sequence leaves the defaults in place without a word.
TEST(Config, MissingOrUnreadableFileIsSkippedSilently)
{
    ScopedWorkDir dir("tazu-config");
    ASSERT_TRUE(dir.Ok());
    OutputCapture output;
    ServerConfig config;
    EXPECT_FALSE(ReadConfigFile(config, "does-not-exist.cfg"));
    EXPECT_FALSE(ReadConfigFile(config, nullptr));
    // On Linux a directory can be opened for reading and only the read itself fails, so a
    // successful open doesn't prove that there is a file.
    ASSERT_EQ(0, mkdir("server.cfg", 0755));  // a directory where the file should be
    ReadConfigFiles(config);
    ExpectSame(ServerConfig(), config);
    EXPECT_TRUE(output.Lines().empty());
}

TEST(Config, ReadConfigFileTakesAnyPathAndEmbeddedNulEndsTheLine)
{
    ScopedWorkDir dir("tazu-config");
    ASSERT_TRUE(dir.Ok());
    // The length is given because a string built from the literal alone would stop at the embedded
    // zero. The two lines take 14 characters each, and the 29th is the literal's own final zero.
    dir.Write("other.cfg", std::string("mapname Ab\0cd\ngamemode Race\n", 29));
    ServerConfig config;
    EXPECT_TRUE(ReadConfigFile(config, "other.cfg"));
    // The rest of the line after the zero, "cd", is lost, but the next line is read normally.
    EXPECT_STREQ("Ab", config.szMapName);
    EXPECT_STREQ("Race", config.szGameMode);
}

TEST(Config, AppendNameSuffixAgainAfterARename)
{
    // A plugin's rename appends the suffix again to the new name.
    ServerConfig config;
    // Only the text is set, not the flag that says a suffix was given, so the function goes by the
    // text alone.
    std::strcpy(config.szNameSuffix, "-x");
    AppendNameSuffix(config);
    EXPECT_STREQ("Tazu Server-x", config.szServerName);
    // Replacing the name removes the old suffix with it, which is why the next call leaves a
    // single "-x".
    std::strcpy(config.szServerName, "Renamed");
    AppendNameSuffix(config);
    EXPECT_STREQ("Renamed-x", config.szServerName);

    // An empty suffix changes nothing, so the call needs no check beforehand.
    std::strcpy(config.szNameSuffix, "");
    AppendNameSuffix(config);
    EXPECT_STREQ("Renamed-x", config.szServerName);
}

// A misspelt key loads nothing; one line names the file, the line and the
// key that was probably meant. Far-off words and "#" lines stay comments.
TEST(Config, KeysWithinTwoEditsOfAKnownKeyGetOneHint)
{
    ScopedWorkDir dir("tazu-config");
    ASSERT_TRUE(dir.Ok());
    // "plugin" lacks one letter and "prot" differs from "port" in two places, so both get a hint.
    // "map" is four letters short of "mapname", and "foo" and "q" are no nearer to a key. Case
    // plays no part in the comparison, though the hint quotes the key as it was typed.
    dir.Write("server.cfg",
              "# plugin commented out\n"
              "plugin welcome\n"
              "maxplayer 10\r\n"
              "SERVRNAME Typo\n"
              "#maxplayer 5\n"
              "prot 9000\n"
              "foo bar\n"
              "map Docks\n"
              "q 1\n"
              "query_brust 3\n");
    dir.Write(kBuildFile, std::string(600, 'x') + "\nadminpas x\n");
    OutputCapture output;
    const ServerConfig config = Load({});
    // A hint is advice only: none of the misspelt lines may have set its value.
    ExpectSame(ServerConfig(), config);
    const std::string build = kBuildFile;
    const std::vector<std::string> expected = {
        "Warning: 'plugin' in server.cfg line 2 is no key and is ignored; did you mean 'plugins'?",
        "Warning: 'maxplayer' in server.cfg line 3 is no key and is ignored; did you mean 'maxplayers'?",
        "Warning: 'SERVRNAME' in server.cfg line 4 is no key and is ignored; did you mean 'servername'?",
        "Warning: 'prot' in server.cfg line 6 is no key and is ignored; did you mean 'port'?",
        "Warning: 'query_brust' in server.cfg line 10 is no key and is ignored; did you mean 'query_burst'?",
        // The long first line is two pieces but one line number.
        "Warning: 'adminpas' in " + build + " line 2 is no key and is ignored; did you mean 'adminpass'?",
    };
    EXPECT_EQ(expected, output.Lines());
    EXPECT_EQ(expected, output.LogLines());
}

// An argument that looks like an option but is none gets one line; the value
// of the option before it never does, whatever it looks like.
TEST(Config, UnknownCommandLineOptionsGetOneWarningEach)
{
    ScopedWorkDir dir("tazu-config");
    ASSERT_TRUE(dir.Ok());
    OutputCapture output;
    // "-5" and "-x" follow options that take a value, so they draw no warning. "9000", "plain" and
    // "3" don't begin with a dash and are passed over. "-z" resembles no option and gets the short
    // form without a suggestion.
    const ServerConfig config =
        Load({"-prot", "9000", "-port", "-5", "-appendname", "-x", "-z", "plain", "--maxplayers", "3", "-h"});
    // A negative port is kept as given, whereas 0 or plain text leaves the choice to the file.
    EXPECT_EQ(-5, config.nCmdLinePort);
    EXPECT_STREQ("-x", config.szNameSuffix);
    // "--maxplayers" is only similar to the real option, so its 3 must not become the cap.
    EXPECT_EQ(100, config.nMaxPlayersCap);
    const std::vector<std::string> expected = {
        "Warning: unknown command-line option '-prot' is ignored; did you mean '-port'?",
        "Warning: unknown command-line option '-z' is ignored.",
        "Warning: unknown command-line option '--maxplayers' is ignored; did you mean '-maxplayers'?",
    };
    EXPECT_EQ(expected, output.Lines());
}

// packaging/server.cfg is the commented server.cfg that scripts/run.sh
// writes on a first start and the package's sample: it names every key, and
// as written (all comments) it reads as the defaults, silently.
TEST(Config, TheSampleConfigurationNamesEveryKeyAndChangesNothing)
{
    // Reads the sample from the source tree, so the test checks the very file that is shipped and
    // not a copy.
    const std::string tmpl = ReadFile(std::string(TAZU_SOURCE_DIR) + "/packaging/server.cfg");
    ASSERT_FALSE(tmpl.empty());
    // Goes through the program's own key table, so a key added there without an entry in the
    // sample fails here.
    for (size_t i = 0; i < g_nConfigKeyCount; ++i)
        EXPECT_NE(std::string::npos, tmpl.find(std::string("\n# ") + g_aConfigKeys[i].name + " ")) << g_aConfigKeys[i].name;

    ScopedWorkDir dir("tazu-config");
    ASSERT_TRUE(dir.Ok());
    dir.Write("server.cfg", tmpl);
    OutputCapture output;
    // Catches an entry left uncommented that differs from the default; the check below catches a
    // line that would raise a warning.
    ExpectSame(ServerConfig(), Load({}));
    EXPECT_TRUE(output.Lines().empty());
}

TEST(Config, NullArgumentsAreHarmless)
{
    ServerConfig config;
    // The count says 3 but there is no array, so the pointer has to be checked before the count is
    // used.
    ApplyCommandLine(config, 3, nullptr);
    // The empty entry in the middle must be stepped over and not taken for the end: the option
    // after it still has to work.
    const char* argv[] = {"tazu-server", nullptr, "-noanticheat"};
    ApplyCommandLine(config, 3, argv);
    ParseConfigLine(config, nullptr);
    // No file is read in this test, so the command line alone must have switched the anticheat
    // off.
    EXPECT_TRUE(config.bAnticheatDisabled);
}

}  // namespace
