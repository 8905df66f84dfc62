// The world pose a transform keeps between writes: whatever is written, anywhere in the
// hierarchy, every transform reads exactly what the walk up its parents gives.
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bh {
namespace {

// Works out the expected world position from local values alone, independent of the kept pose
// under test. At each parent the point is scaled, then turned, then offset, and this order matters
// because the scales are uneven: pad's (1, 1, 1) becomes (1, 2, 1) under other's scale before the
// turn is applied.
Vec3 WalkPosition(const Transform& t) {
    Vec3 p = t.localPosition();
    for (const Transform* a = t.parent(); a; a = a->parent())
        p = a->localPosition() + a->localRotation() * (a->localScale() * p);
    return p;
}

// Each parent's rotation goes on the left, because the child's turn is applied first; quaternion
// products do not commute, so swapping the sides gives another pose.
Quat WalkRotation(const Transform& t) {
    Quat q = t.localRotation();
    for (const Transform* a = t.parent(); a; a = a->parent()) q = a->localRotation() * q;
    return q;
}

// Multiplies the scales axis by axis and ignores the rotations between levels, so it is no exact
// measure once a turned child sits under an uneven scale. For finger it gives (1, 1.5, 2): (0.5,
// 0.5, 2) times (1, 3, 1) times (2, 1, 1).
Vec3 WalkScale(const Transform& t) {
    Vec3 s = t.localScale();
    for (const Transform* a = t.parent(); a; a = a->parent()) s *= a->localScale();
    return s;
}

// The results are dropped on purpose: the calls are there to make the transform work out and keep
// its values, since a later write can only leave a stale value where one was kept.
void Read(Transform& t) {
    t.position();
    t.rotation();
    t.lossyScale();
    t.version();
}

// root -> arm -> hand -> finger, and a second root `other` with a child `pad`; every
// level turned and scaled (unevenly) so a stale parent shows in every value.
struct Tree {
    Tree() {
        // Parents have to be made before their children, as each call takes the parent's pointer.
        // The pose is set after parenting and is therefore local to that parent.
        auto make = [&](const char* name, Transform* parent, Vec3 p, Vec3 e, Vec3 s) {
            Transform& t = w.Create(name, parent).transform();
            t.SetLocalPosition(p);
            t.SetLocalEulerAngles(e);
            t.SetLocalScale(s);
            nodes[name] = &t;
            return &t;
        };
        Transform* root = make("root", nullptr, {1, 2, 3}, {0, 30, 0}, {2, 1, 1});
        Transform* arm = make("arm", root, {0, 1, 0.5f}, {20, 0, 10}, {1, 3, 1});
        Transform* hand = make("hand", arm, {0.25f, 0, 1}, {0, -45, 5}, {0.5f, 0.5f, 2});
        make("finger", hand, {0, 0.1f, 0.2f}, {10, 10, 10}, {1, 1, 1});
        Transform* other = make("other", nullptr, {-4, 0, 2}, {0, 0, 90}, {1, 2, 1});
        make("pad", other, {1, 1, 1}, {45, 0, 0}, {3, 1, 1});
    }

    // A misspelt name throws here, where operator[] would insert a null pointer to be
    // dereferenced.
    Transform& T(const std::string& name) { return *nodes.at(name); }

    void ReadAll() {
        for (auto& [name, t] : nodes) Read(*t);
    }

    // The map goes by name, so arm and finger are read before root: a child must come out right
    // even when nothing above it has been read since the write. Reparented nodes need no special
    // care, because the walk follows the current parents.
    void ExpectFresh(const std::string& what) {
        for (auto& [name, t] : nodes) {
            EXPECT_EQ(t->position(), WalkPosition(*t)) << what << ": position of " << name;
            EXPECT_EQ(t->rotation(), WalkRotation(*t)) << what << ": rotation of " << name;
            EXPECT_EQ(t->lossyScale(), WalkScale(*t)) << what << ": scale of " << name;
        }
    }

    test::TestWorld w;
    std::map<std::string, Transform*> nodes;
};

struct Write {
    const char* name;
    const char* target;
    // Gets the tree as well as the target, because the reparenting writes need a new parent from
    // the same tree.
    std::function<void(Transform&, Tree&)> apply;
    // Transforms whose pose the write changes (the target and what lies below it).
    std::vector<const char*> moved;
};

std::vector<Write> Writes() {
    // Each list is the target's subtree in the starting hierarchy. It also holds for the
    // reparenting writes, since the subtree travels with its root. Deactivating and reordering
    // siblings have an empty list, as neither touches a pose.
    const std::vector<const char*> fromRoot = {"root", "arm", "hand", "finger"};
    const std::vector<const char*> fromArm = {"arm", "hand", "finger"};
    const std::vector<const char*> fromHand = {"hand", "finger"};
    return {
        {"local position", "root", [](Transform& t, Tree&) { t.SetLocalPosition({5, 0, -1}); }, fromRoot},
        {"local rotation", "arm", [](Transform& t, Tree&) { t.SetLocalRotation(Euler(0, 90, 0)); }, fromArm},
        {"local euler angles", "hand", [](Transform& t, Tree&) { t.SetLocalEulerAngles({5, 6, 7}); }, fromHand},
        {"local scale", "root", [](Transform& t, Tree&) { t.SetLocalScale({1, 4, 0.5f}); }, fromRoot},
        {"world position", "arm", [](Transform& t, Tree&) { t.SetPosition({0, 0, 9}); }, fromArm},
        {"world rotation", "root", [](Transform& t, Tree&) { t.SetRotation(Euler(10, 0, 0)); }, fromRoot},
        {"world euler angles", "hand", [](Transform& t, Tree&) { t.SetEulerAngles({0, 0, 45}); }, fromHand},
        {"position and rotation", "arm",
         [](Transform& t, Tree&) { t.SetPositionAndRotation({1, 1, 1}, Euler(0, 180, 0)); }, fromArm},
        {"forward", "root", [](Transform& t, Tree&) { t.SetForward({1, 0, 1}); }, fromRoot},
        {"translate", "hand", [](Transform& t, Tree&) { t.Translate({0, 0, 2}); }, fromHand},
        {"rotate", "arm", [](Transform& t, Tree&) { t.Rotate({0, 15, 0}, Space::World); }, fromArm},
        {"rotate around", "root",
         [](Transform& t, Tree&) { t.RotateAround({0, 0, 0}, {0, 1, 0}, 30); }, fromRoot},
        {"look at", "hand", [](Transform& t, Tree&) { t.LookAt({10, 3, -2}); }, fromHand},
        {"reparent keeping the world pose", "arm",
         [](Transform& t, Tree& f) { t.SetParent(&f.T("pad")); }, fromArm},
        {"reparent keeping the local pose", "hand",
         [](Transform& t, Tree& f) { t.SetParent(&f.T("other"), false); }, fromHand},
        {"unparent keeping the local pose", "arm", [](Transform& t, Tree&) { t.SetParent(nullptr, false); },
         fromArm},
        {"deactivate", "arm", [](Transform& t, Tree&) { t.entity().SetActive(false); }, {}},
        {"sibling order", "finger", [](Transform& t, Tree&) { t.SetAsFirstSibling(); }, {}},
    };
}

TEST(TransformCache, EveryWriteReachesEveryTransformBelowIt) {
    // Both read patterns matter: with everything read the drop must go down the whole
    // subtree; with only the deepest read it must get past transforms never read.
    const std::vector<std::string> patterns = {"all read", "finger read"};
    for (const Write& write : Writes()) {
        for (const std::string& pattern : patterns) {
            // A new tree for each pair, so that no write starts from the pose an earlier one left.
            Tree tree;
            if (pattern == "all read") tree.ReadAll();
            else Read(tree.T("finger"));
            std::map<std::string, uint64_t> before;
            std::map<std::string, Vec3> wasAt;
            for (auto& [name, t] : tree.nodes) {
                // Versions and positions have to be noted before the write, as the checks below
                // compare against them.
                before[name] = t->version();
                wasAt[name] = t->position();
            }
            write.apply(tree.T(write.target), tree);
            const std::string what = std::string(write.name) + " (" + pattern + ")";
            tree.ExpectFresh(what);
            for (auto& [name, t] : tree.nodes) {
                const bool moved = std::find_if(write.moved.begin(), write.moved.end(), [&](const char* m) {
                                       // A std::string against a C string, so the text is compared
                                       // and not the pointer.
                                       return name == m;
                                   }) != write.moved.end();
                if (moved) {
                    // Only a rise is asked for, not a step of one, so a write may raise the
                    // version more than once.
                    EXPECT_GT(t->version(), before[name]) << what << ": version of " << name;
                } else {
                    // Guards against dropping too much: turning arm must leave root, other and pad
                    // at their old versions, and a new parent keeps its version when it gains a
                    // child.
                    EXPECT_EQ(t->version(), before[name]) << what << ": version of " << name;
                    EXPECT_EQ(t->position(), wasAt[name]) << what << ": position of " << name;
                }
            }
        }
    }
}

TEST(TransformCache, TransformsMadeUnderAReadParentReadTheirOwnPose) {
    Tree tree;
    tree.ReadAll();
    // Made after its parents were read, so their kept poses are already in place when the child is
    // first read. It is not in nodes, so ExpectFresh would miss it.
    Transform& child = tree.w.Create("late", &tree.T("hand")).transform();
    child.SetLocalPosition({0, 2, 0});
    EXPECT_EQ(child.position(), WalkPosition(child));
    // Three levels above the child, so the change has to pass through arm and hand to reach it.
    tree.T("root").SetLocalPosition({0, -3, 0});
    EXPECT_EQ(child.position(), WalkPosition(child));
    EXPECT_EQ(child.rotation(), WalkRotation(child));
}

TEST(TransformCache, WritesInARowEachReachTheSubtree) {
    // A transform moved, read and moved again within one frame, as agents and bodies do.
    Tree tree;
    Transform& finger = tree.T("finger");
    // Each read makes finger keep a fresh value that the very next write to arm must drop again. A
    // drop that worked only once would fail at the second write.
    for (int i = 0; i < 4; ++i) {
        tree.T("arm").SetPosition(Vec3(static_cast<float>(i), 0, 0));
        EXPECT_EQ(finger.position(), WalkPosition(finger));
        tree.T("arm").SetRotation(Euler(0, 10.0f * static_cast<float>(i), 0));
        EXPECT_EQ(finger.rotation(), WalkRotation(finger));
    }
    // The last turn, to 30 degrees, was followed by a read of finger's rotation only; this also
    // checks its position and the other transforms.
    tree.ExpectFresh("moves in a row");
}

}  // namespace
}  // namespace bh
