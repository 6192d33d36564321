/*
 * Serves HTTP and WebSocket clients from the thread that calls Poll, without blocking it. Poll
 * sets the clock, runs a bounded number of network events, hands out pending states and closes
 * connections past their deadline. A Connection loops from ReadRequest through OnRequest and Send
 * back to ReadRequest, or turns into a watcher in Upgrade and then reads and writes side by side.
 * The server's map owns the connections, with a count per address beside it that must change
 * together with it. Nothing here takes a lock, so calls must come from one thread.
 */
#include "web_http.h"

#include <deque>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace tazu_web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

struct HttpServer::Impl {
    asio::io_context io{1};
    // Keeps the context from stopping when no operation is pending; a stopped one would run
    // nothing until restarted.
    asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
    tcp::acceptor acceptor{io};
    bool stopped = false;
};

// One client connection: HTTP requests one after another, or, once it has
// been upgraded, a WebSocket that the server pushes frames to.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    // The buffer has room for one largest request, 8 + 16 = 24 KiB, and lives as long as the
    // connection, because bytes read past one request are the start of the next.
    Connection(HttpServer& server, uint64_t id, tcp::socket socket, std::string address)
        : m_server(server), m_id(id), m_address(std::move(address)), m_socket(std::move(socket)),
          m_buffer(WebConfig::MAX_HEADER_BYTES + WebConfig::MAX_BODY_BYTES)
    {
    }

    const std::string& Address() const { return m_address; }
    bool IsWatcher() const { return m_ws != nullptr && m_accepted; }
    const std::string& Audience() const { return m_audience; }
    bool Expired(uint64_t nowMs) const { return m_deadlineMs != 0 && nowMs >= m_deadlineMs; }
    bool AwaitsTicket() const { return m_awaitingTicket; }

    void Start() { ReadRequest(); }

    void Close()
    {
        if (m_closed)
            return;
        // Remove drops the map's reference, which may be the last; self keeps the object alive to
        // the end of this call. Closing the socket cancels what is pending, and those handlers
        // then see m_closed and do nothing.
        auto self = shared_from_this();
        m_closed = true;
        error_code ignored;
        if (m_ws)
            m_ws->next_layer().close(ignored);
        else
            m_socket.close(ignored);
        m_server.Remove(m_id);
    }

    void Send(const Response& response)
    {
        // A ticket is answered once: Respond passes over a connection that no longer waits.
        m_awaitingTicket = false;
        auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(response.status),
                                                                       m_version);
        res->set(http::field::server, "tazu-web");
        res->set(http::field::content_type, response.contentType);
        res->set(http::field::cache_control, response.cache ? "max-age=300" : "no-store");
        res->set("X-Content-Type-Options", "nosniff");
        res->set("X-Frame-Options", "DENY");
        res->set("Referrer-Policy", "no-referrer");
        res->set("Content-Security-Policy",
                 "default-src 'self'; connect-src 'self' ws: wss:; img-src 'self' data:; frame-ancestors 'none'");
        // set replaces a field of the same name, so a header from the handler wins over the fixed
        // ones above.
        for (const auto& [name, value] : response.headers)
            res->set(name, value);
        res->body() = response.body;
        res->keep_alive(m_keepAlive);
        res->prepare_payload();
        m_server.m_counters.bytesOut += res->body().size();
        m_deadlineMs = m_server.m_nowMs + WebConfig::WRITE_TIMEOUT_MS;
        // The handler holds res because async_write needs the message until it is done, and self
        // because the connection may be removed meanwhile.
        auto self = shared_from_this();
        http::async_write(m_socket, *res, [self, res](error_code ec, size_t) {
            if (self->m_closed)
                return;
            if (ec || !self->m_keepAlive) {
                self->Close();
                return;
            }
            self->ReadRequest();
        });
    }

    void Queue(const std::shared_ptr<const std::string>& frame)
    {
        if (m_closed || !IsWatcher())
            return;
        // m_queuedBytes covers the waiting frames and the one being written. With 1.5 MiB
        // outstanding, a frame of 600 KiB would exceed the 2 MiB and closes the connection.
        if (m_queuedBytes + frame->size() > WebConfig::MAX_QUEUED_BYTES) {
            // A watcher that does not keep up is dropped, not buffered for.
            ++m_server.m_counters.dropped;
            Close();
            return;
        }
        m_queue.push_back(frame);
        m_queuedBytes += frame->size();
        if (!m_writing)
            WriteNext();
    }

    // The newest state for this watcher, sent when its turn comes (see
    // Poll); a newer one replaces one not yet sent.
    void SetPendingState(const std::shared_ptr<const std::string>& frame) { m_pendingState = frame; }
    bool HasPendingState() const { return m_pendingState != nullptr; }
    void SendPendingState()
    {
        auto frame = std::move(m_pendingState);
        m_pendingState.reset();
        if (frame)
            Queue(frame);
    }

private:
    void ReadRequest()
    {
        // A parser serves a single message, so each request gets a new one with its limits set
        // again.
        m_parser.emplace();
        m_parser->header_limit(WebConfig::MAX_HEADER_BYTES);
        m_parser->body_limit(WebConfig::MAX_BODY_BYTES);
        m_deadlineMs = m_server.m_nowMs + WebConfig::REQUEST_TIMEOUT_MS;
        auto self = shared_from_this();
        http::async_read(m_socket, m_buffer, *m_parser, [self](error_code ec, size_t bytes) {
            self->OnRequest(ec, bytes);
        });
    }

    void OnRequest(error_code ec, size_t bytes)
    {
        if (m_closed)
            return;
        m_server.m_counters.bytesIn += bytes;
        if (ec) {
            // End of stream, a malformed request or one over a limit: the
            // connection goes.
            if (ec != http::error::end_of_stream && ec != asio::error::operation_aborted)
                ++m_server.m_counters.dropped;
            Close();
            return;
        }
        ++m_server.m_counters.requests;
        http::request<http::string_body> req = m_parser->release();
        m_version = req.version();
        m_keepAlive = req.keep_alive();
        Request request;
        request.method = std::string(req.method_string());
        std::string target(req.target());
        request.path = target.substr(0, target.find('?'));
        request.body = req.body();
        request.address = m_address;
        request.cookie = std::string(req[http::field::cookie]);
        request.csrf = std::string(req["X-CSRF-Token"]);
        request.authorization = std::string(req[http::field::authorization]);
        request.origin = std::string(req[http::field::origin]);
        request.host = std::string(req[http::field::host]);
        request.webSocket = websocket::is_upgrade(req);
        if (request.webSocket) {
            std::string audience;
            std::optional<Response> refusal = m_server.m_handler.AcceptWatcher(request, audience);
            if (refusal) {
                m_keepAlive = false;
                Send(*refusal);
                return;
            }
            Upgrade(std::move(req), audience);
            return;
        }
        // Set before Handle, which may return nothing and leave the answer to Respond, with m_id
        // as the ticket. The next read starts only after the answer is written, so a connection
        // has one open request at most; after 3 * 10 = 30 seconds without an answer Poll closes
        // it.
        m_awaitingTicket = true;
        m_deadlineMs = m_server.m_nowMs + 3 * WebConfig::REQUEST_TIMEOUT_MS;
        std::optional<Response> response = m_server.m_handler.Handle(request, m_id);
        if (response)
            Send(*response);
    }

    void Upgrade(http::request<http::string_body> req, const std::string& audience)
    {
        m_audience = audience;
        // The socket moves into the stream, so from here on Close and the later reads and writes
        // must go through m_ws.
        m_ws = std::make_unique<websocket::stream<tcp::socket>>(std::move(m_socket));
        m_ws->read_message_max(WebConfig::MAX_WS_MESSAGE_BYTES);
        m_ws->auto_fragment(false);
        m_ws->set_option(websocket::stream_base::decorator(
            [](websocket::response_type& res) { res.set(http::field::server, "tazu-web"); }));
        m_deadlineMs = m_server.m_nowMs + WebConfig::WRITE_TIMEOUT_MS;
        auto self = shared_from_this();
        m_ws->async_accept(req, [self](error_code ec) {
            if (self->m_closed)
                return;
            if (ec) {
                ++self->m_server.m_counters.dropped;
                self->Close();
                return;
            }
            // Opens the connection to Push and Queue, which must not write during the handshake.
            // With the deadline cleared, a quiet watcher may stay as long as it likes.
            self->m_accepted = true;
            self->m_deadlineMs = 0;
            self->m_ws->text(true);
            self->ReadFrames();
        });
    }

    // What a watcher sends is read and thrown away; reading is how a close,
    // an invalid frame or one over the limit is noticed.
    void ReadFrames()
    {
        auto self = shared_from_this();
        m_ws->async_read(m_wsBuffer, [self](error_code ec, size_t bytes) {
            if (self->m_closed)
                return;
            self->m_server.m_counters.bytesIn += bytes;
            // The buffer is capped at 4096 + 1024 bytes, so what was read must be cleared before
            // the next message.
            self->m_wsBuffer.consume(self->m_wsBuffer.size());
            if (ec) {
                if (ec != websocket::error::closed && ec != asio::error::operation_aborted)
                    ++self->m_server.m_counters.dropped;
                self->Close();
                return;
            }
            self->ReadFrames();
        });
    }

    void WriteNext()
    {
        // Ends the chain of writes; Queue starts it again with the next frame. The deadline covers
        // single writes, so an idle watcher has none.
        if (m_queue.empty()) {
            m_writing = false;
            m_deadlineMs = 0;
            return;
        }
        m_writing = true;
        m_deadlineMs = m_server.m_nowMs + WebConfig::WRITE_TIMEOUT_MS;
        auto frame = m_queue.front();
        auto self = shared_from_this();
        m_ws->async_write(asio::buffer(*frame), [self, frame](error_code ec, size_t bytes) {
            if (self->m_closed)
                return;
            self->m_server.m_counters.bytesOut += bytes;
            self->m_queuedBytes -= frame->size();
            self->m_queue.pop_front();
            if (ec) {
                self->Close();
                return;
            }
            self->WriteNext();
        });
    }

    HttpServer& m_server;
    uint64_t m_id;
    std::string m_address;
    tcp::socket m_socket;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    unsigned m_version = 11;
    bool m_keepAlive = false;
    bool m_awaitingTicket = false;
    bool m_closed = false;
    uint64_t m_deadlineMs = 0;

    std::unique_ptr<websocket::stream<tcp::socket>> m_ws;
    beast::flat_buffer m_wsBuffer{WebConfig::MAX_WS_MESSAGE_BYTES + 1024};
    bool m_accepted = false;
    bool m_writing = false;
    std::string m_audience;
    std::deque<std::shared_ptr<const std::string>> m_queue;
    size_t m_queuedBytes = 0;
    std::shared_ptr<const std::string> m_pendingState;
};

HttpServer::HttpServer(const WebConfig& config, IRequestHandler& handler)
    : m_config(config), m_handler(handler), m_pImpl(std::make_unique<Impl>())
{
}

HttpServer::~HttpServer()
{
    Stop();
}

bool HttpServer::Listen(const std::string& address, uint16_t port, std::string& error)
{
    error_code ec;
    asio::ip::address ip = asio::ip::make_address(address == "localhost" ? "127.0.0.1" : address, ec);
    if (ec) {
        error = "'" + address + "' is no IP address";
        return false;
    }
    tcp::endpoint endpoint(ip, port);
    tcp::acceptor& acceptor = m_pImpl->acceptor;
    // Each step runs only if those before it worked, so ec holds the first error. reuse_address
    // lets a restarted server take the port while old connections on it are still winding down.
    acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = ec.message();
        acceptor.close(ec);
        return false;
    }
    Accept();
    return true;
}

uint16_t HttpServer::Port() const
{
    // Asks the socket itself, which matters when port 0 was requested and the system chose one;
    // the result is 0 when not listening.
    error_code ec;
    auto endpoint = m_pImpl->acceptor.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

void HttpServer::Accept()
{
    m_pImpl->acceptor.async_accept([this](error_code ec, tcp::socket socket) {
        if (m_pImpl->stopped)
            return;
        if (!ec) {
            error_code ignored;
            std::string address = socket.remote_endpoint(ignored).address().to_string();
            // An IPv4 client on an IPv6 socket shows up with this prefix; cutting it off gives the
            // client the same text, and so the same count, on either kind of socket.
            if (address.rfind("::ffff:", 0) == 0)
                address = address.substr(7);
            // operator[] creates a missing entry at 0, so a refusal must erase it again or the map
            // would keep addresses without connections.
            size_t& count = m_perAddress[address];
            if (m_connections.size() >= m_config.maxConnections || count >= m_config.maxConnectionsPerAddress) {
                ++m_counters.refused;
                if (count == 0)
                    m_perAddress.erase(address);
                socket.close(ignored);
            } else {
                ++count;
                ++m_counters.accepted;
                socket.set_option(tcp::no_delay(true), ignored);
                // Ids are not reused, so a late answer cannot reach another client, and they grow,
                // so new connections come last in Poll's turn order.
                uint64_t id = m_nextId++;
                auto connection = std::make_shared<Connection>(*this, id, std::move(socket), address);
                m_connections.emplace(id, connection);
                connection->Start();
            }
        }
        Accept();
    });
}

void HttpServer::Remove(uint64_t id)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    auto count = m_perAddress.find(it->second->Address());
    if (count != m_perAddress.end() && --count->second == 0)
        m_perAddress.erase(count);
    m_connections.erase(it);
}

void HttpServer::Poll(uint64_t nowMs)
{
    // Comes first because the handlers run below compute their deadlines from it.
    m_nowMs = nowMs;
    if (m_pImpl->stopped)
        return;
    // A bounded number of handlers per frame, so that a flood of input
    // delays the web admin, never the game.
    for (int i = 0; i < 512 && m_pImpl->io.poll_one() > 0; ++i) {
    }
    // A few watchers per frame get their state, so that the cost of a push
    // is spread over several ticks instead of landing on one.
    std::vector<std::shared_ptr<Connection>> turn;
    // Goes on behind the id served last, even if that one has gone. With a limit of 2 and watchers
    // 3, 5 and 9 waiting, this call serves 3 and 5, the next serves 9 and resets to 0, and the one
    // after starts from the lowest id again.
    auto it = m_connections.upper_bound(m_lastServed);
    for (; it != m_connections.end() && turn.size() < STATES_PER_POLL; ++it)
        if (it->second->HasPendingState()) {
            turn.push_back(it->second);
            m_lastServed = it->first;
        }
    if (it == m_connections.end())
        m_lastServed = 0;
    for (const auto& connection : turn)
        connection->SendPendingState();
    // Collected first because Close erases from m_connections, which would break a loop over it.
    std::vector<std::shared_ptr<Connection>> expired;
    for (const auto& [id, connection] : m_connections)
        if (connection->Expired(nowMs))
            expired.push_back(connection);
    for (const auto& connection : expired) {
        ++m_counters.timedOut;
        connection->Close();
    }
}

// An answer whose connection has closed or no longer waits is dropped silently, so slow work may
// finish late.
void HttpServer::Respond(uint64_t ticket, const Response& response)
{
    auto it = m_connections.find(ticket);
    if (it != m_connections.end() && it->second->AwaitsTicket())
        it->second->Send(response);
}

// A state waits for its turn in Poll and may be replaced by a newer one; other frames are queued
// at once, in order, and can thus overtake a state pushed before them. Levels are asked anew each
// time, so a watcher whose level has fallen to 0 is closed at the next push. A null frame skips
// the watchers it would have gone to.
void HttpServer::Push(const std::shared_ptr<const std::string>& full, const std::shared_ptr<const std::string>& open,
                      bool state)
{
    std::vector<std::shared_ptr<Connection>> watchers;
    for (const auto& [id, connection] : m_connections)
        if (connection->IsWatcher())
            watchers.push_back(connection);
    for (const auto& watcher : watchers) {
        int level = m_handler.WatcherLevel(watcher->Audience());
        if (level <= 0)
            watcher->Close();
        else if (const auto& frame = level >= 2 ? full : open) {
            if (state)
                watcher->SetPendingState(frame);
            else
                watcher->Queue(frame);
        }
    }
}

// Tells which of Push's two frames has a taker, so that a caller need not build the other. Level 0
// counts for neither; closing those watchers is left to Push.
std::pair<bool, bool> HttpServer::WatcherLevels()
{
    bool full = false, open = false;
    for (const auto& [id, connection] : m_connections) {
        if (!connection->IsWatcher())
            continue;
        int level = m_handler.WatcherLevel(connection->Audience());
        full = full || level >= 2;
        open = open || level == 1;
    }
    return {full, open};
}

size_t HttpServer::WatcherCount() const
{
    size_t count = 0;
    for (const auto& [id, connection] : m_connections)
        count += connection->IsWatcher() ? 1 : 0;
    return count;
}

void HttpServer::Stop()
{
    if (m_pImpl->stopped)
        return;
    // Set before anything is closed, so that the cancelled accept's handler returns instead of
    // accepting again. It is not reset, so a stopped server stays stopped.
    m_pImpl->stopped = true;
    error_code ignored;
    m_pImpl->acceptor.close(ignored);
    std::vector<std::shared_ptr<Connection>> all;
    for (const auto& [id, connection] : m_connections)
        all.push_back(connection);
    for (const auto& connection : all)
        connection->Close();
    // Lets the cancelled operations finish so that nothing they hold
    // outlives the server.
    m_pImpl->guard.reset();
    m_pImpl->io.restart();
    m_pImpl->io.poll();
}

}  // namespace tazu_web
