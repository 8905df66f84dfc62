// What the raw-Detour halves of the benchmarks share: a crowd set up as our navigation
// layer sets up its own (the default avoidance quality in slot 1, every polygon flag
// walkable), so the two sides do the same work.
#pragma once

#include <DetourCrowd.h>
#include <DetourNavMesh.h>

namespace bench {

// Null when Detour cannot make the crowd.
inline dtCrowd* MakeRawCrowd(int capacity, float maxAgentRadius, dtNavMesh* mesh) {
    dtCrowd* crowd = dtAllocCrowd();
    if (!crowd) return nullptr;
    crowd->init(capacity, maxAgentRadius, mesh);
    dtObstacleAvoidanceParams p = *crowd->getObstacleAvoidanceParams(0);
    p.velBias = 0.5f;
    p.adaptiveDivs = 5;
    p.adaptiveRings = 2;
    p.adaptiveDepth = 2;  // the agents' default quality
    crowd->setObstacleAvoidanceParams(1, &p);
    crowd->getEditableFilter(0)->setIncludeFlags(0xffff);
    return crowd;
}

}  // namespace bench
