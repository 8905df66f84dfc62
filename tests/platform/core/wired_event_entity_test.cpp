// Wired events raised with an object: bindings to operations on an entity receive it,
// the others keep their stored argument.
#include "platform/core/event.h"
#include "platform/core/registry.h"

#include "support/test_world.h"

#include <gtest/gtest.h>

namespace bh {
namespace {

class EntityOpProbe : public Component {
public:
    std::vector<Entity*> received;
    std::vector<int> ints;
    int plain = 0;
    void Receive(Entity* e) { received.push_back(e); }
    void Number(int n) { ints.push_back(n); }
    void Plain() { ++plain; }
};

BH_REGISTER_COMPONENT(EntityOpProbe, "EntityOpProbe") {
    r.Op("Receive", &EntityOpProbe::Receive);
    r.Op("Number", &EntityOpProbe::Number);
    r.Op("Plain", &EntityOpProbe::Plain);
}

class WiredEventEntityTest : public ::testing::Test {
protected:
    WiredEventEntityTest() {
        ev.AddBinding({&probe, "Receive", std::nullopt});
        ev.AddBinding({&probe, "Number", 7});
        ev.AddBinding({&probe, "Plain", std::nullopt});
        ev.AddListener([this] { ++listened; });
    }
    test::TestWorld tw;
    EntityOpProbe& probe = tw.CreateWith<EntityOpProbe>("Probe");
    Entity& spawned = tw.Create("Spawned");
    WiredEvent ev;
    int listened = 0;
};

TEST_F(WiredEventEntityTest, ObjectReachesEntityOperationsOthersKeepTheirArgument) {
    ev.Invoke(&spawned);
    ev.Invoke();  // a plain raise hands entity operations nothing
    EXPECT_EQ(probe.received, (std::vector<Entity*>{&spawned, nullptr}));
    EXPECT_EQ(probe.ints, (std::vector<int>{7, 7}));
    EXPECT_EQ(probe.plain, 2);
    EXPECT_EQ(listened, 2);
}

TEST_F(WiredEventEntityTest, EntityOperationsAreFoundByNameAndCalledWithoutAnObject) {
    const TypeInfo* ti = TypeRegistry::Get().Find("EntityOpProbe");
    ASSERT_NE(ti, nullptr);
    const OpInfo* op = ti->FindOp("Receive");
    ASSERT_NE(op, nullptr);
    EXPECT_TRUE(op->takesEntity);
    EXPECT_FALSE(op->takesInt);
    EXPECT_FALSE(ti->FindOp("Number")->takesEntity);

    // Calls by name (scheduled calls, animation events) have no object to give.
    probe.CallLater("Receive", 0.05f);
    tw.StepSeconds(0.1);
    EXPECT_EQ(probe.received, (std::vector<Entity*>{nullptr}));
    EXPECT_TRUE(TypeRegistry::CallOperation(probe, "Receive", std::nullopt, &spawned));
    EXPECT_EQ(probe.received.back(), &spawned);
}

}  // namespace
}  // namespace bh
