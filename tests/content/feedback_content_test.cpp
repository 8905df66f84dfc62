// The interface feedback of every level scene of the build list (from the first level on):
// the HUD's buttons and the shop cards' buy buttons spring when pressed, the wave label pops
// when the wave count changes, the chest glows now and then. And no tween component sits on
// an object that Game.Interface or a window tweens, since each kills the other's tweens.
//
// How the levels are laid out, and so what this test holds them to:
//  - Every button of the HUD window (GameUI) and of the building panel carries a
//    ButtonAnimation; so does "Button_Buy" of every shop card.
//  - A buy button is faded (and so scaled) by Game.Interface as the card changes, often in
//    the very click that buys: such a button only scales (type Scale), so a press cut short
//    by the fade never leaves it tilted; the fade's own tween brings the scale home.
//  - The wave director's waveCountChanged plays the UITweenScale on its waveCountText.
//  - The chest template carries the GlowBlink, so every level's chest does.
#include "economy/collectables.h"
#include "economy/shop.h"
#include "feedback/button_animation.h"
#include "feedback/ui_tween_components.h"
#include "feedback/visual_components.h"
#include "platform/core/registry.h"
#include "platform/render/material.h"
#include "platform/render/renderers.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "platform/ui/rect.h"
#include "session/game.h"
#include "session/level_manager.h"
#include "session/waves.h"
#include "session/windows.h"
#include "shipped_content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace barnhold::test {
namespace {

using namespace bh;

class FeedbackContentTest : public ShippedContentTest {
protected:
    std::vector<std::string> Levels() {
        const std::vector<std::string>& list = world().scenes().buildList();
        std::vector<std::string> out;
        for (size_t i = LevelManager::kFirstLevelIndex; i < list.size(); ++i) out.push_back(list[i]);
        return out;
    }

    std::vector<Entity*> BuyButtons() {
        std::vector<Entity*> out;
        Game* game = Game::Instance();
        for (const ShopItemsManager* list : {game->GetComponent<ShopItemsManager>(),
                                             game->trapsInterface->GetComponent<ShopItemsManager>()}) {
            if (!list) continue;
            for (const auto& item : list->ContentItems())
                if (item.cardObject)
                    if (Transform* buy = item.cardObject->transform().Find("Button_Buy")) out.push_back(&buy->entity());
        }
        return out;
    }

    // Every reference any component's fields hold ("#/path" or "#/path/Type"), but those
    // of the components `skip` lets pass.
    template <class Skip>
    std::set<std::string> References(Skip skip) {
        std::set<std::string> out;
        std::function<void(const Json&)> collect = [&](const Json& j) {
            if (j.is_string() && j.get<std::string>().starts_with("#/")) out.insert(j.get<std::string>());
            if (j.is_array() || j.is_object())
                for (const Json& e : j) collect(e);
        };
        for (Component* c : world().FindAll<Component>(true)) {
            if (skip(*c)) continue;
            for (const TypeInfo* t = TypeRegistry::Get().FindFor(*c); t; t = t->Base()) {
                void* self = t->fromComponent ? t->fromComponent(c) : nullptr;
                if (!self) continue;
                for (const FieldInfo& f : t->fields) collect(f.write(self));
            }
        }
        return out;
    }
};

TEST_F(FeedbackContentTest, EveryLevelAnimatesItsButtonsItsWaveLabelAndItsChest) {
    const std::vector<std::string> levels = Levels();
    ASSERT_GE(levels.size(), 3u);
    for (const std::string& scene : levels) {
        SCOPED_TRACE(scene);
        ASSERT_TRUE(Open(scene, 0.5));
        Game* game = Game::Instance();
        ASSERT_NE(game, nullptr);

        // Buttons.
        std::vector<UiButton*> hud = game->gameInterface->entity().GetComponentsInChildren<UiButton>(true);
        if (UiGroup* panel = game->buildingInterface.Get())
            for (UiButton* b : panel->entity().GetComponentsInChildren<UiButton>(true)) hud.push_back(b);
        EXPECT_GE(hud.size(), 5u);
        for (const UiButton* b : hud) EXPECT_NE(b->GetComponent<ButtonAnimation>(), nullptr) << b->name();
        const std::vector<Entity*> buy = BuyButtons();
        EXPECT_FALSE(buy.empty());
        for (const Entity* b : buy) {
            const ButtonAnimation* a = b->GetComponent<ButtonAnimation>();
            ASSERT_NE(a, nullptr) << b->parentEntity()->name();
            EXPECT_EQ(a->type, ButtonAnimation::Type::Scale) << b->parentEntity()->name();
        }

        // The pause button springs back while the game it paused stands still.
        Transform* pause = game->gameInterface->transform().Find("Pivot/PauseButton");
        ASSERT_NE(pause, nullptr);
        pause->entity().GetComponent<UiButton>()->Click();
        Step(7);
        EXPECT_EQ(world().timeScale(), 0);
        EXPECT_NEAR(pause->localScale().x, 0.9f, 1e-3f);
        Step(8);
        EXPECT_EQ(pause->localScale(), Vec3(1, 1, 1));
        game->ShowGameControls();

        // The wave label pops when the wave count changes, and settles. (When the director
        // raises the change is the session tests' business; a level may hold its director
        // back, as the tutorial does.)
        WaveManager* waves = world().FindFirst<WaveManager>();
        ASSERT_NE(waves, nullptr);
        ASSERT_NE(waves->waveCountText.Get(), nullptr);
        const UITweenScale* pop = waves->waveCountText->GetComponent<UITweenScale>();
        ASSERT_NE(pop, nullptr);
        ASSERT_EQ(waves->waveCountChanged.bindings().size(), 1u);
        EXPECT_EQ(waves->waveCountChanged.bindings()[0].target.Get(), pop);
        EXPECT_EQ(waves->waveCountChanged.bindings()[0].operation, "Play");
        Transform& label = waves->waveCountText->transform();
        waves->waveCountChanged.Invoke();
        float largest = 0;
        for (int i = 0; i < 16; ++i) {
            Step();
            largest = std::max(largest, label.localScale().x);
        }
        EXPECT_GT(largest, 1.2f);
        StepSeconds(1);
        EXPECT_EQ(label.localScale(), Vec3(1, 1, 1));

        // Every chest glows on its own copies of its materials; the zombie levels have one.
        const std::vector<Chest*> chests = world().FindAll<Chest>();
        if (scene.starts_with("Level")) EXPECT_FALSE(chests.empty());
        for (const Chest* chest : chests) {
            const GlowBlink* glow = chest->GetComponent<GlowBlink>();
            ASSERT_NE(glow, nullptr) << chest->name();
            ASSERT_FALSE(glow->Meshes.empty());
            float brightest = 0;
            for (int i = 0; i < 64 * 3; ++i) {
                Step();
                for (const Handle<Renderer>& r : glow->Meshes)
                    brightest = std::max(brightest, r->sharedMaterial()->GetColor(Material::kEmissionColor).r);
            }
            EXPECT_GT(brightest, 0.4f);
            for (const Handle<Renderer>& r : glow->Meshes) EXPECT_TRUE(r->HasOwnMaterial(0));
        }

        EXPECT_EQ(ProblemsAbout({"ButtonAnimation", "UITween", "GlowBlink", "waveCountChanged"}), "");
    }
    // The shared chest material never glows.
    const auto wood = assets().Get<Material>("Material", "Chest_Wood");
    ASSERT_NE(wood, nullptr);
    EXPECT_FALSE(wood->IsKeywordEnabled(Material::kEmissionKeyword));
    EXPECT_FALSE(wood->HasColor(Material::kEmissionColor));
}

TEST_F(FeedbackContentTest, NoTweenComponentSitsOnWhatInterfaceOrAWindowTweens) {
    for (const std::string& scene : Levels()) {
        SCOPED_TRACE(scene);
        ASSERT_TRUE(Open(scene, 0.5));  // the shop cards are made by then
        const std::set<std::string> referenced =
            References([](const Component& c) { return dynamic_cast<const UITweenComponent*>(&c) != nullptr; });
        std::set<const Transform*> pivots;
        for (const GameWindow* w : world().FindAll<GameWindow>(true))
            if (w->pivot) pivots.insert(w->pivot.Get());
        // A group some other component names may be faded and scaled by Game.Interface.
        auto fadedElsewhere = [&](const Entity& e) {
            const UiGroup* group = e.GetComponent<UiGroup>();
            return group && referenced.count(WriteObjectRef(group, "UiGroup").get<std::string>()) > 0;
        };

        const std::vector<UITweenComponent*> tweens = world().FindAll<UITweenComponent>(true);
        EXPECT_FALSE(tweens.empty());
        for (const UITweenComponent* t : tweens) {
            const Entity& e = t->entity();
            EXPECT_EQ(e.GetComponent<GameWindow>(), nullptr) << e.name();
            EXPECT_EQ(pivots.count(&e.transform()), 0u) << e.name();
            EXPECT_FALSE(fadedElsewhere(e)) << e.name();
        }
        for (const ButtonAnimation* a : world().FindAll<ButtonAnimation>(true)) {
            const Entity& e = a->entity();
            EXPECT_EQ(e.GetComponent<GameWindow>(), nullptr) << e.name();
            EXPECT_EQ(pivots.count(&e.transform()), 0u) << e.name();
            if (fadedElsewhere(e)) EXPECT_EQ(a->type, ButtonAnimation::Type::Scale) << e.name();
        }
    }
}

}  // namespace
}  // namespace barnhold::test
