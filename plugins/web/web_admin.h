#pragma once
// The web admin: the routes of the HTTP API, sign-in, the pushes to the
// map's watchers and the server's history, driven by the plugin callbacks.
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tazu_plugin.h"
#include "web_auth.h"
#include "web_config.h"
#include "web_http.h"
#include "web_metrics.h"
#include "web_state.h"

namespace tazu_web {

class WebAdmin : public IRequestHandler {
public:
    static constexpr uint32_t PUSH_INTERVAL_MS = 200;     // 5 Hz
    static constexpr uint32_t SAMPLE_INTERVAL_MS = 10000;
    static constexpr size_t HISTORY_SAMPLES = 360;        // an hour
    static constexpr size_t CHAT_LINES = 200;

    explicit WebAdmin(PluginFuncs* funcs) : m_funcs(funcs) {}
    ~WebAdmin() override;

    // Reads web.cfg and starts listening; false only when nothing at all
    // could be started (the reason is in the log).
    bool Start();
    void Stop();
    void Frame(float elapsedSeconds);

    World& WorldState() { return m_world; }
    Metrics& Numbers() { return m_metrics; }
    void OnChat(int32_t playerId, const char* text);
    void RecordChat(int32_t playerId, const std::string& name, const std::string& text);
    void OnSync() { ++m_syncsInSample; m_metrics.CountMessage("sync"); }
    // The server's traffic broadcast (TAZU_NET_STATS_BROADCAST); a text
    // that does not read is skipped.
    void OnNetStats(const char* text);

    std::optional<Response> Handle(const Request& request, uint64_t ticket) override;
    std::optional<Response> AcceptWatcher(const Request& request, std::string& audience) override;
    int WatcherLevel(const std::string& audience) override;

private:
    enum class Access { NONE, PUBLIC, FULL };

    uint64_t Now() const { return m_funcs->GetTimeMilliseconds(); }
    void Log(const std::string& line) const;
    static std::string SessionToken(const Request& request);
    Access StateAccess(const Request& request);
    bool SameOrigin(const Request& request) const;

    std::optional<Response> Login(const Request& request, uint64_t ticket);
    void FinishLogins();
    Response Session(const Request& request);
    Response Logout(const Request& request);
    Response State(const Request& request);
    Response Metrics_(const Request& request);
    Response Admin(const Request& request, const std::string& action, const nlohmann::json& body);
    Response AdminGet(const std::string& what);
    Response Settings(const std::string& address, const nlohmann::json& body);

    // The state as sent, with addresses (wantFull) or, for the public map,
    // without (wantOpen); each taken at most once per push interval.
    void Snapshot(bool wantFull, bool wantOpen);
    void Push();
    void Sample(uint64_t nowMs);

    PluginFuncs* m_funcs;
    WebConfig m_config;
    std::unique_ptr<HttpServer> m_pHttp;
    std::unique_ptr<Sessions> m_pSessions;
    Lockout m_lockout;
    PasswordChecker m_checker;
    std::map<uint64_t, std::string> m_pendingLogins;  // ticket -> address
    World m_world;
    Metrics m_metrics;
    bool m_bLoginEnabled = false;

    uint64_t m_startMs = 0;
    uint64_t m_lastPushMs = 0;
    uint64_t m_snapshotMs = 0;
    bool m_bSnapshotValid = false;
    std::shared_ptr<const std::string> m_pFullState;
    std::shared_ptr<const std::string> m_pOpenState;

    std::deque<nlohmann::json> m_chat;
    std::deque<nlohmann::json> m_history;
    uint64_t m_sampleStartMs = 0;
    std::vector<float> m_ticksInSample;
    uint64_t m_syncsInSample = 0;
    // The latest traffic totals and those the current sample's rates start
    // from, each with the server time it came at.
    bool m_bNetSeen = false;
    NetTotals m_net;
    uint64_t m_netMs = 0;
    NetTotals m_netBase;
    uint64_t m_netBaseMs = 0;
    std::chrono::steady_clock::time_point m_lastFrame{};
};

}  // namespace tazu_web
