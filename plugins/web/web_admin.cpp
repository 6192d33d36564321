/*
 * Serves a web admin panel from inside a game server: a live map, chat, player actions, settings
 * and metrics over HTTP and WebSocket. Start reads web.cfg and opens the port, and after that
 * Frame drives the work on each server tick. It answers finished sign-ins, polls the HTTP server,
 * pushes map snapshots to watchers and closes history samples. HttpServer is given this object for
 * its requests: Handle either answers at once or, for a sign-in, leaves a ticket that FinishLogins
 * answers in a later Frame. Pushes and /api/state share one cached snapshot, and the session
 * decides whether a client gets its full or its open form.
 */
#include "web_admin.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>
#include <sstream>

#include <sodium.h>

#include "web_assets.h"

namespace tazu_web {

using nlohmann::json;

namespace {

constexpr const char* COOKIE = "tazu_session";
constexpr uint32_t MESSAGE_COLOUR = 0xFFCC33FFu;  // RGBA
constexpr size_t MAX_TEXT = 500;

Response Json(unsigned status, const json& body)
{
    Response response;
    response.status = status;
    // The replace handler turns invalid UTF-8 into the replacement character where the default
    // would throw. Text reaching this point may well be invalid, since CleanText can cut a
    // character in half.
    response.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    return response;
}

Response Error(unsigned status, const std::string& text)
{
    return Json(status, {{"error", text}});
}

Response Text(unsigned status, const std::string& text)
{
    Response response;
    response.status = status;
    response.contentType = "text/plain; charset=utf-8";
    response.body = text;
    return response;
}

// Chat and message text as players may see it: no control characters, at
// most MAX_TEXT bytes.
std::string CleanText(const std::string& text)
{
    // The limit counts bytes, so a multi-byte character at the 500 mark may be split.
    std::string clean = text.substr(0, MAX_TEXT);
    for (char& c : clean)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    return clean;
}

// Checks the shape only: digits, stars and exactly three dots in at most 15 characters, the length
// of a full dotted IPv4 address. Ranges such as 10.0.*.* pass with their stars. Whether such a ban
// exists is left to RemoveAddressBan.
bool IsAddress(const std::string& text)
{
    if (text.empty() || text.size() > 15)
        return false;
    int dots = 0;
    for (char c : text) {
        if (c == '.')
            ++dots;
        else if (!std::isdigit(static_cast<unsigned char>(c)) && c != '*')
            return false;
    }
    return dots == 3;
}

// Takes a JSON integer or a string holding a decimal number, so 12 and "12" both give 12, while
// 1.5 and "12a" are refused. Callers may use out only after a true result, because it is also
// written when the range test fails.
bool ReadInt(const json& value, long minimum, long maximum, long& out)
{
    if (value.is_number_integer()) {
        out = value.get<long>();
    } else if (value.is_string()) {
        const std::string text = value.get<std::string>();
        char* end = nullptr;
        out = std::strtol(text.c_str(), &end, 10);
        // For an empty string strtol leaves end on the terminator, which looks like a full parse,
        // so emptiness needs its own test. A number too large for long comes back as the nearest
        // limit and is left to the range check.
        if (text.empty() || *end != '\0')
            return false;
    } else {
        return false;
    }
    return out >= minimum && out <= maximum;
}

// A missing field and one of another type both come back empty, so callers need only one test for
// "not given".
std::string StringField(const json& body, const char* name)
{
    auto it = body.find(name);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

WebAdmin::~WebAdmin()
{
    Stop();
}

void WebAdmin::Log(const std::string& line) const
{
    // The line is passed as an argument and not as the format, because player names and chat in it
    // may contain percent signs.
    m_funcs->LogMessage("%s", ("[web] " + line).c_str());
}

bool WebAdmin::Start()
{
    // sodium_init returns 1 when the library is already set up, so only a negative value is a
    // failure. It has to come before the libsodium calls further down.
    if (sodium_init() < 0) {
        Log("error: the random number generator could not be set up; the web admin is off");
        return false;
    }
    std::ifstream file("web.cfg", std::ios::binary);
    if (file) {
        std::stringstream text;
        text << file.rdbuf();
        std::vector<std::string> warnings;
        ParseWebConfig(text.str(), m_config, warnings);
        for (const auto& warning : warnings)
            Log("warning: " + warning);
    }
    // crypto_pwhash_str_needs_rehash returns 1 for a valid hash with other cost settings and -1
    // for one it cannot parse. Testing for below zero therefore accepts hashes costlier than the
    // MIN limits named here.
    if (!m_config.passwordHash.empty()) {
        // A stored hash that is no Argon2 string would only ever say
        // "wrong password"; say what is wrong instead.
        if (m_config.passwordHash.rfind("$argon2id$", 0) != 0 ||
            crypto_pwhash_str_needs_rehash(m_config.passwordHash.c_str(), crypto_pwhash_OPSLIMIT_MIN,
                                           crypto_pwhash_MEMLIMIT_MIN) < 0) {
            Log("warning: password_hash in web.cfg is no Argon2id hash (make one with tazu-web-passwd); "
                "signing in is off");
        } else {
            m_bLoginEnabled = true;
            m_checker.Start(m_config.passwordHash);
        }
    }
    // Request handlers and Frame use m_pSessions without a null test, so it must exist before the
    // HTTP server starts to listen.
    m_pSessions = std::make_unique<Sessions>(m_config.sessionIdleMs);
    int port = m_config.port;
    // A negative port means one above the game's own: 7777 gives 7778. The sum is made as an int,
    // so 65535 gives 65536 and not a wrapped value, and then falls back to 0. The log line below
    // asks the HTTP server which port it really has.
    if (port < 0) {
        ServerSettings settings{};
        settings.structSize = sizeof settings;
        m_funcs->GetServerSettings(&settings);
        port = static_cast<int>(settings.port) + 1;
        if (port > 65535)
            port = 0;
    }
    m_startMs = Now();
    m_sampleStartMs = m_startMs;
    m_world.Scan(m_funcs, m_startMs);
    m_pHttp = std::make_unique<HttpServer>(m_config, *this);
    std::string error;
    if (!m_pHttp->Listen(m_config.bind, static_cast<uint16_t>(port), error)) {
        Log("error: cannot listen on " + m_config.bind + ":" + std::to_string(port) + ": " + error +
            "; the web admin is off");
        // A null m_pHttp is the mark for "off": Frame returns early on it and RecordChat skips its
        // push.
        m_pHttp.reset();
        return false;
    }
    Log("listening on http://" + m_config.bind + ":" + std::to_string(m_pHttp->Port()) + "/" +
        (m_bLoginEnabled ? "" : " (no password_hash: signing in is off)") +
        (m_config.publicMap ? " (public map)" : ""));
    return true;
}

void WebAdmin::Stop()
{
    // The HTTP server goes first, so that no request can hand a password to a checker that has
    // already stopped. The null test covers a Start that failed and the destructor running after
    // an earlier Stop.
    if (m_pHttp) {
        m_pHttp->Stop();
        m_pHttp.reset();
    }
    m_checker.Stop();
}

namespace {

// Processor time of the calling thread alone, without waiting or the work of other threads. Two
// readings can be subtracted only when both come from the same thread.
double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

// Must be called regularly, as nothing else here polls the network or finishes sign-ins. The wall
// and CPU clocks are read at both ends, so the metrics can show what the panel itself costs the
// server.
void WebAdmin::Frame(float elapsedSeconds)
{
    auto begin = std::chrono::steady_clock::now();
    double cpuBegin = ThreadCpuSeconds();
    uint64_t now = Now();
    m_metrics.ObserveTick(elapsedSeconds);
    m_ticksInSample.push_back(elapsedSeconds);
    if (!m_pHttp)
        return;
    // Runs before Poll, so a sign-in that arrives in this frame is answered in the next one at the
    // earliest.
    FinishLogins();
    m_pHttp->Poll(now);
    if (Elapsed(now, m_lastPushMs) >= PUSH_INTERVAL_MS) {
        m_lastPushMs = now;
        // The cached snapshot is dropped even when nobody watches, so the next /api/state builds a
        // new one. m_lastPushMs was set to the present time and not advanced by one interval, so a
        // long stall is followed by one push and not a burst.
        m_bSnapshotValid = false;
        if (m_pHttp->WatcherCount() > 0)
            Push();
        m_pSessions->Sweep(now);
    }
    if (Elapsed(now, m_sampleStartMs) >= SAMPLE_INTERVAL_MS)
        Sample(now);
    m_metrics.ObserveOwnFrame(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(),
                              ThreadCpuSeconds() - cpuBegin);
}

// Makes sure the wanted texts exist, reusing those younger than PUSH_INTERVAL_MS. If a signed-in
// client has caused the full text to be built and a public one asks within the same interval, only
// the open text is added, and later requests get both ready-made. Without a public map the open
// text stays null.
void WebAdmin::Snapshot(bool wantFull, bool wantOpen)
{
    uint64_t now = Now();
    if (!m_bSnapshotValid || Elapsed(now, m_snapshotMs) >= PUSH_INTERVAL_MS) {
        m_pFullState.reset();
        m_pOpenState.reset();
        m_snapshotMs = now;
        m_bSnapshotValid = true;
    }
    // Only what somebody is to get is written, both in one pass when both.
    std::shared_ptr<std::string> full = wantFull && !m_pFullState ? std::make_shared<std::string>() : nullptr;
    std::shared_ptr<std::string> open =
        wantOpen && m_config.publicMap && !m_pOpenState ? std::make_shared<std::string>() : nullptr;
    if (!full && !open)
        return;
    m_world.Snapshot(m_funcs, now, m_startMs, full.get(), open.get());
    if (full)
        m_pFullState = std::move(full);
    if (open)
        m_pOpenState = std::move(open);
}

void WebAdmin::Push()
{
    auto [full, open] = m_pHttp->WatcherLevels();
    Snapshot(full, open);
    // The texts go out as shared pointers. Snapshot replaces them with new strings and does not
    // write into old ones, so a text the HTTP server still holds stays whole.
    m_pHttp->Push(full ? m_pFullState : nullptr, open ? m_pOpenState : nullptr, true);
}

// Only lines from players count in the chat metric; the panel's own announcements call RecordChat
// directly. A null text is recorded as an empty line.
void WebAdmin::OnChat(int32_t playerId, const char* text)
{
    m_metrics.CountMessage("chat");
    RecordChat(playerId, PlayerName(m_funcs, playerId), text ? text : "");
}

// A chat line for the log and the watchers; the server's own lines have id
// -1 and no name.
void WebAdmin::RecordChat(int32_t playerId, const std::string& name, const std::string& text)
{
    json line = {{"type", "chat"},
                 {"time", static_cast<int64_t>(std::time(nullptr))},
                 {"id", playerId},
                 {"name", name},
                 {"text", text}};
    m_chat.push_back(line);
    if (m_chat.size() > CHAT_LINES)
        m_chat.pop_front();
    // The line goes in the slot for full watchers, with null for the open one, so visitors of the
    // public map get no chat. This matches /api/chat, which needs a session.
    if (m_pHttp)
        m_pHttp->Push(std::make_shared<const std::string>(line.dump(-1, ' ', false, json::error_handler_t::replace)),
                      nullptr, false);
}

// Takes in one traffic broadcast with running totals. The first readable one also becomes the base
// from which Sample measures; later ones move only m_net. Text that cannot be parsed changes
// nothing.
void WebAdmin::OnNetStats(const char* text)
{
    NetTotals totals;
    if (!ParseNetTotals(text, totals))
        return;
    m_metrics.SetNetTotals(totals);
    m_net = totals;
    m_netMs = Now();
    if (!m_bNetSeen) {
        m_bNetSeen = true;
        m_netBase = totals;
        m_netBaseMs = m_netMs;
    }
}

void WebAdmin::Sample(uint64_t nowMs)
{
    // The measured length is used and not the nominal interval, since Frame notices the end of a
    // sample only at the next tick.
    double seconds = static_cast<double>(Elapsed(nowMs, m_sampleStartMs)) / 1000.0;
    std::vector<float> ticks;
    // The swap takes the collected ticks and leaves the member empty for the next sample in one
    // step.
    ticks.swap(m_ticksInSample);
    std::sort(ticks.begin(), ticks.end());
    auto percentile = [&](double p) -> double {
        if (ticks.empty())
            return 0.0;
        // Picks an element of the sorted ticks without interpolating: with 10 ticks, p50 is index
        // 5 and p99 is index 9. The result is in milliseconds with two decimals, so 0.0166 s
        // becomes 16.6.
        size_t index = std::min(ticks.size() - 1, static_cast<size_t>(p * static_cast<double>(ticks.size())));
        return std::round(ticks[index] * 1000.0 * 100.0) / 100.0;
    };
    int players = 0;
    for (int id = 0; id < World::MAX_PLAYERS; ++id)
        players += m_funcs->IsPlayerConnected(id) ? 1 : 0;
    // The server's traffic from its broadcasts over the sample; none (null)
    // until two of them are a second or more apart.
    json bytesIn = nullptr;
    json bytesOut = nullptr;
    // If no broadcast has come since the last sample, both times are equal and the rates stay
    // null, which sets "unknown" apart from "no traffic".
    if (m_bNetSeen && Elapsed(m_netMs, m_netBaseMs) > 0) {
        const double span = static_cast<double>(Elapsed(m_netMs, m_netBaseMs)) / 1000.0;
        auto rate = [&](uint64_t now, uint64_t before) {
            // Divides by the time between the broadcasts, not by the sample length: 50000 more
            // bytes over 10 s give 5000.0. Totals that went down, as after a counter reset, give
            // 0.0, where the unsigned subtraction would wrap to a huge number.
            return now > before ? std::round(static_cast<double>(now - before) / span * 10.0) / 10.0 : 0.0;
        };
        bytesIn = rate(m_net.bytesIn, m_netBase.bytesIn);
        bytesOut = rate(m_net.bytesOut, m_netBase.bytesOut);
        m_netBase = m_net;
        m_netBaseMs = m_netMs;
    }
    m_history.push_back({{"t", static_cast<int64_t>(std::time(nullptr))},
                         {"players", players},
                         {"tick_p50_ms", percentile(0.50)},
                         {"tick_p99_ms", percentile(0.99)},
                         {"relays_per_s", seconds > 0 ? std::round(m_syncsInSample / seconds * 10.0) / 10.0 : 0.0},
                         {"bytes_in_per_s", bytesIn},
                         {"bytes_out_per_s", bytesOut}});
    if (m_history.size() > HISTORY_SAMPLES)
        m_history.pop_front();
    m_syncsInSample = 0;
    m_sampleStartMs = nowMs;
}

// Walks the cookie header one semicolon at a time and returns the first match, or an empty string.
// For "a=1; tazu_session=ab" the second piece starts at 5 after its space, the prefix is 13 long,
// and "ab" remains. The equals sign in the prefix keeps longer cookie names from matching.
std::string WebAdmin::SessionToken(const Request& request)
{
    std::string prefix = std::string(COOKIE) + "=";
    size_t pos = 0;
    const std::string& cookie = request.cookie;
    while (pos < cookie.size()) {
        size_t end = cookie.find(';', pos);
        if (end == std::string::npos)
            end = cookie.size();
        size_t begin = cookie.find_first_not_of(' ', pos);
        if (begin != std::string::npos && begin < end && cookie.compare(begin, prefix.size(), prefix) == 0)
            return cookie.substr(begin + prefix.size(), end - begin - prefix.size());
        pos = end + 1;
    }
    return "";
}

WebAdmin::Access WebAdmin::StateAccess(const Request& request)
{
    // The session is tried first, so an admin gets the full state even when the map is public.
    if (m_pSessions->Find(SessionToken(request), Now(), true))
        return Access::FULL;
    return m_config.publicMap ? Access::PUBLIC : Access::NONE;
}

// A browser names the page's origin on a WebSocket upgrade; a page of
// another site must not read the map with the admin's cookie.
bool WebAdmin::SameOrigin(const Request& request) const
{
    // Clients other than browsers usually send no origin, and they are let through to the session
    // test.
    if (request.origin.empty())
        return true;
    // The Host header has no scheme, so only the part after "://" is compared, port included. An
    // origin of "null" has no such part and is compared whole.
    size_t scheme = request.origin.find("://");
    std::string host = scheme == std::string::npos ? request.origin : request.origin.substr(scheme + 3);
    return !request.host.empty() && host == request.host;
}

// Returning nullopt accepts the watcher. The audience then records why: "s" and the token for a
// session, "p" for the public map. WatcherLevel reads this format back, so the two must change
// together.
std::optional<Response> WebAdmin::AcceptWatcher(const Request& request, std::string& audience)
{
    if (request.path != "/ws")
        return Error(404, "not found");
    if (!SameOrigin(request))
        return Error(403, "cross-origin");
    std::string token = SessionToken(request);
    if (m_pSessions->Find(token, Now(), false)) {
        audience = "s" + token;
        return std::nullopt;
    }
    if (m_config.publicMap) {
        audience = "p";
        return std::nullopt;
    }
    return Error(401, "not signed in");
}

// Returns 2 for the full state, 1 for the open one and 0 for nothing. The session is looked up
// anew on each call, so a watcher whose session has ended drops to the public level, or to 0
// without a public map.
int WebAdmin::WatcherLevel(const std::string& audience)
{
    if (!audience.empty() && audience[0] == 's' && m_pSessions->Find(audience.substr(1), Now(), false))
        return 2;
    return m_config.publicMap ? 1 : 0;
}

// A returned response is the answer. Only Login can return nullopt, which leaves the request
// waiting under its ticket until FinishLogins responds.
std::optional<Response> WebAdmin::Handle(const Request& request, uint64_t ticket)
{
    const std::string& path = request.path;
    if (request.method == "GET") {
        if (path == "/healthz")
            return Text(200, "ok");
        if (path == "/metrics")
            return Metrics_(request);
        if (path == "/api/session")
            return Session(request);
        if (path == "/api/state")
            return State(request);
        if (path == "/api/bans" || path == "/api/plugins" || path == "/api/chat" || path == "/api/history") {
            if (!m_pSessions->Find(SessionToken(request), Now(), true))
                return Error(401, "not signed in");
            // Strips "/api/", so "/api/bans" becomes "bans". The path list above is what limits
            // the names: AdminGet treats one it does not know as a request for the history.
            return AdminGet(path.substr(5));
        }
        std::string name = path == "/" ? "index.html" : path.substr(1);
        if (const Asset* asset = FindAsset(name)) {
            Response response;
            response.contentType = asset->mime;
            response.body.assign(reinterpret_cast<const char*>(asset->data), asset->size);
            response.cache = name != "index.html";
            return response;
        }
        return Error(404, "not found");
    }
    if (request.method != "POST")
        return Error(405, "method not allowed");
    if (path == "/api/login")
        return Login(request, ticket);
    if (path == "/api/logout")
        return Logout(request);
    // Like the GET list, this decides what reaches Admin, whose last branch takes whatever is left
    // as "message". A new action needs an entry here and a branch there.
    static const char* const actions[] = {"kick", "ban", "message", "say", "settings", "unban"};
    for (const char* action : actions) {
        if (path != std::string("/api/") + action)
            continue;
        const tazu_web::Session* session = m_pSessions->Find(SessionToken(request), Now(), true);
        if (!session)
            return Error(401, "not signed in");
        // A browser can attach the cookie by itself, so the cookie alone does not prove that the
        // panel's page sent the request. The page must also send the token it got from sign-in or
        // /api/session.
        if (!SameSecret(request.csrf, session->csrf)) {
            Log("refused " + std::string(action) + " from " + request.address + ": no valid CSRF token");
            return Error(403, "bad csrf token");
        }
        // With exceptions turned off, bad JSON gives a discarded value, which is tested next.
        json body = json::parse(request.body, nullptr, false);
        if (body.is_discarded() || !body.is_object())
            return Error(400, "the body is no JSON object");
        return Admin(request, action, body);
    }
    return Error(404, "not found");
}

// Answers 200 with or without a session, so the page can ask what to show. After a reload this is
// also how it gets its CSRF token back, as scripts cannot read the HttpOnly cookie.
Response WebAdmin::Session(const Request& request)
{
    const tazu_web::Session* session = m_pSessions->Find(SessionToken(request), Now(), true);
    return Json(200, {{"signed_in", session != nullptr},
                      {"csrf", session ? session->csrf : std::string()},
                      {"public_map", m_config.publicMap},
                      {"login_enabled", m_bLoginEnabled}});
}

// Starts a password check and returns nullopt, or refuses at once. The lockout is tested before
// the body is parsed. Begin then counts the running check against the address, and must be matched
// by Cancel here or by End in FinishLogins, or the address would keep a check that never finishes.
std::optional<Response> WebAdmin::Login(const Request& request, uint64_t ticket)
{
    if (!m_bLoginEnabled)
        return Error(404, "signing in is off");
    uint64_t now = Now();
    if (uint32_t retry = m_lockout.RetryAfter(request.address, now)) {
        Response response = Json(429, {{"error", "locked out"}, {"retry_after", retry}});
        response.headers.emplace_back("Retry-After", std::to_string(retry));
        return response;
    }
    json body = json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("password") || !body["password"].is_string())
        return Error(400, "the body needs a password");
    if (!m_lockout.Begin(request.address, now)) {
        // As many checks are running as the address has failures left.
        Response response = Json(429, {{"error", "locked out"}, {"retry_after", 1}});
        response.headers.emplace_back("Retry-After", "1");
        return response;
    }
    std::string password = body["password"].get<std::string>();
    bool queued = m_checker.Submit(ticket, password);
    sodium_memzero(password.data(), password.size());
    if (!queued) {
        m_lockout.Cancel(request.address);
        return Error(503, "busy, try again");
    }
    // Frame drains results before it polls, so this entry is in place when the result is picked
    // up, however fast the check was.
    m_pendingLogins[ticket] = request.address;
    return std::nullopt;
}

void WebAdmin::FinishLogins()
{
    for (const auto& result : m_checker.Drain()) {
        auto it = m_pendingLogins.find(result.ticket);
        if (it == m_pendingLogins.end())
            continue;
        // Copied out because the erase on the next line invalidates the iterator.
        std::string address = it->second;
        m_pendingLogins.erase(it);
        uint64_t now = Now();
        bool locked = m_lockout.End(address, result.match, now);
        if (result.match) {
            std::string csrf;
            std::string token = m_pSessions->Create(address, now, csrf);
            Log("signed in from " + address);
            Response response = Json(200, {{"csrf", csrf}});
            // HttpOnly keeps the token from scripts and SameSite=Strict keeps it off requests from
            // other sites. No lifetime is given, so the browser drops it at the end of its own
            // session, while m_pSessions handles expiry on the server.
            response.headers.emplace_back("Set-Cookie",
                                          std::string(COOKIE) + "=" + token + "; HttpOnly; SameSite=Strict; Path=/");
            m_pHttp->Respond(result.ticket, response);
            continue;
        }
        Log("wrong password from " + address);
        if (locked)
            Log(address + " locked out for 60 s after " + std::to_string(Lockout::MAX_FAILURES) + " failed sign-ins");
        m_pHttp->Respond(result.ticket, Error(401, "wrong password"));
    }
}

// Succeeds without a session too, so a stale cookie still gets removed. With a session, the CSRF
// token is compared before End, since the session pointer should not be used after that.
Response WebAdmin::Logout(const Request& request)
{
    std::string token = SessionToken(request);
    const tazu_web::Session* session = m_pSessions->Find(token, Now(), false);
    if (session) {
        if (!SameSecret(request.csrf, session->csrf))
            return Error(403, "bad csrf token");
        Log("signed out from " + request.address);
        m_pSessions->End(token);
    }
    Response response = Json(200, json::object());
    // Max-Age=0 makes the browser delete the cookie. Name and path must equal those set at
    // sign-in, or it would be taken for a different cookie.
    response.headers.emplace_back("Set-Cookie", std::string(COOKIE) + "=; HttpOnly; SameSite=Strict; Path=/; Max-Age=0");
    return response;
}

Response WebAdmin::State(const Request& request)
{
    Access access = StateAccess(request);
    if (access == Access::NONE)
        return Error(401, "not signed in");
    Snapshot(access == Access::FULL, access == Access::PUBLIC);
    Response response;
    // Neither pointer can be null here: Snapshot was asked for just this form, and PUBLIC occurs
    // only with publicMap set, which Snapshot requires for the open text.
    response.body = access == Access::FULL ? *m_pFullState : *m_pOpenState;
    return response;
}

Response WebAdmin::Metrics_(const Request& request)
{
    // What counts is the address the server listens on, not the caller's. On loopback the metrics
    // need no token; elsewhere an unset token refuses everyone.
    bool open = IsLoopbackAddress(m_config.bind);
    if (!open) {
        if (m_config.metricsToken.empty())
            return Error(403, "set metrics_token in web.cfg to read the metrics from this address");
        const std::string prefix = "Bearer ";
        if (request.authorization.compare(0, prefix.size(), prefix) != 0 ||
            !SameSecret(request.authorization.substr(prefix.size()), m_config.metricsToken))
            return Error(401, "a bearer token is needed");
    }
    int players = 0;
    for (int id = 0; id < World::MAX_PLAYERS; ++id)
        players += m_funcs->IsPlayerConnected(id) ? 1 : 0;
    // These values are read when the metrics are requested; tick times and message counts gather
    // as they happen.
    m_metrics.SetPlayers(players, m_funcs->GetMaxPlayers());
    m_metrics.SetUptime(static_cast<double>(Elapsed(Now(), m_startMs)) / 1000.0);
    m_metrics.SetHttp(m_pHttp->Counters(), m_pHttp->ConnectionCount(), m_pHttp->WatcherCount());
    Response response = Text(200, m_metrics.Serialize());
    response.contentType = "text/plain; version=0.0.4; charset=utf-8";
    return response;
}

Response WebAdmin::AdminGet(const std::string& what)
{
    if (what == "bans") {
        json bans = json::array();
        // Read from disk on each request, up to 10000 entries. If the file cannot be opened, the
        // list is empty.
        std::ifstream file("tazu-svr.banlist");
        std::string line;
        while (std::getline(file, line) && bans.size() < 10000) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.pop_back();
            if (!line.empty())
                bans.push_back(line);
        }
        return Json(200, {{"bans", bans}});
    }
    if (what == "plugins") {
        json plugins = json::array();
        int count = m_funcs->GetPluginCount();
        for (int id = 0; id < count; ++id) {
            PluginInfo info{};
            info.structSize = sizeof info;
            // Plugins that give no information are skipped, so the ids in the answer may have
            // gaps.
            if (m_funcs->GetPluginInfo(id, &info) != Ok)
                continue;
            info.name[sizeof info.name - 1] = '\0';
            plugins.push_back({{"id", id}, {"name", info.name},
                               {"api", std::to_string(info.apiMajorVersion) + "." + std::to_string(info.apiMinorVersion)}});
        }
        return Json(200, {{"plugins", plugins}});
    }
    if (what == "chat") {
        json lines = json::array();
        for (const auto& line : m_chat)
            lines.push_back(line);
        return Json(200, {{"lines", lines}});
    }
    json samples = json::array();
    for (const auto& sample : m_history)
        samples.push_back(sample);
    return Json(200, {{"interval_s", SAMPLE_INTERVAL_MS / 1000}, {"samples", samples}});
}

Response WebAdmin::Admin(const Request& request, const std::string& action, const json& body)
{
    const std::string& who = request.address;
    if (action == "say") {
        std::string text = CleanText(StringField(body, "text"));
        if (text.empty())
            return Error(400, "no text");
        m_funcs->SendClientMessage(-1, MESSAGE_COLOUR, "%s", text.c_str());
        Log(who + " said to all: " + text);
        RecordChat(-1, "", text);
        return Json(200, json::object());
    }
    if (action == "unban") {
        std::string address = StringField(body, "address");
        if (!IsAddress(address))
            return Error(400, "no address");
        if (!m_funcs->RemoveAddressBan(address.c_str()))
            return Error(404, "not banned");
        Log(who + " unbanned " + address);
        return Json(200, json::object());
    }
    if (action == "settings")
        return Settings(who, body);
    long id = -1;
    // The order matters: indexing a const JSON object with a missing key is undefined, so contains
    // comes first, and ReadInt bounds the id before it is narrowed and passed to the server.
    if (!body.contains("id") || !ReadInt(body["id"], 0, World::MAX_PLAYERS - 1, id) ||
        !m_funcs->IsPlayerConnected(static_cast<int32_t>(id)))
        return Error(404, "no such player");
    int32_t player = static_cast<int32_t>(id);
    std::string name = PlayerName(m_funcs, player);
    std::string label = "player " + std::to_string(player) + " (" + name + ")";
    if (action == "kick") {
        std::string reason = CleanText(StringField(body, "reason"));
        // Sent before the kick, while the player is still connected to receive it.
        if (!reason.empty())
            m_funcs->SendClientMessage(player, MESSAGE_COLOUR, "You are kicked: %s", reason.c_str());
        Log(who + " kicked " + label + (reason.empty() ? "" : ": " + reason));
        m_funcs->KickPlayer(player);
        return Json(200, json::object());
    }
    if (action == "ban") {
        // Address and name are fetched before the ban, while the player is still there to ask
        // about. The zeroed buffer keeps the log text terminated even if nothing is written to it.
        char address[64] = {};
        m_funcs->GetPlayerIP(player, address, sizeof address);
        Log(who + " banned " + label + " at " + address);
        m_funcs->BanPlayer(player);
        return Json(200, json::object());
    }
    std::string text = CleanText(StringField(body, "text"));
    if (text.empty())
        return Error(400, "no text");
    m_funcs->SendClientMessage(player, MESSAGE_COLOUR, "%s", text.c_str());
    Log(who + " messaged " + label + ": " + text);
    return Json(200, json::object());
}

Response WebAdmin::Settings(const std::string& who, const json& body)
{
    std::string key = StringField(body, "key");
    if (!body.contains("value"))
        return Error(400, "no value");
    const json& value = body["value"];
    // Other types become their JSON text, so a plain 14 reads as "14" and fails the time format
    // below.
    std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    long n = 0;
    if (key == "servername" || key == "gamemode" || key == "password") {
        if (!value.is_string())
            return Error(400, "the value is no text");
        // The limits count bytes, so a name with multi-byte characters may hold fewer of them than
        // the message says.
        size_t limit = key == "servername" ? 127 : 63;
        if (text.size() > limit)
            return Error(400, "at most " + std::to_string(limit) + " characters");
        if (key != "password" && text.find_first_of("\r\n") != std::string::npos)
            return Error(400, "no line breaks");
        if (key == "servername")
            m_funcs->SetServerName(text.c_str());
        else if (key == "gamemode")
            m_funcs->SetGameModeText(text.c_str());
        else
            m_funcs->SetServerPassword(text.c_str());
        // The log tells only whether a password was set or removed, not what it is.
        Log(who + " set " + key + (key == "password" ? (text.empty() ? " (none)" : " (hidden)") : " to " + text));
    } else if (key == "maxplayers") {
        if (!ReadInt(value, 1, 100, n))
            return Error(400, "a number from 1 to 100");
        m_funcs->SetMaxPlayers(static_cast<int32_t>(n));
        Log(who + " set maxplayers to " + std::to_string(n));
    } else if (key == "weather") {
        if (!ReadInt(value, 0, 255, n))
            return Error(400, "a number from 0 to 255");
        m_funcs->SetWeather(static_cast<int32_t>(n));
        Log(who + " set weather to " + std::to_string(n));
    } else if (key == "time") {
        int hour = -1, minute = -1;
        char extra = 0;
        // The extra %c catches trailing text: "12:30" converts two fields and passes, "12:30x"
        // converts three and "12" only one, so both are refused.
        if (std::sscanf(text.c_str(), "%d:%d%c", &hour, &minute, &extra) != 2 || hour < 0 || hour > 23 ||
            minute < 0 || minute > 59)
            return Error(400, "a time as HH:MM");
        m_funcs->SetHour(hour);
        m_funcs->SetMinute(minute);
        Log(who + " set the time to " + text);
    } else {
        return Error(400, "unknown setting");
    }
    // Refusals have returned by now, so this runs only after a change. The next Snapshot is then
    // built anew and not served from the cache.
    m_bSnapshotValid = false;
    return Json(200, json::object());
}

}  // namespace tazu_web
