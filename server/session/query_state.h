#pragma once
// What server browsers are shown, taken from the live settings and the
// player pool.
#include <memory>

#include "net/query_snapshot.h"

class CPlayerPool;

// The snapshot of the settings and the pool (none: no players) as they stand
// now. Main thread only.
std::shared_ptr<const QuerySnapshot> BuildQuerySnapshot(const ServerConfig& config, const CPlayerPool* pool);
