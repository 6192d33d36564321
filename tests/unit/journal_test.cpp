// The session journal's pieces on their own: SHA-256, the redaction of
// offered passwords, and the writer and reader together (passes, part files,
// the records written as the process dies).
#include <gtest/gtest.h>

#include <filesystem>
#include <chrono>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "journal/journal_format.h"
#include "journal/journal_reader.h"
#include "journal/redact.h"
#include "platform/sha256.h"
#include "support/files.h"
#include "support/output_capture.h"

namespace {

namespace fs = std::filesystem;

// Hashes the text in one call; the test below also feeds the hash piece by piece.
std::string Hex(const std::string& text)
{
    const Sha256Digest digest = Sha256(text.data(), text.size());
    return HexText(digest.data(), digest.size());
}

TEST(Sha256, KnownDigests)
{
    EXPECT_EQ(Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Two blocks, the padding in the second.
    EXPECT_EQ(Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // Fed in odd pieces, the same.
    const std::string million(1000000, 'a');
    // Pieces of 777 bytes do not line up with the 64-byte blocks, so the hash has to carry
    // leftovers from call to call. 1287 pieces cover 999999 bytes and the last holds a single one,
    // which is why the length is capped.
    CSha256 hash;
    for (size_t at = 0; at < million.size(); at += 777)
        hash.Update(million.data() + at, std::min<size_t>(777, million.size() - at));
    const Sha256Digest digest = hash.Finish();
    EXPECT_EQ(HexText(digest.data(), digest.size()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// A join request as a client sends it: magic, version, name, password, the
// two identifiers behind their presence bits (here whole bytes for short).
std::string JoinBytes(const std::string& name, const std::string& password, int passwordLength = -1)
{
    // Eight fixed bytes come first, so the length of the name is at offset 8 and the name starts
    // at 9. The expected values below count on this.
    std::string out = {'\x54', '\x41', '\x5A', '\x55', 0, 1, 0x05, char(0xB8)};
    out += char(name.size());
    out += name;
    // The length byte can be set apart from the text, so that it may promise something other than
    // what follows; a negative value means the real size.
    out += char(passwordLength < 0 ? int(password.size()) : passwordLength);
    out += password;
    // The escape ends at 't', which is no hex digit, so this is one byte 0xC0 followed by "tail".
    out += "\xC0tail";  // the bits that follow, kept as they are
    return out;
}

TEST(JournalRedaction, OfferedPasswordsBecomeStandIns)
{
    // The expected texts use the same builder, so the length byte must change with the text: 7 for
    // "letmein" becomes 8 for "(secret)" or 14 for "(wrong secret)". In the long case the replaced
    // part ends after 9 + 3 + 1 + 14 = 27 bytes, and of the 70 password bytes the last 7 remain as
    // ordinary data.
    struct Case {
        const char* what;
        std::string payload;
        const char* configured;
        std::string expected;
    } cases[] = {
        {"the right password", JoinBytes("Ann", "letmein"), "letmein", JoinBytes("Ann", "(secret)")},
        {"a wrong one", JoinBytes("Ann", "guess"), "letmein", JoinBytes("Ann", "(wrong secret)")},
        {"an open server", JoinBytes("Ann", "guess"), "", JoinBytes("Ann", "(wrong secret)")},
        {"none offered", JoinBytes("Ann", ""), "letmein", JoinBytes("Ann", "")},
        // A text ends at its NUL, for the handler and for the comparison.
        {"a NUL inside", JoinBytes("Ann", std::string("letmein\0zz", 10)), "letmein", JoinBytes("Ann", "(secret)")},
        // Only the first 63 bytes are read; the rest belongs to what follows.
        {"a long password", JoinBytes("Ann", std::string(70, 'p'), 70), "",
         JoinBytes("Ann", "(wrong secret)").substr(0, 9 + 3 + 1 + 14) + std::string(7, 'p') + "\xC0tail"},
        // A name too long is refused before the password is read.
        {"a long name", JoinBytes(std::string(30, 'n'), "secret"), "secret", JoinBytes(std::string(30, 'n'), "secret").substr(0, 8 + 1 + 30)},
    };
    for (const Case& c : cases) {
        const std::string out = RedactJoinRequest(reinterpret_cast<const uint8_t*>(c.payload.data()),
                                                  int(c.payload.size()), c.configured);
        EXPECT_EQ(out, c.expected) << c.what;
        // Checked apart from the exact comparison: whatever the output looks like, the configured
        // password must not be in it.
        EXPECT_EQ(out.find("letmein"), std::string::npos) << c.what;
    }
    // Cut short inside the password: nothing of it is kept.
    const std::string cut = JoinBytes("Ann", "letmein").substr(0, 8 + 1 + 3 + 1 + 4);
    // The message ends after "letm" while its length byte still promises 7. The output stops after
    // the name with a password length of 0, so not even the four letters are kept.
    const std::string out = RedactJoinRequest(reinterpret_cast<const uint8_t*>(cut.data()), int(cut.size()), "");
    EXPECT_EQ(out, cut.substr(0, 8 + 1 + 3) + std::string(1, '\0'));
}

TEST(JournalRedaction, AdministratorLogins)
{
    // The text follows a four-byte length with the highest byte first; for short texts only the
    // last of the four is not 0.
    auto login = [](const std::string& text) {
        std::string out = {0, 0, 0, char(text.size())};
        return out + text;
    };
    // The length passed is 4 bytes of prefix and 4 letters. The temporary string lives until the
    // end of the statement, so the pointer into it stays valid during the call.
    EXPECT_EQ(RedactAdminLogin(reinterpret_cast<const uint8_t*>(login("boss").data()), 8, "boss"), login("(secret)"));
    EXPECT_EQ(RedactAdminLogin(reinterpret_cast<const uint8_t*>(login("bass").data()), 8, "boss"),
              login("(wrong secret)"));
    // Without an administrator password every offer is wrong.
    EXPECT_EQ(RedactAdminLogin(reinterpret_cast<const uint8_t*>(login("bass").data()), 8, ""),
              login("(wrong secret)"));
    // A length promising more than the message holds.
    const std::string shortLogin = std::string{0, 0, 0, 50} + "boss";
    EXPECT_EQ(RedactAdminLogin(reinterpret_cast<const uint8_t*>(shortLogin.data()), 8, "boss"), login("(secret)"));
}

class JournalFiles : public ::testing::Test {
protected:
    // The default of 64 MiB keeps a test in a single part; tests about several parts pass a small
    // limit.
    JournalSettings Settings(uint64_t partBytes = 64u << 20)
    {
        JournalSettings settings;
        settings.directory = m_dir.Path() + "/journal";
        settings.session = "test";
        // Each line is a key, a space and a value; the reader later returns "port 7777" for the
        // key "config".
        settings.header = "version test\nconfig port 7777\n";
        settings.partBytes = partBytes;
        return settings;
    }
    // An empty result can mean that the file did not open or that its first pass could not be
    // read, so callers print the reader's error with a failed check.
    std::vector<JournalPass> ReadAll(CJournalReader& reader)
    {
        std::vector<JournalPass> passes;
        if (!reader.Open(m_dir.Path() + "/journal/test.tzj"))
            return passes;
        JournalPass pass;
        // The loop also stops at damage, not only at the proper end. Tests that care about the
        // difference ask Ended afterwards.
        while (reader.NextPass(pass))
            passes.push_back(pass);
        return passes;
    }
    // Each test gets a fixture and a folder of its own, so they can all use the session name
    // "test".
    TempDir m_dir{"tazu-journal-unit"};
};

TEST_F(JournalFiles, PassesComeBackAsTheyWereRecorded)
{
    {
        // The inner scope destroys the journal before the file is read, which finishes the file;
        // the reader then reports that the session ended.
        CJournal journal;
        ASSERT_TRUE(journal.Open(Settings()));
        // These readings come before the first BeginPass and land in a pass 0 of their own, which
        // is why four passes come back for three begun.
        journal.OnClockMilliseconds(1000);
        journal.OnClockMicroseconds(5000000);
        for (int pass = 1; pass <= 3; ++pass) {
            journal.BeginPass();
            journal.OnClockMilliseconds(1000 + 5 * pass);
            journal.OnClockMicroseconds(5000000 + 5000 * pass);
            journal.OnClockMicroseconds(4999000);  // a reading that went back
            const uint8_t payload[] = {1, 2, uint8_t(pass)};
            // The second pass uses slot -1, to show that a negative slot survives being written
            // and read.
            journal.OnMessage(pass == 2 ? -1 : 7, 150, 150, payload, 3);
            // The first octet is in the lowest byte, so the 4 at the top is the last octet. It is
            // the one cleared on reading back: 0x0401A8C0 becomes 0x0001A8C0.
            journal.OnConnectionAddress(7, 0x0401A8C0, 5555);  // 192.168.1.4
            journal.OnValue(JournalValue::Ping, -1);
            // The first byte of a message is its id, and 205 is what the reader returns as such.
            // The second byte makes each pass's message different.
            BitWriter message;
            message.WriteU8(205);
            message.WriteU8(uint8_t(pass));
            // Equal messages to the same target are folded into one entry with a count, here 2.
            // The third send goes to everyone and so gets an entry of its own.
            journal.OnSent(SendTarget::Player, 7, message, 1, 3);
            journal.OnSent(SendTarget::Player, 7, message, 1, 3);
            journal.OnSent(SendTarget::All, -1, message, 1, 3);
            journal.OnConsoleLine("status");
        }
    }
    CJournalReader reader;
    const std::vector<JournalPass> passes = ReadAll(reader);
    ASSERT_EQ(passes.size(), 4u) << reader.Error();
    EXPECT_TRUE(reader.Ended());
    EXPECT_EQ(reader.HeaderValue("config"), "port 7777");
    // The test's own header has no such key; the journal adds the part number itself.
    EXPECT_EQ(reader.HeaderValue("part"), "1");
    EXPECT_EQ(passes[0].ms, std::vector<uint32_t>{1000});
    for (uint64_t n = 1; n <= 3; ++n) {
        const JournalPass& pass = passes[n];
        EXPECT_EQ(pass.number, n);
        EXPECT_TRUE(pass.complete);
        EXPECT_EQ(pass.ms, std::vector<uint32_t>{uint32_t(1000 + 5 * n)});
        EXPECT_EQ(pass.us, (std::vector<uint64_t>{5000000 + 5000 * n, 4999000}));
        // Message, address, value and console line, in the order they were recorded. Sent messages
        // are not events and are kept in their own list.
        ASSERT_EQ(pass.events.size(), 4u);
        EXPECT_EQ(pass.events[0].type, JR_MESSAGE);
        EXPECT_EQ(pass.events[0].slot, n == 2 ? -1 : 7);
        EXPECT_EQ(pass.events[0].bytes, std::string("\x01\x02", 2) + char(n));
        // Only the /24 of the address is kept.
        EXPECT_EQ(pass.events[1].address, 0x0001A8C0u);
        EXPECT_EQ(pass.events[1].port, 5555);
        EXPECT_EQ(pass.events[2].value, -1);
        EXPECT_EQ(pass.events[3].bytes, "status");
        ASSERT_EQ(pass.sent.size(), 2u);
        EXPECT_EQ(pass.sent[0].player, 7);
        EXPECT_EQ(pass.sent[0].id, 205);
        EXPECT_EQ(pass.sent[0].count, 2u);
        EXPECT_EQ(pass.sent[1].target, uint8_t(SendTarget::All));
    }
    // What was sent is kept as a digest and not as bytes; another second byte must give another
    // digest.
    EXPECT_NE(passes[1].sent[0].digest, passes[2].sent[0].digest);
}

TEST_F(JournalFiles, GoesOnInNewPartsAtTheSizeLimit)
{
    // 400 passes of 300 random bytes make about 120000 bytes, many times the limit of 4096, so the
    // session has to spread over many parts.
    const int PASSES = 400;
    // A fixed seed, so every run records the same noise.
    std::mt19937 random(3);
    {
        CJournal journal;
        JournalSettings settings = Settings(4096);
        // Hands each pass to the writer at once instead of gathering several.
        settings.passesPerHandOver = 1;
        ASSERT_TRUE(journal.Open(settings));
        std::string noise(300, '\0');
        for (int pass = 1; pass <= PASSES; ++pass) {
            // The writer cuts parts between the blocks it writes: let it
            // write each pass on its own, however busy the machine.
            const uint64_t written = journal.BytesWritten();
            // Beginning a pass closes the one before and hands it over. The byte count was read
            // first, so the loop below can see it move; the first pass has no begun pass before it
            // and does not wait.
            journal.BeginPass();
            // The limit keeps a writer that never writes from hanging the test; the checks on the
            // parts then decide.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (pass > 1 && journal.BytesWritten() == written && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            for (char& c : noise)
                c = char(random());  // nothing to compress
            // Marks the pass in its first byte. The value wraps above 255, so pass 300 is marked
            // 44, and the check below uses the same cast.
            noise[0] = char(pass);
            journal.OnMessage(1, 148, 148, reinterpret_cast<const uint8_t*>(noise.data()), int(noise.size()));
        }
    }
    // The second part has its number in its name. The reader is given the first part alone and has
    // to find the others.
    EXPECT_TRUE(fs::exists(m_dir.Path() + "/journal/test.2.tzj"));
    CJournalReader reader;
    const std::vector<JournalPass> passes = ReadAll(reader);
    // One more than was begun, for the pass 0 in front.
    ASSERT_EQ(passes.size(), size_t(PASSES + 1)) << reader.Error();
    EXPECT_TRUE(reader.Ended());
    for (int pass = 1; pass <= PASSES; ++pass) {
        ASSERT_EQ(passes[size_t(pass)].number, uint64_t(pass));
        ASSERT_EQ(passes[size_t(pass)].events.size(), 1u);
        EXPECT_EQ(passes[size_t(pass)].events[0].bytes[0], char(pass));
    }
}

TEST_F(JournalFiles, APartThatCannotBeMadeIsToldOnce)
{
    // Made before the journal, so that nothing the journal prints can be missed.
    OutputCapture output;
    CJournal journal;
    // One message of 2000 random bytes is already larger than the limit of 1024, so a new part is
    // soon needed.
    JournalSettings settings = Settings(1024);
    settings.passesPerHandOver = 1;
    ASSERT_TRUE(journal.Open(settings));
    // The folder goes: the next part cannot be created in it.
    fs::remove_all(m_dir.Path() + "/journal");
    std::string noise(2000, '\0');
    std::mt19937 random(5);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The failure does not have to show in the call that causes it, so passes are recorded until
    // the line appears or the time is up.
    while (!output.ContainsPart("Journal: writing") && std::chrono::steady_clock::now() < deadline) {
        for (char& c : noise)
            c = char(random());
        journal.OnMessage(1, 148, 148, reinterpret_cast<const uint8_t*>(noise.data()), int(noise.size()));
        journal.BeginPass();
        std::this_thread::yield();
    }
    EXPECT_EQ(output.CountPart("Journal: writing"), 1);
    EXPECT_TRUE(output.ContainsPart("failed (No such file or directory); what follows is missing from it."));
    // The journal must go on taking passes after the failure, and without printing the line again
    // for each.
    for (int i = 0; i < 20; ++i)
        journal.BeginPass();
    EXPECT_EQ(output.CountPart("Journal: writing"), 1);
}

TEST_F(JournalFiles, ACrashStillLeavesTheLastPassInTheFile)
{
    // The journal stays open while the file is read, unlike in the tests above, so the file lacks
    // what a proper end would add.
    CJournal journal;
    ASSERT_TRUE(journal.Open(Settings()));
    journal.BeginPass();
    const uint8_t first[] = {1};
    journal.OnMessage(0, 161, 161, first, 1);
    // Beginning the second pass completes the first; the second is never completed in this way.
    journal.BeginPass();
    const uint8_t fatal[] = {0xDE, 0xAD};
    journal.OnMessage(0, 161, 161, fatal, 2);
    // What the fatal-signal handler does before the process dies.
    journal.WriteOnCrash();

    CJournalReader reader;
    const std::vector<JournalPass> passes = ReadAll(reader);
    // Pass 0, the completed pass and the one cut short.
    ASSERT_EQ(passes.size(), 3u) << reader.Error();
    EXPECT_FALSE(reader.Ended());
    EXPECT_TRUE(passes[1].complete);
    EXPECT_FALSE(passes[2].complete);  // its digest never came: nothing to compare
    ASSERT_EQ(passes[2].events.size(), 1u);
    EXPECT_EQ(passes[2].events[0].bytes, "\xDE\xAD");
}

TEST_F(JournalFiles, ADamagedOrForeignFileIsReportedNotRead)
{
    // No journal is opened here that would create the folder, so the test does it.
    fs::create_directories(m_dir.Path() + "/journal");
    // The file starts like a journal but goes on with bytes that make no readable record. No pass
    // may come out of it, and the error has to say why.
    m_dir.Write("journal/test.tzj", "TZJ1\xFF\xFF\xFF\xFF");
    CJournalReader reader;
    EXPECT_TRUE(ReadAll(reader).empty());
    EXPECT_NE(reader.Error().find("no session journal"), std::string::npos) << reader.Error();
    m_dir.Write("journal/other.tzj", "hello");
    CJournalReader other;
    // Without the right beginning the file is already refused on opening.
    EXPECT_FALSE(other.Open(m_dir.Path() + "/journal/other.tzj"));
}

}  // namespace
