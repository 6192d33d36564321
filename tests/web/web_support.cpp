/*
 * Starts a server with the web plugin for a test and talks HTTP and WebSocket to it over plain
 * sockets. WithWeb prepares the configuration, and once the server runs, WebPort finds its port in
 * the log. RawClient moves bytes into a buffer, from which TakeReply and TakeFrame cut complete
 * messages for WebClient and WsClient. The sockets do not block; waiting means ticking the server
 * between reads, since it does its work in those ticks.
 */
#include "web_support.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sodium.h>

#include "support/files.h"

namespace web_test {

// Uses libsodium's lowest cost settings so that the many logins in the tests stay quick. The salt
// is random, so two calls with one password give different hashes. An empty result means failure.
std::string CheapHash(const std::string& password)
{
    // sodium_init returns 1 when the library is already set up, so only a negative result is an
    // error.
    if (sodium_init() < 0)
        return "";
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_MIN,
                          crypto_pwhash_MEMLIMIT_MIN) != 0)
        return "";
    return hash;
}

ServerOptions WithWeb(const std::vector<std::string>& webCfg, const std::vector<std::string>& serverCfg)
{
    ServerOptions options;
    options.files.emplace_back("plugins/tazu-web.so",
                               ReadFile(std::filesystem::path(TAZU_BINARY_DIR) / "plugins/tazu-web.so"));
    std::string cfg;
    bool port = false;
    for (const auto& line : webCfg) {
        cfg += line + "\n";
        // rfind with position 0 tests whether the line starts with "port ". Without such a line
        // port 0 is added below, and the system picks a free port, so servers do not collide.
        port = port || line.rfind("port ", 0) == 0;
    }
    if (!port)
        cfg += "port 0\n";
    options.files.emplace_back("web.cfg", cfg);
    options.configLines = serverCfg;
    options.configLines.push_back("plugins tazu-web");
    return options;
}

uint16_t WebPort(ServerFixture& fixture)
{
    const std::string marker = "listening on http://";
    for (const auto& line : fixture.Output().Lines()) {
        size_t at = line.find(marker);
        if (at == std::string::npos)
            continue;
        size_t colon = line.find(':', at + marker.size());
        if (colon != std::string::npos)
            return static_cast<uint16_t>(std::stoi(line.substr(colon + 1)));
    }
    return 0;
}

RawClient::~RawClient()
{
    if (m_fd >= 0)
        close(m_fd);
}

// Works only once Connect has created the socket; before that it does nothing.
void RawClient::SetReceiveBuffer(int bytes)
{
    if (m_fd >= 0)
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

bool RawClient::Connect(ServerFixture& fixture, uint16_t port, const std::string& localAddress)
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (m_fd < 0)
        return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, localAddress.c_str(), &local.sin_addr);
    // The local port is left at 0 for the system to choose; only the address is fixed. That
    // address is what the server logs, lists and locks out.
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        return false;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    if (connect(m_fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0 && errno != EINPROGRESS)
        return false;
    // Loopback connects at once; the server accepts on its next ticks.
    bool connected = false;
    fixture.TickUntil([&] {
        int error = 0;
        socklen_t size = sizeof error;
        getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size);
        sockaddr_in peer{};
        socklen_t peerSize = sizeof peer;
        // SO_ERROR tells of a failed attempt, while getpeername succeeds only when the connection
        // stands. Both are needed, as no error may also mean not yet connected.
        connected = error == 0 && getpeername(m_fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0;
        return connected || error != 0;
    });
    fixture.TickFor(2);
    return connected;
}

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a write to a closed
// connection into an error, where SIGPIPE would end the whole test program.
bool RawClient::Send(const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Reads until the socket has nothing more for now and returns whether it is still open. Bytes that
// came before the close are kept, so callers look at the buffer even when this returns false.
bool RawClient::Read()
{
    char buffer[65536];
    for (;;) {
        ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            m_received.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            m_bClosed = true;
        return !m_bClosed;
    }
}

bool RawClient::WaitClosed(ServerFixture& fixture, uint32_t advanceMs)
{
    return fixture.TickUntil([&] { return !Read(); }, ServerFixture::WAIT_TIMEOUT, advanceMs);
}

// Leaves the buffer untouched until a whole reply is there, so it can be called again after each
// read. It then removes just that reply and keeps whatever follows.
std::optional<HttpReply> TakeReply(std::string& buffer)
{
    size_t end = buffer.find("\r\n\r\n");
    if (end == std::string::npos)
        return std::nullopt;
    HttpReply reply;
    std::string head = buffer.substr(0, end);
    size_t lineEnd = head.find("\r\n");
    std::string status = head.substr(0, lineEnd);
    if (status.size() < 12)
        return std::nullopt;
    // In "HTTP/1.1 200 OK" the code stands at positions 9 to 11, which is why a status line under
    // 12 characters is refused above.
    reply.status = std::stoi(status.substr(9, 3));
    size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        size_t next = head.find("\r\n", pos);
        if (next == std::string::npos)
            next = head.size();
        std::string line = head.substr(pos, next - pos);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            // Header names ignore case in HTTP; lower case gives the tests one spelling to look
            // up. If a name comes twice, the later value wins.
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            reply.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
        }
        pos = next + 2;
    }
    size_t length = reply.headers.count("content-length") ? std::stoul(reply.headers["content-length"]) : 0;
    if (buffer.size() < end + 4 + length)
        return std::nullopt;
    reply.body = buffer.substr(end + 4, length);
    buffer.erase(0, end + 4 + length);
    return reply;
}

// Opens a new connection for each request and asks the server to close it afterwards. The session
// cookie is added by itself, a CSRF token only if the caller passes one. A failed connection or a
// missing reply gives an empty HttpReply.
HttpReply WebClient::Request(const std::string& method, const std::string& path, const std::string& body,
                             const std::map<std::string, std::string>& headers)
{
    RawClient raw;
    if (!raw.Connect(m_fixture, m_port, m_address))
        return HttpReply();
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(m_port) +
                          "\r\nConnection: close\r\n";
    if (!m_cookie.empty())
        request += "Cookie: tazu_session=" + m_cookie + "\r\n";
    for (const auto& [name, value] : headers)
        request += name + ": " + value + "\r\n";
    if (method == "POST")
        request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    if (!raw.Send(request))
        return HttpReply();
    std::optional<HttpReply> reply;
    m_fixture.TickUntil([&] {
        bool open = raw.Read();
        reply = TakeReply(raw.Received());
        return reply.has_value() || !open;
    });
    if (!reply)
        return HttpReply();
    auto cookie = reply->headers.find("set-cookie");
    if (cookie != reply->headers.end()) {
        const std::string prefix = "tazu_session=";
        // From "tazu_session=abc; Path=/" this keeps "abc". If the server sends an empty value,
        // m_cookie becomes empty and later requests carry no cookie.
        std::string value = cookie->second.substr(prefix.size());
        m_cookie = value.substr(0, value.find(';'));
    }
    return *reply;
}

HttpReply WebClient::Login(const std::string& password)
{
    HttpReply reply = Request("POST", "/api/login", nlohmann::json{{"password", password}}.dump());
    // A refused login keeps the token of an earlier one.
    if (reply.status == 200)
        m_csrf = reply.Json().value("csrf", "");
    return reply;
}

// Returns the HTTP status of the upgrade, 101 on success, or 0 when there was no reply at all.
int WsClient::Open(ServerFixture& fixture, uint16_t port, const std::string& cookie, const std::string& origin)
{
    if (!m_raw.Connect(fixture, port))
        return 0;
    std::string request = "GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    if (!cookie.empty())
        request += "Cookie: tazu_session=" + cookie + "\r\n";
    if (!origin.empty())
        request += "Origin: " + origin + "\r\n";
    request += "\r\n";
    if (!m_raw.Send(request))
        return 0;
    std::optional<HttpReply> reply;
    fixture.TickUntil([&] {
        bool open = m_raw.Read();
        std::string& buffer = m_raw.Received();
        size_t end = buffer.find("\r\n\r\n");
        // A 101 has no body. Bytes behind its blank line are already WebSocket frames and must
        // stay in the buffer for TakeFrame.
        if (end != std::string::npos && buffer.compare(9, 3, "101") == 0) {
            reply = HttpReply{101, {}, ""};
            buffer.erase(0, end + 4);
        } else {
            reply = TakeReply(buffer);
        }
        return reply.has_value() || !open;
    });
    return reply ? reply->status : 0;
}

std::optional<std::string> WsClient::TakeFrame()
{
    std::string& buffer = m_raw.Received();
    if (buffer.size() < 2)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    // The low 7 bits are the length itself up to 125. The value 126 means that two more bytes hold
    // it, 127 that eight do, high byte first: 126, 0x01, 0x2c is 300 bytes behind a 4-byte header.
    // The payload is taken as it stands, since servers send unmasked frames.
    uint64_t length = bytes[1] & 0x7f;
    size_t header = 2;
    if (length == 126) {
        if (buffer.size() < 4)
            return std::nullopt;
        length = (uint64_t(bytes[2]) << 8) | bytes[3];
        header = 4;
    } else if (length == 127) {
        if (buffer.size() < 10)
            return std::nullopt;
        length = 0;
        for (int i = 0; i < 8; ++i)
            length = (length << 8) | bytes[2 + i];
        header = 10;
    }
    if (buffer.size() < header + length)
        return std::nullopt;
    std::string payload = buffer.substr(header, length);
    buffer.erase(0, header + length);
    return payload;
}

std::optional<std::string> WsClient::Next(ServerFixture& fixture)
{
    std::optional<std::string> frame;
    fixture.TickUntil(
        [&] {
            // The frame is looked for even after a close, so the last one sent is not lost. Each
            // tick moves the clock on by 50 ms, which brings timed pushes along quickly.
            bool open = m_raw.Read();
            frame = TakeFrame();
            return frame.has_value() || !open;
        },
        ServerFixture::WAIT_TIMEOUT, 50);
    return frame;
}

// Frames of other types are dropped for good, so a wait for "chat" also uses up the states before
// it. The limit of 1000 ends the search when frames keep coming but none has the wanted type.
std::optional<nlohmann::json> WsClient::NextOfType(ServerFixture& fixture, const std::string& type)
{
    for (int i = 0; i < 1000; ++i) {
        std::optional<std::string> frame = Next(fixture);
        if (!frame)
            return std::nullopt;
        nlohmann::json message = nlohmann::json::parse(*frame, nullptr, false);
        if (message.is_object() && message.value("type", "") == type)
            return message;
    }
    return std::nullopt;
}

// Sends the payload as one final frame. Clients have to mask their frames under the WebSocket
// protocol; masked = false lets a test break that rule.
bool WsClient::SendFrame(uint8_t opcode, const std::string& payload, bool masked)
{
    std::string frame;
    frame += static_cast<char>(0x80 | opcode);
    uint8_t maskBit = masked ? 0x80 : 0;
    // The shortest form that fits is used: 125 bytes need one length byte, 300 become 126, 0x01,
    // 0x2c, and 65536 take 127 and eight bytes.
    if (payload.size() < 126) {
        frame += static_cast<char>(maskBit | payload.size());
    } else if (payload.size() < 65536) {
        frame += static_cast<char>(maskBit | 126);
        frame += static_cast<char>(payload.size() >> 8);
        frame += static_cast<char>(payload.size() & 0xff);
    } else {
        frame += static_cast<char>(maskBit | 127);
        for (int i = 7; i >= 0; --i)
            frame += static_cast<char>((uint64_t(payload.size()) >> (8 * i)) & 0xff);
    }
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    if (masked)
        frame.append(mask, 4);
    // The four mask bytes repeat over the payload, so byte 4 is combined with 0x12 again, and the
    // receiver undoes it with the same XOR.
    for (size_t i = 0; i < payload.size(); ++i)
        frame += masked ? static_cast<char>(payload[i] ^ mask[i % 4]) : payload[i];
    return m_raw.Send(frame);
}

}  // namespace web_test
