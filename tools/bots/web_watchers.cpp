#include "bots/web_watchers.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <string>

void CWebWatchers::Start(const std::function<uint16_t()>& port, int count)
{
    m_stop = false;
    m_port = port;
    for (int i = 0; i < count; ++i)
        m_threads.emplace_back([this] { Run(); });
}

void CWebWatchers::Stop()
{
    m_stop = true;
    for (auto& thread : m_threads)
        thread.join();
    m_threads.clear();
}

void CWebWatchers::Run()
{
    while (!m_stop) {
        const uint16_t port = m_port();
        if (port == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return;
        timeval timeout{0, 200000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        const std::string request = "GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        std::string buffer;
        bool upgraded = false;
        char chunk[65536];
        while (!m_stop) {
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                break;
            if (n < 0)
                continue;
            m_bytes += uint64_t(n);
            buffer.append(chunk, size_t(n));
            if (!upgraded) {
                const size_t end = buffer.find("\r\n\r\n");
                if (end == std::string::npos)
                    continue;
                if (buffer.compare(9, 3, "101") != 0)
                    break;
                upgraded = true;
                const int now = ++m_connected;
                for (int peak = m_peak; now > peak && !m_peak.compare_exchange_weak(peak, now);) {
                }
                buffer.erase(0, end + 4);
            }
            // Count whole frames: a 2, 4 or 10 byte header, then the payload.
            for (;;) {
                if (buffer.size() < 2)
                    break;
                const auto* b = reinterpret_cast<const unsigned char*>(buffer.data());
                uint64_t length = b[1] & 0x7f;
                size_t header = 2;
                if (length == 126) {
                    if (buffer.size() < 4)
                        break;
                    length = (uint64_t(b[2]) << 8) | b[3];
                    header = 4;
                } else if (length == 127) {
                    if (buffer.size() < 10)
                        break;
                    length = 0;
                    for (int i = 0; i < 8; ++i)
                        length = (length << 8) | b[2 + i];
                    header = 10;
                }
                if (buffer.size() < header + length)
                    break;
                buffer.erase(0, header + length);
                ++m_frames;
            }
        }
        if (upgraded)
            --m_connected;
        close(fd);
        if (!m_stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}
