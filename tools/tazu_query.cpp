// tazu-query: asks a running server for its settings, its player list or a
// ping echo over the query protocol, as a server browser does.
//
//   tazu-query [--json] [--timeout MS] HOST PORT info|players|ping
//
// Exit code: 0 the server answered, 1 no (valid) answer within the timeout,
// 2 the command line was wrong. Plain POSIX sockets; nothing of the server
// is linked in, so the tool builds and runs on its own.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int EXIT_ANSWERED = 0;
// Covers local failures too: Run returns it when the name does not resolve or the socket cannot be
// opened, connected or written to, not just when the wait runs out.
constexpr int EXIT_NO_ANSWER = 1;
constexpr int EXIT_USAGE = 2;
constexpr int DEFAULT_TIMEOUT_MS = 2000;
// Ten minutes. The bound also keeps the wait that Run computes for poll well inside an int.
constexpr int MAX_TIMEOUT_MS = 600000;

const char USAGE[] =
    "usage: tazu-query [--json] [--timeout MS] HOST PORT|HOST:PORT info|players|ping\n"
    "  info      server name, game mode, map, players, password, version\n"
    "  players   the names of the players on the server\n"
    "  ping      round trip of one query\n"
    "  --json    print one JSON object instead of text\n"
    "  --timeout how long to wait for the answer, in milliseconds (default 2000)\n"
    "exit code: 0 answered, 1 no answer, 2 usage error\n";

// What ParseArguments fills in and Run reads. The defaults stand for options that were not given;
// host, port and opcode are set before ParseArguments reports success, except when help was asked
// for.
struct Options {
    bool bJson = false;
    int nTimeoutMs = DEFAULT_TIMEOUT_MS;
    std::string host;
    int nPort = 0;
    // The byte that goes into the request at offset 10: 'i' for info, 'c' for players, 'p' for
    // ping. It also picks the request length and how the reply is parsed.
    char cOpcode = 0;
    const char* pszCommand = "";
};

// The decoded body of an info reply. ParseInfo may leave it half filled when it fails, so it is
// printed only after success.
struct Info {
    std::string version;
    bool bPassword = false;
    unsigned uPlayers = 0;
    unsigned uMaxPlayers = 0;
    std::string name;
    std::string gameMode;
    std::string map;
};

// Reads little-endian fields and texts; once something is missing every
// later read fails too.
class CReader {
public:
    // Keeps only the pointer, so the buffer must outlive the reader.
    CReader(const uint8_t* data, size_t length) : m_p(data), m_n(length) {}
    // Compares with what is left instead of adding n to the position, so a huge length from the
    // wire cannot wrap around. This relies on m_at never passing m_n.
    bool Has(size_t n) const { return m_bOk && n <= m_n - m_at; }
    // Takes at most four bytes, since the result has 32 bits. The bytes 34 12 (hex) read with n =
    // 2 give 0x34 | 0x12 << 8 = 0x1234.
    uint32_t Little(size_t n)
    {
        // The failure sticks and the value reads as 0, so a parser can read all its fields in a
        // row and check Ok() once at the end.
        if (!Has(n)) {
            m_bOk = false;
            return 0;
        }
        uint32_t v = 0;
        for (size_t i = 0; i < n; ++i)
            v |= uint32_t(m_p[m_at + i]) << (8 * i);
        m_at += n;
        return v;
    }
    std::string Text(size_t n)
    {
        if (!Has(n)) {
            m_bOk = false;
            return std::string();
        }
        // Built from pointer and length, so zero bytes inside the text are kept. The bounds check
        // above comes first, so a false length never leads to a large allocation.
        std::string s(reinterpret_cast<const char*>(m_p + m_at), n);
        m_at += n;
        return s;
    }
    bool Ok() const { return m_bOk; }

private:
    const uint8_t* m_p;
    size_t m_n;
    size_t m_at = 0;
    bool m_bOk = true;
};

// Takes the whole text as a decimal number from low to high: "80" passes, "80x" stops at the x and
// is refused. On failure out keeps its old value, and a null text counts as a failure, which the
// --timeout branch relies on.
bool ParseNumber(const char* text, long low, long high, int& out)
{
    if (!text || !*text)
        return false;
    // strtol reports overflow only through errno and never clears it, so an older error would
    // otherwise look like one from this call.
    errno = 0;
    char* end = nullptr;
    const long v = strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high)
        return false;
    out = static_cast<int>(v);
    return true;
}

// False (after printing why) when the command line is wrong.
bool ParseArguments(int argc, char** argv, Options& options, bool& help)
{
    std::vector<const char*> positional;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (strcmp(arg, "--json") == 0) {
            options.bJson = true;
        } else if (strcmp(arg, "--timeout") == 0 || strncmp(arg, "--timeout=", 10) == 0) {
            // "--timeout" has nine characters, so arg[9] is either '=' or the terminating zero.
            // "--timeout=500" gives "500"; the two-word form consumes the next argument, and when
            // there is none the null goes to ParseNumber, which refuses it.
            const char* value = arg[9] == '=' ? arg + 10 : (i + 1 < argc ? argv[++i] : nullptr);
            if (!ParseNumber(value, 1, MAX_TIMEOUT_MS, options.nTimeoutMs)) {
                fprintf(stderr, "tazu-query: --timeout needs a number of milliseconds from 1 to %d\n", MAX_TIMEOUT_MS);
                return false;
            }
        } else if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0) {
            // Ends parsing at once, so whatever follows is not checked and host and command may be
            // unset. The caller must look at help before using the options.
            help = true;
            // A lone "-" does not match here and counts as a positional argument.
            return true;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            fprintf(stderr, "tazu-query: unknown option %s\n", arg);
            return false;
        } else {
            positional.push_back(arg);
        }
    }
    // HOST:PORT is one argument, HOST PORT two.
    std::string port;
    const char* command = nullptr;
    // Splits at the last colon, and only when there are two positionals: "localhost:7777 info"
    // gives host "localhost" and port "7777".
    const char* colon = positional.size() == 2 ? strrchr(positional[0], ':') : nullptr;
    if (positional.size() == 3) {
        options.host = positional[0];
        port = positional[1];
        command = positional[2];
    } else if (colon) {
        options.host.assign(positional[0], colon);
        port = colon + 1;
        command = positional[1];
    } else {
        fprintf(stderr, "tazu-query: expected HOST PORT (or HOST:PORT) and a command\n");
        return false;
    }
    // Catches an empty host, as in ":7777", and a colon left in the host, as in "::1:7777", where
    // the split leaves "::1". Resolve asks for IPv4 addresses only.
    if (options.host.empty() || options.host.find(':') != std::string::npos) {
        fprintf(stderr, "tazu-query: expected HOST PORT or HOST:PORT (an IPv4 address or a name)\n");
        return false;
    }
    if (!ParseNumber(port.c_str(), 1, 65535, options.nPort)) {
        fprintf(stderr, "tazu-query: %s is not a port (1 to 65535)\n", port.c_str());
        return false;
    }
    options.pszCommand = command;
    if (strcmp(command, "info") == 0)
        options.cOpcode = 'i';
    else if (strcmp(command, "players") == 0)
        options.cOpcode = 'c';
    else if (strcmp(command, "ping") == 0)
        options.cOpcode = 'p';
    else {
        fprintf(stderr, "tazu-query: unknown command %s (info, players or ping)\n", command);
        return false;
    }
    return true;
}

// The monotonic clock does not jump when the system time is set, so differences between two calls
// serve for both the deadline and the round trip.
uint64_t NowMicroseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

// Reads the part after the 11-byte reply header: 12 bytes of version, one of password flag, two
// each for players and maximum, then three texts, each behind a four-byte length. The order of the
// reads is the wire format. Bytes after the last text are ignored.
bool ParseInfo(const uint8_t* body, size_t length, Info& info)
{
    CReader r(body, length);
    const std::string version = r.Text(12);
    // The version field has a fixed width; the text ends at its first zero byte, or fills all 12
    // bytes when there is none.
    info.version = version.substr(0, strnlen(version.c_str(), version.size()));
    info.bPassword = r.Little(1) != 0;
    info.uPlayers = r.Little(2);
    info.uMaxPlayers = r.Little(2);
    info.name = r.Text(r.Little(4));
    info.gameMode = r.Text(r.Little(4));
    info.map = r.Text(r.Little(4));
    return r.Ok();
}

// A two-byte count, then for each name a one-byte length and its bytes. The loop stops at the
// first failed read, so a count larger than the data does not run on. A count of 0 is a valid,
// empty list.
bool ParsePlayers(const uint8_t* body, size_t length, std::vector<std::string>& players)
{
    CReader r(body, length);
    const uint32_t count = r.Little(2);
    for (uint32_t i = 0; i < count && r.Ok(); ++i)
        players.push_back(r.Text(r.Little(1)));
    return r.Ok();
}

// For a terminal: control characters of a hostile server name become '?'.
std::string Printable(const std::string& s)
{
    std::string out = s;
    for (char& c : out) {
        // Zero bytes are replaced too, so the %s that prints the result does not cut the text
        // short.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            c = '?';
    }
    return out;
}

// Length of the valid UTF-8 sequence at s[i], or 0.
size_t Utf8SequenceLength(const std::string& s, size_t i)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    uint32_t cp = 0;
    // Lead bytes C0 and C1 could only start overlong forms, and F5 upward would exceed U+10FFFF,
    // so none of them is accepted.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC, the euro sign.
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses what the lead byte alone cannot rule out: overlong three- and four-byte forms, the
    // surrogates D800 to DFFF, and values past 10FFFF.
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return n;
}

// A JSON string. Texts on the wire are plain bytes: valid UTF-8 passes
// through, any other byte is taken as Latin-1.
std::string Json(const std::string& s)
{
    std::string out = "\"";
    char buf[8];
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (const size_t n = Utf8SequenceLength(s, i)) {
            out.append(s, i, n);
            // The loop's own ++i steps over the last byte of the sequence.
            i += n - 1;
        } else {
            snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        }
    }
    return out + "\"";
}

// The round trip appears only in the JSON form. Texts from the server go through Json or
// Printable, depending on the form.
void PrintInfo(const Info& info, double pingMs, bool json)
{
    if (json) {
        printf("{\"name\":%s,\"gamemode\":%s,\"map\":%s,\"players\":%u,\"maxplayers\":%u,\"password\":%s,"
               "\"version\":%s,\"ping_ms\":%.3f}\n",
               Json(info.name).c_str(), Json(info.gameMode).c_str(), Json(info.map).c_str(), info.uPlayers,
               info.uMaxPlayers, info.bPassword ? "true" : "false", Json(info.version).c_str(), pingMs);
        return;
    }
    printf("name:      %s\n", Printable(info.name).c_str());
    printf("gamemode:  %s\n", Printable(info.gameMode).c_str());
    printf("map:       %s\n", Printable(info.map).c_str());
    printf("players:   %u / %u\n", info.uPlayers, info.uMaxPlayers);
    printf("password:  %s\n", info.bPassword ? "yes" : "no");
    printf("version:   %s\n", Printable(info.version).c_str());
}

void PrintPlayers(const std::vector<std::string>& players, double pingMs, bool json)
{
    if (json) {
        std::string list;
        // An empty name still yields two quotes from Json, so list is empty only before the first
        // name and the commas come out right.
        for (const std::string& name : players)
            list += (list.empty() ? "" : ",") + Json(name);
        printf("{\"count\":%zu,\"players\":[%s],\"ping_ms\":%.3f}\n", players.size(), list.c_str(), pingMs);
        return;
    }
    printf("players: %zu\n", players.size());
    for (const std::string& name : players)
        printf("  %s\n", Printable(name).c_str());
}

// Resolves the host to one IPv4 address; false after printing why.
bool Resolve(const Options& options, sockaddr_in& address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    const int rc = getaddrinfo(options.host.c_str(), nullptr, &hints, &result);
    if (rc != 0 || !result) {
        fprintf(stderr, "tazu-query: cannot resolve %s: %s\n", options.host.c_str(), gai_strerror(rc));
        return false;
    }
    // The hints limit the results to IPv4, so ai_addr holds a sockaddr_in. The first result is
    // taken, and it must be copied before freeaddrinfo releases it.
    memcpy(&address, result->ai_addr, sizeof address);
    address.sin_port = htons(static_cast<uint16_t>(options.nPort));
    freeaddrinfo(result);
    return true;
}

// Sends one request, without repeats, and reads datagrams until one passes all checks or the
// deadline is reached. Anything that fails a check is skipped and the wait goes on.
int Run(const Options& options)
{
    sockaddr_in address{};
    // A name that does not resolve is a server that cannot answer, not a
    // wrong command line: health checks must see "no answer".
    if (!Resolve(options, address))
        return EXIT_NO_ANSWER;

    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        fprintf(stderr, "tazu-query: no socket: %s\n", strerror(errno));
        return EXIT_NO_ANSWER;
    }
    // A connected socket hears only the server, and learns of a closed port.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        fprintf(stderr, "tazu-query: cannot reach %s:%d: %s\n", options.host.c_str(), options.nPort, strerror(errno));
        close(fd);
        return EXIT_NO_ANSWER;
    }

    // Six bytes of our own (and four more for a ping) that the answer must
    // repeat, so that a stray datagram is not taken for it.
    std::random_device random;
    // Layout: the four letters, six random bytes at 4 to 9, the opcode at 10, and four more random
    // bytes at 11 to 14 that only a ping sends. The loop fills byte 10 as well, so the opcode must
    // be written after it.
    uint8_t request[15] = {'T', 'A', 'Z', 'U'};
    for (int i = 4; i < 15; ++i)
        request[i] = static_cast<uint8_t>(random());
    request[10] = static_cast<uint8_t>(options.cOpcode);
    const size_t requestLength = options.cOpcode == 'p' ? 15 : 11;

    // Taken after the name lookup, so neither the timeout nor the reported round trip includes it.
    const uint64_t sent = NowMicroseconds();
    const uint64_t deadline = sent + uint64_t(options.nTimeoutMs) * 1000u;
    if (send(fd, request, requestLength, 0) != static_cast<ssize_t>(requestLength)) {
        fprintf(stderr, "tazu-query: cannot send to %s:%d: %s\n", options.host.c_str(), options.nPort, strerror(errno));
        close(fd);
        return EXIT_NO_ANSWER;
    }

    // Larger than any UDP datagram over IPv4, so a reply is never cut off.
    uint8_t reply[65536];
    for (;;) {
        const uint64_t now = NowMicroseconds();
        if (now >= deadline)
            break;
        pollfd p{fd, POLLIN, 0};
        // Rounds up to whole milliseconds: with 400 microseconds left, (400 + 999) / 1000 = 1.
        // Rounding down would give 0, and poll would return at once, before the deadline.
        const int waitMs = static_cast<int>((deadline - now + 999) / 1000);
        const int ready = poll(&p, 1, waitMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        const ssize_t n = recv(fd, reply, sizeof reply, 0);
        // A closed port reported back by the network shows up here as an error, which ends the run
        // without waiting for the timeout.
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            fprintf(stderr, "tazu-query: no answer from %s:%d: %s\n", options.host.c_str(), options.nPort,
                    strerror(errno));
            close(fd);
            return EXIT_NO_ANSWER;
        }
        const double pingMs = double(NowMicroseconds() - sent) / 1000.0;
        const size_t length = static_cast<size_t>(n);
        // The reply starts with its own four letters, then repeats request bytes 4 to 10, the six
        // random ones and the opcode. The length test comes first so that the comparisons and
        // length - 11 below stay within what was received.
        if (length < 11 || memcmp(reply, "TZ04", 4) != 0 || memcmp(reply + 4, request + 4, 7) != 0)
            continue;

        bool ok = false;
        if (options.cOpcode == 'i') {
            Info info;
            ok = ParseInfo(reply + 11, length - 11, info);
            if (ok)
                PrintInfo(info, pingMs, options.bJson);
        } else if (options.cOpcode == 'c') {
            std::vector<std::string> players;
            ok = ParsePlayers(reply + 11, length - 11, players);
            if (ok)
                PrintPlayers(players, pingMs, options.bJson);
        } else {
            // An echo has to be exactly as long as the request and repeat its last four bytes.
            ok = length == 15 && memcmp(reply + 11, request + 11, 4) == 0;
            if (ok) {
                if (options.bJson)
                    printf("{\"ping_ms\":%.3f}\n", pingMs);
                else
                    printf("ping: %.3f ms\n", pingMs);
            }
        }
        if (ok) {
            close(fd);
            return EXIT_ANSWERED;
        }
    }
    close(fd);
    fprintf(stderr, "tazu-query: no answer from %s:%d within %d ms\n", options.host.c_str(), options.nPort,
            options.nTimeoutMs);
    return EXIT_NO_ANSWER;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    bool help = false;
    // Usage goes to stderr with code 2 for a wrong command line, but to stdout with code 0 when it
    // was asked for.
    if (!ParseArguments(argc, argv, options, help)) {
        fputs(USAGE, stderr);
        return EXIT_USAGE;
    }
    if (help) {
        fputs(USAGE, stdout);
        return EXIT_ANSWERED;
    }
    return Run(options);
}
