#include "platform/navigation/navmesh_build.h"
#include "platform/storage/shutdown.h"

#include <gtest/gtest.h>

namespace bh::nav {
namespace {

// A shutdown asked for (SIGINT, SIGTERM) stops a bake between tiles instead of after all of them.
TEST(BakeStop, AShutdownRequestStopsTheBakeAndTheNextBakeRuns) {
    BakeBox floor;
    floor.axes[0] = {20, 0, 0};
    floor.axes[1] = {0, 0.5f, 0};
    floor.axes[2] = {0, 0, 20};
    const std::vector<BakeBox> boxes{floor};
    std::string error;

    ShutdownSignals::Raise();
    EXPECT_EQ(BakedMesh::Bake(BakeParams{}, boxes, error), nullptr);
    ShutdownSignals::Reset();
    EXPECT_NE(error.find("shutting down"), std::string::npos) << error;

    error.clear();
    EXPECT_NE(BakedMesh::Bake(BakeParams{}, boxes, error), nullptr) << error;
}

}  // namespace
}  // namespace bh::nav
