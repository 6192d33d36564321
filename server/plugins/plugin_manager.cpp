#include "plugins/plugin_manager.h"

CPluginManager& PluginManager()
{
    static CPluginManager* manager = new CPluginManager();
    return *manager;
}

bool CPluginManager::OnServerInitialise() { return true; }
void CPluginManager::OnServerShutdown() {}
void CPluginManager::OnServerFrame(float) {}
void CPluginManager::OnPerformanceReport(size_t, const char* const*, const uint64_t*) {}
void CPluginManager::LoadPluginList(const char*) {}
int CPluginManager::GetCount() const { return 0; }
