// The shipped content as a window shows it: every mesh and sprite the scenes and templates
// name has its look in the content's tables, every character of their texts has a glyph,
// and at a large and a small screen every UI graphic of every scene lies on the screen and
// no two HUD controls overlap.
#include "platform/render/screen.h"
#include "platform/render/shapes.h"
#include "platform/input/onscreen.h"
#include "platform/ui/controls.h"
#include "platform/ui/glyphs.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect.h"
#include "platform/ui/utf8.h"
#include "content/shipped_content.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>

namespace barnhold::test {
namespace {

using namespace bh;
namespace fs = std::filesystem;

const char* const kScenes[] = {"Boot", "LoadingScene", "Menu", "Tutorial", "Level1", "Level2", "Level3"};

struct Named {
    std::string file, entity, name;
};

// Every text value of `field` in components of the given types, in scenes and templates.
void Collect(const nlohmann::json& j, const std::string& file, const std::set<std::string>& types,
             const std::string& field, std::vector<Named>& out, const std::string& entity = "") {
    if (j.is_object()) {
        const std::string name = j.value("name", entity);
        if (j.contains("type") && j["type"].is_string() && types.count(j["type"].get<std::string>()) &&
            j.contains(field) && j[field].is_string() && !j[field].get<std::string>().empty())
            out.push_back({file, entity, j[field].get<std::string>()});
        for (const auto& [k, v] : j.items()) Collect(v, file, types, field, out, name);
    } else if (j.is_array()) {
        for (const auto& v : j) Collect(v, file, types, field, out, entity);
    }
}

std::vector<Named> ContentValues(const std::set<std::string>& types, const std::string& field) {
    std::vector<Named> out;
    for (const char* dir : {"scenes", "templates"})
        for (const auto& f : fs::directory_iterator(fs::path(BARNHOLD_ASSETS_DIR) / dir)) {
            std::ifstream in(f.path());
            Collect(nlohmann::json::parse(in), f.path().filename().string(), types, field, out);
        }
    return out;
}

class ScreenLayoutTest : public ShippedContentTest {
protected:
    void TearDown() override {
        Screen::Reset();
        ShippedContentTest::TearDown();
    }
};

TEST_F(ScreenLayoutTest, EveryMeshAndSpriteNameHasItsLookInTheTables) {
    const MeshShapeTable meshes = MeshShapeTable::Gather(assets());
    const SpriteColorTable sprites = SpriteColorTable::Gather(assets());
    const auto meshNames = ContentValues({"MeshRenderer", "SkinnedMeshRenderer"}, "mesh");
    const auto spriteNames = ContentValues({"UiImage", "SpriteRenderer", "UiParticles"}, "sprite");
    ASSERT_GT(meshNames.size(), 30u);
    ASSERT_GT(spriteNames.size(), 30u);
    for (const Named& n : meshNames)
        EXPECT_NE(meshes.Find(n.name), nullptr) << n.file << ": " << n.entity << " names the mesh " << n.name;
    for (const Named& n : spriteNames)
        EXPECT_NE(sprites.Find(n.name), nullptr) << n.file << ": " << n.entity << " names the sprite " << n.name;
}

TEST_F(ScreenLayoutTest, EveryCharacterOfTheShippedTextsHasAGlyph) {
    auto texts = ContentValues({"UiText"}, "text");
    for (const auto& f : fs::directory_iterator(fs::path(BARNHOLD_ASSETS_DIR) / "configs")) {
        // Configuration texts (titles, descriptions) end up in labels as well.
        std::ifstream in(f.path());
        std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
            if (j.is_string()) texts.push_back({f.path().filename().string(), "", j.get<std::string>()});
            if (j.is_structured())
                for (const auto& v : j) walk(v);
        };
        walk(nlohmann::json::parse(in));
    }
    ASSERT_GT(texts.size(), 20u);
    for (const Named& t : texts)
        for (char32_t c : Utf8CodePoints(t.name))
            EXPECT_TRUE(UiGlyphLoaded(c)) << t.file << ": " << t.entity << ": \"" << t.name << "\" holds U+" << std::hex
                                          << static_cast<uint32_t>(c);
}

// Whether a rect shows something: an enabled image or text on an active, unculled entity.
bool ShowsGraphic(const UiRect& r) {
    if (!r.isActiveAndEnabled() || r.IsCulled()) return false;
    const auto* img = r.GetComponent<UiImage>();
    const auto* txt = r.GetComponent<UiText>();
    return (img && img->enabled()) || (txt && txt->enabled());
}

// Whether a rect scrolls inside a scroll view's content: it is drawn clipped to the view,
// whose own rect is what must lie on the screen (a long list runs past its window).
bool ScrollsInAView(const Entity& e) {
    for (const Entity* up = e.parentEntity(); up; up = up->parentEntity()) {
        const auto* view = up->GetComponent<UiScrollView>();
        if (!view || !view->content) continue;
        for (const Entity* c = &e; c && c != up; c = c->parentEntity())
            if (c == &view->content->entity()) return true;
    }
    return false;
}

bool Inside(const UiBox& b, int w, int h) {
    constexpr float kSlack = 0.5f;
    return b.min.x >= -kSlack && b.min.y >= -kSlack && b.max.x <= w + kSlack && b.max.y <= h + kSlack;
}

std::string PathOf(const Entity& e) {
    return e.parentEntity() ? PathOf(*e.parentEntity()) + "/" + e.name() : e.name();
}

TEST_F(ScreenLayoutTest, EveryUiGraphicLiesOnTheScreenAndNoTwoHudControlsOverlap) {
    const std::pair<int, int> sizes[] = {{1280, 720}, {640, 360}};
    for (const auto& [w, h] : sizes) {
        for (const char* scene : kScenes) {
            SCOPED_TRACE(std::string(scene) + " at " + std::to_string(w) + "x" + std::to_string(h));
            Screen::SetSize(w, h);
            ASSERT_TRUE(Open(scene));
            Step();
            int graphics = 0;
            for (UiRect* r : world().FindAll<UiRect>()) {
                if (!ShowsGraphic(*r)) continue;
                ++graphics;
                if (ScrollsInAView(r->entity())) continue;
                const UiBox b = r->ScreenBox();
                EXPECT_TRUE(Inside(b, w, h)) << PathOf(r->entity()) << " spans (" << b.min.x << ", " << b.min.y
                                             << ") to (" << b.max.x << ", " << b.max.y << ")";
            }
            EXPECT_GT(graphics, 0);

            // The HUD's controls: what a player presses during play, in any state of it.
            std::vector<std::pair<std::string, UiBox>> controls;
            for (Entity* e : world().Entities()) {
                if (!e->activeInHierarchy()) continue;
                const std::string path = PathOf(*e);
                const bool inHud = path.rfind("HUD/GameUI/", 0) == 0 ||
                                   (path.rfind("HUD/", 0) == 0 && path.find('/', 4) == std::string::npos) ||
                                   path.rfind("HUD/BuildingPanel/", 0) == 0;
                if (!inHud) continue;
                const bool control = e->GetComponent<UiButton>() || e->GetComponent<UiToggle>() ||
                                     e->GetComponent<OnScreenButton>() || e->GetComponent<OnScreenJoystick>();
                if (const UiRect* r = e->GetComponent<UiRect>(); control && r) controls.emplace_back(path, r->ScreenBox());
            }
            if (std::string(scene).rfind("Level", 0) == 0) {
                EXPECT_GE(controls.size(), 10u);
            }
            for (size_t i = 0; i < controls.size(); ++i)
                for (size_t j = i + 1; j < controls.size(); ++j) {
                    const UiBox& a = controls[i].second;
                    const UiBox& b = controls[j].second;
                    const bool overlap = a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
                    EXPECT_FALSE(overlap) << controls[i].first << " and " << controls[j].first << " overlap";
                }
        }
    }
}

}  // namespace
}  // namespace barnhold::test
