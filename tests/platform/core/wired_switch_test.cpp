// Wired events switching entities and components on and off: the operations every
// component answers, the entity form of a binding, template copies and bad bindings.
#include "platform/core/event.h"
#include "platform/core/registry.h"

#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bh {
namespace {

// A button-like source of events and a component that registers nothing at all.
class SwitchSource : public Component {
public:
    WiredEvent onPress;
};
BH_REGISTER_COMPONENT(SwitchSource, "SwitchSource") { r.Field("onPress", &SwitchSource::onPress); }

class SwitchPlain : public Component {
public:
    int enables = 0, disables = 0;
    void OnEnabled() override { ++enables; }
    void OnDisabled() override { ++disables; }
};
BH_REGISTER_COMPONENT(SwitchPlain, "SwitchPlain") {}

// A type with its own "SetActive": that one is called, the entity is left alone.
class SwitchOwnOp : public Component {
public:
    std::vector<int> calls;
    void SetActive(int v) { calls.push_back(v); }
};
BH_REGISTER_COMPONENT(SwitchOwnOp, "SwitchOwnOp") { r.Op("SetActive", &SwitchOwnOp::SetActive); }

// Source, a panel with a plain component, an arrow without components, and a child of
// the panel (whose activity in the hierarchy follows the panel's).
constexpr const char* kScene = R"({"entities": [
  {"name": "Source", "components": [{"type": "SwitchSource"}]},
  {"name": "Panel", "components": [{"type": "SwitchPlain"}], "children": [{"name": "Inner"}]},
  {"name": "Arrow"},
  {"name": "Own", "components": [{"type": "SwitchOwnOp"}]}
]})";

// One scene with `bindings` as the source's event, in a world of its own.
struct SwitchScene : test::SceneFixture {
    explicit SwitchScene(const std::string& bindings) {
        std::string scene = kScene;
        const std::string at = R"({"type": "SwitchSource"})";
        scene.replace(scene.find(at), at.size(), R"({"type": "SwitchSource", "onPress": )" + bindings + "}");
        EXPECT_NE(LoadSceneJson(scene), nullptr);
        source = world().FindFirst<SwitchSource>();
        plain = world().FindFirst<SwitchPlain>(true);
        own = world().FindFirst<SwitchOwnOp>(true);
        panel = world().FindByName("Panel");
        arrow = world().FindByName("Arrow");
        EXPECT_TRUE(source && plain && own && panel && arrow);
        Step();
    }
    bool ok() const { return source && plain && own && panel && arrow; }
    SwitchSource* source = nullptr;
    SwitchPlain* plain = nullptr;
    SwitchOwnOp* own = nullptr;
    Entity* panel = nullptr;
    Entity* arrow = nullptr;
};

TEST(WiredSwitch, BindingsSwitchComponentsAndEntitiesOnAndOff) {
    struct Case {
        const char* name;
        const char* bindings;
        bool plainEnabled, panelActive, arrowActive;
        int enables, disables;  // heard by the plain component, its creation included
    };
    const Case cases[] = {
        {"component off", R"([{"target": "#/Panel/SwitchPlain", "op": "SetEnabled", "arg": 0}])", false, true, true, 1, 1},
        {"component off then on by any non-zero value",
         R"([{"target": "#/Panel", "op": "SetEnabled", "arg": 0}, {"target": "#/Panel", "op": "SetEnabled", "arg": 2}])",
         true, true, true, 2, 1},
        {"a component's entity off", R"([{"target": "#/Panel/SwitchPlain", "op": "SetActive", "arg": 0}])", true,
         false, true, 1, 1},
        {"an entity without components off", R"([{"entity": "#/Arrow", "op": "SetActive", "arg": 0}])", true, true,
         false, 1, 0},
        {"no argument reads as off", R"([{"entity": "#/Panel", "op": "SetActive"}])", true, false, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwitchScene s(c.bindings);
        ASSERT_TRUE(s.ok());
        EXPECT_TRUE(s.log().Entries().empty()) << s.log().Entries().front().text;
        s.source->onPress.Invoke();
        EXPECT_EQ(s.plain->enabled(), c.plainEnabled);
        EXPECT_EQ(s.panel->activeSelf(), c.panelActive);
        EXPECT_EQ(s.panel->transform().Find("Inner")->entity().activeInHierarchy(), c.panelActive);
        EXPECT_EQ(s.arrow->activeSelf(), c.arrowActive);
        // The component hears each change of its state, once.
        EXPECT_EQ(s.plain->disables, c.disables);
        EXPECT_EQ(s.plain->enables, c.enables);
        EXPECT_TRUE(s.own->entity().activeSelf());
    }
}

TEST(WiredSwitch, SwitchingBackOnReachesAnInactiveEntityAndATypesOwnOperationWins) {
    SwitchScene s(R"([{"entity": "#/Arrow", "op": "SetActive", "arg": 1}, {"target": "#/Panel", "op": "SetActive", "arg": 1},
             {"target": "#/Own", "op": "SetActive", "arg": 0}])");
    ASSERT_TRUE(s.ok());
    s.arrow->SetActive(false);
    s.panel->SetActive(false);
    s.source->onPress.Invoke();
    EXPECT_TRUE(s.arrow->activeSelf());
    EXPECT_TRUE(s.panel->activeInHierarchy());
    EXPECT_EQ(s.plain->enables, 2);
    EXPECT_EQ(s.own->calls, std::vector<int>{0});
    EXPECT_TRUE(s.own->entity().activeSelf());

    // The same operations by name, as scheduled calls and code reach them.
    EXPECT_TRUE(TypeRegistry::CallOperation(*s.plain, "SetEnabled", 0));
    EXPECT_FALSE(s.plain->enabled());
    s.plain->CallLater("SetEnabled", 0.1f);  // by name: no argument, so off; then back on by hand
    s.plain->SetEnabled(true);
    s.StepSeconds(0.2);
    EXPECT_FALSE(s.plain->enabled());
    EXPECT_TRUE(TypeRegistry::CallEntityOperation(*s.arrow, "SetActive", 0));
    EXPECT_FALSE(s.arrow->activeSelf());
    const TypeInfo* plainType = TypeRegistry::Get().Find("SwitchPlain");
    ASSERT_NE(plainType->FindOp("SetEnabled"), nullptr);
    EXPECT_TRUE(plainType->FindOp("SetEnabled")->takesInt);
    EXPECT_EQ(TypeRegistry::Get().Find("SwitchOwnOp")->FindOp("SetActive"),
              &TypeRegistry::Get().Find("SwitchOwnOp")->ops.front());
}

TEST(WiredSwitch, BadBindingsAreDroppedWithAWarningAndTheRestLoad) {
    struct Case {
        const char* bindings;
        const char* warning;
    };
    const Case cases[] = {
        {R"({"target": "#/Panel", "entity": "#/Arrow", "op": "SetActive", "arg": 0})", "either \"target\" or \"entity\""},
        {R"({"op": "SetActive", "arg": 0})", "either \"target\" or \"entity\""},
        {R"({"entity": "#/Arrow", "op": "SetEnabled", "arg": 0})", "not found on entities"},
        {R"({"entity": "#/Nowhere", "op": "SetActive", "arg": 0})", "names no entity"},
        {R"({"target": null, "op": "SetActive", "arg": 0})", "calls nothing"},
        {R"({"entity": null, "op": "SetActive", "arg": 0})", "calls nothing"},
        {R"({"target": "#/Panel", "op": "SetVisible", "arg": 0})", "SetVisible not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bindings);
        SwitchScene s(std::string("[") + c.bindings + R"(, {"entity": "#/Arrow", "op": "SetActive", "arg": 0}])");
        ASSERT_TRUE(s.ok());
        EXPECT_TRUE(s.log().Contains(LogLevel::Warning, c.warning));
        ASSERT_EQ(s.source->onPress.bindings().size(), 1u);
        s.source->onPress.Invoke();
        EXPECT_FALSE(s.arrow->activeSelf());
        EXPECT_TRUE(s.panel->activeSelf());
        EXPECT_TRUE(s.plain->enabled());
    }
}

// A card-like template whose button hides the card's own badge and switches its glow:
// each copy switches only its own, and the template written out reads back the same.
TEST(WiredSwitch, TemplateCopiesSwitchTheirOwnPartsAndTheFormWritesBack) {
    test::SceneFixture f;
    ASSERT_TRUE(f.AddAssets("templates/Card.json", R"({"template": "Card",
      "root": {"name": "Card", "components": [{"type": "SwitchSource", "onPress": [
          {"entity": "#/Badge", "op": "SetActive", "arg": 0},
          {"target": "#/Glow/SwitchPlain", "op": "SetEnabled", "arg": 0}]}],
        "children": [{"name": "Badge"}, {"name": "Glow", "components": [{"type": "SwitchPlain"}]}]}})")
                    .ok);
    Entity* a = f.Instantiate("Card");
    Entity* b = f.Instantiate("Card");
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(f.log().Entries().empty()) << f.log().Entries().front().text;
    a->GetComponent<SwitchSource>()->onPress.Invoke();
    auto badge = [](Entity* card) { return &card->transform().Find("Badge")->entity(); };
    auto glow = [](Entity* card) { return card->transform().Find("Glow")->entity().GetComponent<SwitchPlain>(); };
    EXPECT_FALSE(badge(a)->activeSelf());
    EXPECT_FALSE(glow(a)->enabled());
    EXPECT_TRUE(badge(b)->activeSelf());
    EXPECT_TRUE(glow(b)->enabled());

    // A live copy of a copy follows the newest copy too.
    Entity* c = f.world().Instantiate(*b);
    ASSERT_NE(c, nullptr);
    c->GetComponent<SwitchSource>()->onPress.Invoke();
    EXPECT_FALSE(badge(c)->activeSelf());
    EXPECT_TRUE(badge(b)->activeSelf());

    const Json written = FieldCodec<WiredEvent>::Write(b->GetComponent<SwitchSource>()->onPress);
    EXPECT_EQ(written, Json::parse(R"([{"entity": "#/Card/Badge", "op": "SetActive", "arg": 0},
                                       {"target": "#/Card/Glow/SwitchPlain", "op": "SetEnabled", "arg": 0}])"));
}

}  // namespace
}  // namespace bh
