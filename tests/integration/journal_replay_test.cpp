// The session journal end to end: a short session of real clients recorded
// by an in-process server (join, spawn, drive, a console line, chat, a
// death, an administrator's kick) replays with no difference, the console
// line run again; a handler that behaves otherwise is caught at the pass
// where it first matters; a replay refuses plugins and scripts other than
// the recorded ones; no password reaches the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "client/client_protocol.h"
#include "core/console.h"
#include "core/journal_replay.h"
#include "core/server.h"
#include "journal/journal.h"
#include "journal/journal_format.h"
#include "journal/journal_reader.h"
#include "net/network.h"
#include "shared/message_ids.h"
#include "support/files.h"
#include "support/output_capture.h"
#include "support/server_fixture.h"
#include "support/server_messages.h"
#include "support/spawn_client.h"

#include "funcs_support.h"

namespace {

namespace fs = std::filesystem;
using namespace funcs_test;

// Both passwords contain "sesame", so the journal test can look for either of them with one
// search. A new value has to keep that word or the search would pass without proving anything.
constexpr char ADMIN_PASSWORD[] = "sesame-admin";
constexpr char SERVER_PASSWORD[] = "open-sesame";

// The id goes out as 16 bits, so a larger one would be cut, and the three single bytes must follow
// in this order.
BitWriter EntryRequest(int vehicleId)
{
    BitWriter out;
    out.WriteU16(static_cast<uint16_t>(vehicleId));
    out.WriteU8(15);  // the driver's door of an ordinary car
    out.WriteU8(1);
    out.WriteU8(18);
    return out;
}

// The password is sent as a 32-bit length and then its bytes, without a terminator: "guess" is the
// number 5 and five bytes.
BitWriter AdminLogin(const std::string& password)
{
    BitWriter out;
    out.WriteU32(static_cast<uint32_t>(password.size()));
    out.WriteBytes(password.data(), password.size());
    return out;
}

// A recorded session kept after its server is gone: the journal (hard
// linked out of the server's folder, which goes with the fixture) and a copy
// of the plugins.
struct Recording {
    // The journal and the plugins copy both lie under this folder, so the recording has to outlive
    // each replay that reads them.
    TempDir folder{"tazu-journal-test"};
    std::string journal;
    uint64_t chatPass = 0;  // the pass that dispatched the chat line
};

// Returns nothing because the ASSERT macros need a void function. A failure during the session
// leaves early with the journal path still empty, which is what the suite's SetUp looks for.
void Record(Recording& recording)
{
    ServerOptions options;
    options.configLines = {"journal 1", std::string("adminpass ") + ADMIN_PASSWORD,
                           std::string("password ") + SERVER_PASSWORD};
    options.plugins = {"vehicle_spawner"};
    ServerFixture fixture(options);
    ASSERT_TRUE(fixture.Started());
    CJournal* journal = fixture.Server().GetJournalWriter();
    ASSERT_NE(journal, nullptr);

    JoinRequest join;
    join.name = "Alice";
    join.password = SERVER_PASSWORD;
    TestClient* alice = nullptr;
    {
        TestClient* client = fixture.AddClient();
        ASSERT_EQ(fixture.ConnectAndOpen(*client, SERVER_PASSWORD), ConnectResult::Connected);
        client->Send(MSG_JOIN_REQUEST, EncodeJoinRequest(join));
        ASSERT_TRUE(fixture.WaitFor(*client, MSG_SERVER_INFO));
        alice = client;
    }
    TestClient* bob = nullptr;
    {
        TestClient* client = fixture.AddClient();
        ASSERT_EQ(fixture.ConnectAndOpen(*client, SERVER_PASSWORD), ConnectResult::Connected);
        join.name = "Bob";
        // Bob opens the connection with the right password and carries a wrong one only in his
        // join request, which still lets him in. The text is there so the journal can be searched
        // for it later.
        join.password = "not the password";
        client->Send(MSG_JOIN_REQUEST, EncodeJoinRequest(join));
        ASSERT_TRUE(fixture.WaitFor(*client, MSG_SERVER_INFO));
        bob = client;
    }
    ASSERT_TRUE(SelectClassAndSpawn(fixture, *alice));
    ASSERT_TRUE(SelectClassAndSpawn(fixture, *bob));

    // Alice drives the plugin's car.
    alice->Send(MSG_VEHICLE_ENTRY_REQUEST, EntryRequest(1));
    ASSERT_TRUE(fixture.WaitFor(*alice, MSG_VEHICLE_ENTRY_ACCEPTED));
    alice->Send(MSG_VEHICLE_ENTRY_DONE);
    // Each round moves the car one unit along x, from -652 to -643, and runs three ticks of 20 ms,
    // so the drive covers 600 ms of server time.
    for (int i = 0; i < 10; ++i) {
        DriverRecord driver;
        driver.usVehicle = 1;
        VehicleStateRecord car;
        car.vecPosition = Vector3{-652.0f + float(i), 762.6f, 11.6f};
        car.vecSpeed = Vector3{0.2f, 0.0f, 0.0f};
        car.fHealth = 1000.0f;
        alice->Send(MSG_DRIVER_SYNC, EncodeDriverSync(0, driver, car), TestClient::UNRELIABLE_SEQUENCED);
        fixture.TickFor(3, 20);
    }
    // The operator says something at the console, between two passes as
    // the main loop reads it.
    CConsole console(fixture.Server(), nullptr);
    ConsoleLine line;
    line.text = "say the operator was here";
    console.Handle(line);
    fixture.TickFor(5, 10);
    // Bob chats, dies, and is kicked by Alice as administrator (after a
    // wrong password first).
    bob->Send(MSG_CHAT, Text16("hello from Bob"));
    ASSERT_TRUE(fixture.WaitFor(*alice, MSG_CHAT_LINE));
    SendDeath(*bob, 0, 255, 0);
    fixture.TickFor(20, 10);
    // The wrong guess is sent first so that the journal has a failed login to hide as well as a
    // good one. The ticks after the second login let it take effect before the kick that depends
    // on it.
    alice->Send(MSG_ADMIN_LOGIN, AdminLogin("guess"));
    alice->Send(MSG_ADMIN_LOGIN, AdminLogin(ADMIN_PASSWORD));
    fixture.TickFor(20, 10);
    BitWriter kick;
    kick.WriteU8(static_cast<uint8_t>(bob->Index()));
    alice->Send(MSG_ADMIN_KICK, kick);
    ASSERT_TRUE(fixture.WaitForDisconnect(*bob));
    fixture.TickFor(50, 10);

    const std::string source = fixture.Directory() + "/" + journal->Path();
    recording.journal = recording.folder.Path() + "/session.tzj";
    // The server still has the journal open. A hard link names the same file, so the passes
    // written until shutdown show up under it too, while a copy made now would lack the end.
    // Linking works only within one file system; otherwise it fails and the assertion reports the
    // path.
    ASSERT_EQ(link(source.c_str(), recording.journal.c_str()), 0) << source;
    std::error_code error;
    fs::copy(fixture.Directory() + "/plugins", recording.folder.Path() + "/plugins", fs::copy_options::recursive,
             error);
    ASSERT_FALSE(error) << error.message();
    // The fixture's end closes the journal (the shutdown is its last pass).
}

// Every pass of a journal, in order.
std::vector<JournalPass> ReadAll(const std::string& path, CJournalReader& reader)
{
    // An empty result can mean that the file did not open. The reader belongs to the caller so
    // that its error text and header can still be asked for afterwards.
    std::vector<JournalPass> passes;
    if (!reader.Open(path))
        return passes;
    JournalPass pass;
    while (reader.NextPass(pass))
        passes.push_back(pass);
    return passes;
}

// One recording is made for the whole suite and shared through the static pointer, while the
// collected lines are new for each test. Tests here must leave the recorded files as they are,
// since the others replay the same ones.
class JournalSession : public ::testing::Test {
protected:
    // A fatal failure inside Record returns only from Record, so the code here carries on. The
    // scan then stores the first pass with a chat message; a value of 0 stands for none found.
    static void SetUpTestSuite()
    {
        s_recording = new Recording();
        Record(*s_recording);
        CJournalReader reader;
        for (const JournalPass& pass : ReadAll(s_recording->journal, reader))
            for (const JournalEvent& event : pass.events)
                if (event.type == JR_MESSAGE && event.id == MSG_CHAT && s_recording->chatPass == 0)
                    s_recording->chatPass = pass.number;
    }
    static void TearDownTestSuite()
    {
        delete s_recording;
        s_recording = nullptr;
    }
    // GoogleTest skips the test body after a fatal failure here, so a broken recording is reported
    // as such and not as a replay difference.
    void SetUp() override
    {
        ASSERT_FALSE(s_recording->journal.empty());
        ASSERT_NE(s_recording->chatPass, 0u);
    }
    // The journal and folder are overwritten whatever the caller passed, so a test sets only the
    // options it is about. The report lines gather in m_lines, each with a newline, for searching
    // afterwards.
    ReplayResult Replay(ReplayOptions options = ReplayOptions())
    {
        options.journal = s_recording->journal;
        options.folder = s_recording->folder.Path();
        return ReplayJournal(options, [this](const std::string& line) { m_lines += line + "\n"; });
    }

    static Recording* s_recording;
    std::string m_lines;
};
Recording* JournalSession::s_recording = nullptr;

TEST_F(JournalSession, ReplaysToTheSessionsEndWithoutADifference)
{
    // Must exist before the replay starts, because the replayed server's own output is captured
    // here, while the replay's report goes to m_lines. The checks below look in one or the other
    // accordingly.
    OutputCapture output;
    const ReplayResult result = Replay();
    EXPECT_EQ(result.outcome, ReplayResult::Outcome::Matched) << m_lines;
    EXPECT_TRUE(result.ended);
    EXPECT_GT(result.passes, s_recording->chatPass);
    // The replayed server told its story again: the console, the kick and
    // the car.
    EXPECT_NE(m_lines.find("> say the operator was here"), std::string::npos) << m_lines;
    EXPECT_TRUE(output.ContainsPart("kicked player 'Bob'"));
    // Alice joined first and has slot 0, and the plugin's car is vehicle 1, hence "0 entered 1".
    EXPECT_TRUE(output.ContainsPart("vehicle_spawner: 0 entered 1"));
}

TEST_F(JournalSession, AChangedHandlerIsCaughtAtThePassWhereItFirstMatters)
{
    OutputCapture output;
    ReplayOptions options;
    // This build's chat handler forgets to relay.
    options.afterConstruct = [] { CNetwork::Get()->RegisterHandler(MSG_CHAT, [](int, int, const uint8_t*, int) {}); };
    const ReplayResult result = Replay(options);
    EXPECT_EQ(result.outcome, ReplayResult::Outcome::Diverged) << m_lines;
    // Until the chat line arrives the replaced handler is never called, so the passes before it
    // must match. The message named is the relayed chat line that fails to go out, not the
    // incoming chat that caused it.
    EXPECT_EQ(result.divergedPass, s_recording->chatPass);
    EXPECT_EQ(result.divergedMessage, MSG_CHAT_LINE);
    EXPECT_NE(m_lines.find("pass " + std::to_string(s_recording->chatPass) + " differs: message 205"),
              std::string::npos)
        << m_lines;
}

TEST_F(JournalSession, StopsAfterTheAskedPassAndShowsTheState)
{
    OutputCapture output;
    ReplayOptions options;
    options.untilPass = s_recording->chatPass;
    options.dump = true;
    const ReplayResult result = Replay(options);
    EXPECT_EQ(result.outcome, ReplayResult::Outcome::Stopped) << m_lines;
    // The asked pass is itself run, and the count of passes run equals its number.
    EXPECT_EQ(result.passes, s_recording->chatPass);
    EXPECT_NE(m_lines.find("Alice"), std::string::npos) << m_lines;
    EXPECT_NE(m_lines.find("Bob"), std::string::npos) << m_lines;
    EXPECT_NE(m_lines.find("vehicles: 1"), std::string::npos) << m_lines;
}

TEST_F(JournalSession, NoPasswordReachesTheJournal)
{
    CJournalReader reader;
    const std::vector<JournalPass> passes = ReadAll(s_recording->journal, reader);
    ASSERT_FALSE(passes.empty()) << reader.Error();
    // The server's settings included both passwords, so a header that kept those values as written
    // would be caught here.
    for (const auto& line : reader.Header()) {
        EXPECT_EQ(line.second.find("sesame"), std::string::npos) << line.first << " " << line.second;
    }
    int logins = 0;
    for (const JournalPass& pass : passes)
        for (const JournalEvent& event : pass.events) {
            EXPECT_EQ(event.bytes.find("sesame"), std::string::npos) << "message " << event.id;
            EXPECT_EQ(event.bytes.find("not the password"), std::string::npos) << "message " << event.id;
            EXPECT_EQ(event.bytes.find("guess"), std::string::npos) << "message " << event.id;
            // The comparison adds 0 or 1. Without the count the searches would also pass if the
            // logins had been left out of the journal; both attempts must be there with their text
            // gone.
            logins += event.type == JR_MESSAGE && event.id == MSG_ADMIN_LOGIN;
        }
    EXPECT_EQ(logins, 2);
}

// A replay runs only with the plugins and scripts of the recording.
TEST(JournalReplay, RefusesPluginsAndScriptsThatDifferNamingThem)
{
    // Makes a recording of its own because the cases below alter its files.
    Recording recording;
    ASSERT_NO_FATAL_FAILURE(Record(recording));
    const std::string plugin = recording.folder.Path() + "/plugins/vehicle_spawner.so";
    // The untouched copy lies beside the plugins folder and not in it, where it would count as one
    // more plugin.
    const std::string copy = recording.folder.Path() + "/original.so";
    fs::copy_file(plugin, copy);
    // Each undo has to restore the folder completely, since the cases share it: a leftover change
    // would make the next replay be refused for the wrong reason.
    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<void()> undo;
        const char* named;
    } cases[] = {
        {"a changed plugin", [&] { std::ofstream(plugin, std::ios::app) << "x"; },
         [&] { fs::copy_file(copy, plugin, fs::copy_options::overwrite_existing); }, "plugins/vehicle_spawner.so"},
        {"a missing plugin", [&] { fs::remove(plugin); },
         [&] { fs::copy_file(copy, plugin, fs::copy_options::overwrite_existing); },
         "plugins/vehicle_spawner.so (missing)"},
        {"a script the session did not have",
         [&] {
             fs::create_directories(recording.folder.Path() + "/scripts");
             // The temporary stream closes at the end of the statement, so the script is on disk
             // before the replay looks.
             std::ofstream(recording.folder.Path() + "/scripts/extra.lua") << "print('x')\n";
         },
         [&] { fs::remove_all(recording.folder.Path() + "/scripts"); }, "scripts/extra.lua (not in the recording)"},
    };
    for (const Case& c : cases) {
        c.change();
        ReplayOptions options;
        options.journal = recording.journal;
        options.folder = recording.folder.Path();
        std::string lines;
        const ReplayResult result = ReplayJournal(options, [&](const std::string& line) { lines += line + "\n"; });
        // These checks are not fatal, so the undo below runs even when one fails.
        EXPECT_EQ(result.outcome, ReplayResult::Outcome::Refused) << c.what << "\n" << lines;
        EXPECT_NE(lines.find(c.named), std::string::npos) << c.what << "\n" << lines;
        c.undo();
    }
}

}  // namespace
