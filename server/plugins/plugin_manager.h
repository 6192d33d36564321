#pragma once
// CPluginManager: the registry of loaded plugins and the dispatchers that
// raise the callbacks on every plugin in load order. One exists for the
// whole process, created before the log file is opened.
#include <cstddef>
#include <cstdint>

class CPluginManager;

// The process-wide plugin manager (created on first use, never destroyed).
CPluginManager& PluginManager();

class CPluginManager {
public:
    // Life-cycle dispatchers called by the process and the main loop.
    bool OnServerInitialise();  // false as soon as one plugin refuses
    void OnServerShutdown();
    void OnServerFrame(float elapsedSeconds);
    void OnPerformanceReport(size_t entryCount, const char* const* descriptions, const uint64_t* microseconds);

    void LoadPluginList(const char* line);
    int GetCount() const;
};
