// The general codec of plain records nested in components: read by field names from the
// struct's defaults, written back, and copied with entity references following the copy.
#include "platform/core/registry.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bh::test {
namespace {

// Each initializer doubles as the value for a missing key: a leg read without "label" keeps "leg",
// and one without "length" keeps 1.5.
struct PlainLeg {
    Handle<Entity> foot;
    std::string label = "leg";
    float length = 1.5f;
    std::vector<int> marks;
    int runtimeOnly = 0;  // not a field: copied with the struct, never read or written
};

}  // namespace
}  // namespace bh::test

// Stands at global scope with the full name, between the two halves of the namespace; a type in an
// unnamed namespace can still be reached this way within its own source file.
BH_PLAIN_RECORD(bh::test::PlainLeg)

namespace bh::test {
namespace {

class PlainWalker : public Component {
public:
    std::vector<PlainLeg> legs;
    PlainLeg spare;
};

// The last argument is the wording that warnings use, as in: unknown key "toes" in a leg entry.
// Changing it, or the field names below, changes the messages the first test looks for.
BH_REGISTER_PLAIN_RECORD(PlainLeg, "PlainLeg", "leg entry") {
    r.Field("foot", &PlainLeg::foot);
    r.Field("label", &PlainLeg::label);
    r.Field("length", &PlainLeg::length);
    r.Field("marks", &PlainLeg::marks);
}

BH_REGISTER_COMPONENT(PlainWalker, "PlainWalker") {
    r.Field("legs", &PlainWalker::legs);
    r.Field("spare", &PlainWalker::spare);
}

// The four elements of "legs" cover a leg without a label, a leg with an unknown key and no
// length, a number in place of an object, and an empty object. Both "#/Foot" references mean the
// child entity of the same template.
constexpr const char* kWalker = R"({"template": "Walker", "root": {"name": "Walker",
  "components": [{"type": "PlainWalker",
    "legs": [{"foot": "#/Foot", "length": 2, "marks": [1, 2]}, {"label": "right", "toes": 5}, 7, {}],
    "spare": {"label": "spare", "foot": "#/Foot"}}],
  "children": [{"name": "Foot"}]}})";

TEST(PlainRecordTest, ReadsByFieldNamesFromTheDefaultsAndWarnsOnTheRest) {
    SceneFixture f;
    ASSERT_TRUE(f.AddAssets("walker.json", kWalker).ok);
    Entity* walker = f.Instantiate("Walker");
    ASSERT_TRUE(walker);
    const auto& w = *walker->GetComponent<PlainWalker>();
    ASSERT_EQ(w.legs.size(), 3u);  // the element that is no object is dropped
    Entity* foot = walker->transform().Find("Foot") ? &walker->transform().Find("Foot")->entity() : nullptr;
    EXPECT_EQ(w.legs[0].foot.Get(), foot);
    EXPECT_EQ(w.legs[0].label, "leg");
    EXPECT_FLOAT_EQ(w.legs[0].length, 2);
    EXPECT_EQ(w.legs[0].marks, (std::vector<int>{1, 2}));
    EXPECT_EQ(w.legs[1].label, "right");
    EXPECT_FLOAT_EQ(w.legs[1].length, 1.5f);
    // This is the fourth element of the data, the empty object, moved up to index 2 because the 7
    // before it was dropped. With no "foot" key its handle stays unset.
    EXPECT_FALSE(w.legs[2].foot);
    EXPECT_EQ(w.spare.label, "spare");
    EXPECT_TRUE(f.log().Contains(LogLevel::Warning, "unknown key \"toes\" in a leg entry"));
    EXPECT_TRUE(f.log().Contains(LogLevel::Warning,
                                 "expected a leg entry (an object with the keys \"foot\", \"label\", \"length\", \"marks\")"));
}

TEST(PlainRecordTest, WritesItsFieldsAndCopiesFollowTheCopiedTree) {
    SceneFixture f;
    ASSERT_TRUE(f.AddAssets("walker.json", kWalker).ok);
    Entity* walker = f.Instantiate("Walker");
    ASSERT_TRUE(walker);
    auto& w = *walker->GetComponent<PlainWalker>();
    // Changed from its default of 0 so that writing and copying can be told apart: the value is
    // absent from the JSON but reaches the copy.
    w.legs[1].runtimeOnly = 9;

    const FieldInfo* legs = walker->GetComponent<PlainWalker>()->typeInfo()->FindField("legs");
    ASSERT_TRUE(legs);
    const Json written = legs->write(&w);
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[1]["label"], "right");
    EXPECT_EQ(written[0]["marks"], Json::array({1, 2}));
    EXPECT_FALSE(written[1].contains("runtimeOnly"));

    Entity* copy = f.world().Instantiate(*walker);
    ASSERT_TRUE(copy);
    const auto& c = *copy->GetComponent<PlainWalker>();
    // The copy has a Foot child of its own. Handles inside vector elements and inside the single
    // record must both point to it and not to the original's child.
    Entity* copiedFoot = &copy->transform().Find("Foot")->entity();
    ASSERT_EQ(c.legs.size(), 3u);
    EXPECT_EQ(c.legs[0].foot.Get(), copiedFoot);
    EXPECT_EQ(c.spare.foot.Get(), copiedFoot);
    EXPECT_EQ(c.legs[1].label, "right");
    EXPECT_EQ(c.legs[1].runtimeOnly, 9);
}

}  // namespace
}  // namespace bh::test
