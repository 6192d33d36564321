#include "net/network.h"

#include "RakPeerInterface.h"

CNetwork::CNetwork() {}
CNetwork::~CNetwork() { Shutdown(); }
bool CNetwork::Start(int, int, const char*, const char*) { return false; }
void CNetwork::Shutdown() {}
void CNetwork::ProcessPackets() {}
