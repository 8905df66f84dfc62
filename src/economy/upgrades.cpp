/*
 * Turns a pack of upgrade cards into lasting bonuses and keeps the damage percentages on disk.
 * OpenPack starts a routine that waits and then runs CreateCardsUI, where ApplyUpgrades changes
 * and saves the stored values before ShowCard builds the views. Both steps follow pointers and
 * switch on the type without further tests, because SkipReason has already turned away cards that
 * lack them. The percentages live in weaponUpgrades, which LoadWeaponUpgrades fills at creation
 * and the getters read; gold and health go to the settings store, gems to the session's wallet.
 */
#include "economy/upgrades.h"

#include "audio/audio_manager.h"
#include "economy/currency.h"
#include "economy/shop.h"
#include "platform/assets/instantiate.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/math/format.h"
#include "platform/storage/files.h"
#include "platform/storage/json_file.h"
#include "platform/storage/settings_store.h"
#include "platform/ui/graphics.h"
#include "session/game.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

using namespace bh;

namespace barnhold {
namespace {

std::string Number(float value) { return FormatGeneral(value, CurrentCulture()); }

// The card's value truncated toward zero, added to the stored integer without wrapping.
void AddToStoredInt(const char* key, float value) {
    // The value must be finite: clamp lets a NaN through, and casting that to int is undefined.
    // ApplyUpgrades meets this by asking SkipReason first.
    SettingsStore& store = SettingsStore::Current();
    constexpr double kLow = static_cast<double>(INT_MIN), kHigh = static_cast<double>(INT_MAX);
    // trunc drops the fraction toward zero, so 10.9 adds 10 and -3.7 adds -3. Clamping before the
    // addition keeps a huge float within what the sum can hold exactly.
    const double whole = std::clamp(std::trunc(static_cast<double>(value)), kLow, kHigh);
    // Doubles hold every int exactly, so the sum is exact and can be clamped before the cast. A
    // stored 2147483000 plus 1000 gives 2147484000, which is stored as 2147483647.
    const double sum = std::clamp(static_cast<double>(store.GetInt(key, 0)) + whole, kLow, kHigh);
    store.SetInt(key, static_cast<int>(sum));
}

// The cut at 80 keeps one oversized key or value from filling a log line.
std::string Describe(const nlohmann::json& v) { return DumpJson(v, -1).substr(0, 80); }

}  // namespace

// ---- The file's form ----

nlohmann::json UpgradeFileToJson(const UpgradeFileData& data) {
    nlohmann::json values = nlohmann::json::array();
    // FloatToJson keeps the short float text. Pushing the float itself would widen it to double,
    // and 0.1 would be written as 0.10000000149011612.
    for (float v : data.values) values.push_back(FloatToJson(v));
    // Members in this order: nlohmann's objects are sorted, and "keys" < "values".
    return nlohmann::json{{"keys", data.keys}, {"values", std::move(values)}};
}

std::optional<UpgradeFileData> ParseUpgradeFile(const nlohmann::json& doc, const std::string& file,
                                                std::string& problem) {
    if (!doc.is_object()) {
        problem = "the top level is not an object";
        return std::nullopt;
    }
    auto keys = doc.find("keys");
    auto values = doc.find("values");
    // The end() tests come before the dereferences, so a file lacking either member is reported
    // through `problem` instead of reading past the object.
    if (keys == doc.end() || !keys->is_array() || values == doc.end() || !values->is_array()) {
        problem = "no \"keys\" and \"values\" arrays";
        return std::nullopt;
    }
    UpgradeFileData data;
    // Only indexes present in both arrays form a pair. With 3 keys and 5 values, three pairs are
    // read and the last two values are reported below.
    const size_t pairs = std::min(keys->size(), values->size());
    // A few lines say what is wrong; a file full of bad pairs must not flood the log.
    constexpr size_t kNamedDrops = 5;
    size_t dropped = 0;
    for (size_t i = 0; i < pairs; ++i) {
        const nlohmann::json& k = (*keys)[i];
        const nlohmann::json& v = (*values)[i];
        std::optional<float> f = FloatFromJson(v);
        if (!k.is_string() || !f) {
            // The counter rises for each bad pair, but only the first five get a line. Eight bad
            // pairs give five named lines and then "3 more".
            if (++dropped <= kNamedDrops)
                Log::Warning("Upgrade file '{}': pair {} ({}: {}) is dropped: {}", file, i, Describe(k), Describe(v),
                             k.is_string() ? "the value is not a number in float range" : "the key is not a text");
            continue;
        }
        // Key and value are appended together, so the two lists stay aligned after a drop: ("A",
        // 5), (3, 7), ("B", 9) becomes keys A, B and values 5, 9. Repeated keys are still both
        // here; ToDictionary merges them.
        data.keys.push_back(k.get<std::string>());
        data.values.push_back(*f);
    }
    if (dropped > kNamedDrops)
        Log::Warning("Upgrade file '{}': {} more bad pairs are dropped", file, dropped - kNamedDrops);
    if (keys->size() != values->size()) {
        Log::Warning("Upgrade file '{}': {} keys and {} values; the {} without a partner are dropped", file,
                     keys->size(), values->size(), keys->size() > values->size() ? "keys" : "values");
    }
    return data;
}

// ---- Card view ----

void upgradeCardItemUI::WarnMissing(const char* part) const {
    AssetDatabase::Current().WarnOnce(fmt::format("Upgrade card view '{}' has no {}; that part is not shown",
                                                  name(), part));
}

// Each part is filled on its own, so a missing label does not stop the picture. A value of 10 with
// "GOLD" and "to start gold" reads "+10 GOLD to start gold".
void upgradeCardItemUI::InitCard(const std::string& upgradeSubj, float upgradeValue, const std::string& itemSprite,
                                 const std::string& upgradeobj) {
    if (UiText* text = upgradeDescription.Get())
        text->SetText("+" + Number(upgradeValue) + " " + upgradeSubj + " " + upgradeobj);
    else
        WarnMissing("upgradeDescription");
    if (UiImage* image = itemImage.Get())
        image->sprite = itemSprite;
    else
        WarnMissing("itemImage");
    // Hidden explicitly because the same template also serves damage cards, whose stars this card
    // must not show. A missing container needs no warning here, as nothing would be drawn in it.
    if (Entity* stars = rateStarsContainer.Get()) stars->SetActive(false);
}

// Meant to run once per view: the star copies are added to the container and earlier ones are not
// removed. ShowCard keeps to this by making a new view for each card.
void upgradeCardItemUI::InitCard(float upgradeValue, const ShopItemConfig& config, int cardRaiting) {
    if (UiText* text = upgradeDescription.Get())
        text->SetText("+" + Number(upgradeValue) + "% DMG to " + config.title);
    else
        WarnMissing("upgradeDescription");
    if (UiImage* image = itemImage.Get())
        image->sprite = config.sprite;
    else
        WarnMissing("itemImage");

    Entity* stars = rateStarsContainer.Get();
    UiImage* star = rateStar.Get();
    // The text and picture are already set by now, so returning here costs the card only its
    // stars.
    if (!stars || !star) {
        WarnMissing(stars ? "rateStar" : "rateStarsContainer");
        return;
    }
    // A tier of 0 or below still shows one star, and a tier of 14 shows 10 after a warning. The
    // cap also bounds how many entities a mistyped tier can create.
    int count = std::max(cardRaiting, 1);
    if (count > UpgradeManager::kMaxRateStars) {
        Log::Warning("Upgrade card for '{}': tier {} shows {} stars", config.title, cardRaiting,
                     UpgradeManager::kMaxRateStars);
        count = UpgradeManager::kMaxRateStars;
    }
    for (int i = 0; i < count; ++i) {
        // The copied star may be hidden in the template, so each copy is switched on separately.
        if (Entity* copy = world().Instantiate(star->entity(), &stars->transform())) copy->SetActive(true);
    }
    stars->SetActive(true);
}

// ---- Manager ----

void UpgradeManager::OnCreate() {
    // Loaded at creation so that the percentages are in the table before a pack adds to them; a
    // sum started from an empty table would replace the saved ones at the next save.
    LoadWeaponUpgrades();
    if (Entity* opened = packOpenedUI.Get()) opened->SetActive(false);
    if (Entity* pack = packCards.Get()) pack->SetActive(false);
}

void UpgradeManager::PlaySounds(const std::vector<std::string>& sounds, const char* what) {
    if (AudioManager* audio = AudioManager::Instance())
        audio->PlayClipAtPlayerSourse(sounds);
    else
        AssetDatabase::Current().WarnOnce(fmt::format("UpgradeManager: no sound service; the {} is silent", what));
}

// Nothing is applied yet at this point. The bonuses change only when the routine reaches
// CreateCardsUI, so a routine that ends early leaves the stored values as they were.
void UpgradeManager::OpenPack() {
    if (Entity* pack = packCards.Get())
        pack->SetActive(true);
    else
        AssetDatabase::Current().WarnOnce("UpgradeManager: no packCards; the closed pack is not shown");
    PlaySounds(packAppearSound, "pack");
    StartRoutine(OpenPackRoutine());
}

Routine UpgradeManager::OpenPackRoutine() {
    co_await WaitRealSeconds{kPackOpenSeconds};
    CreateCardsUI();
}

void UpgradeManager::CreateCardsUI() {
    PlaySounds(cardsAppearSound, "card reveal");
    // Applied and saved before anything is shown, so missing panels or templates cannot cost the
    // player the bonuses.
    ApplyUpgrades(testUpgradeCards);
    if (Entity* opened = packOpenedUI.Get())
        opened->SetActive(true);
    else
        AssetDatabase::Current().WarnOnce("UpgradeManager: no packOpenedUI; the opened cards' panel is not shown");
    for (const auto& card : testUpgradeCards) {
        // The same test ApplyUpgrades used, so a card it skipped gets no view. ShowCard depends on
        // it as well, since it dereferences targetConfig for damage cards.
        if (card && SkipReason(*card).empty()) ShowCard(*card);
    }
}

void UpgradeManager::ShowCard(const UpgradeCard& card) {
    const Template* tmpl = upgradeItemTemplate.get();
    Transform* parent = contentListParent.Get();
    // The bonuses are already saved here, so only the display is lost. When both parts are
    // missing, the warning names the template.
    if (!tmpl || !parent) {
        AssetDatabase::Current().WarnOnce(fmt::format("UpgradeManager: no {}; the cards are applied but not shown",
                                                      tmpl ? "contentListParent" : "upgradeItemTemplate"));
        return;
    }
    Entity* view = bh::Instantiate(world(), *tmpl, parent);
    upgradeCardItemUI* ui = view ? view->GetComponent<upgradeCardItemUI>() : nullptr;
    if (!ui) {
        AssetDatabase::Current().WarnOnce(
            fmt::format("UpgradeManager: the card view template '{}' has no upgradeCardItemUI", tmpl->name));
        return;
    }
    // Returns its argument by reference, which holds because the callers pass members of this
    // manager. An empty name only warns; the card still gets its text.
    auto icon = [](const std::string& sprite, const char* field) -> const std::string& {
        if (sprite.empty())
            AssetDatabase::Current().WarnOnce(fmt::format("UpgradeManager: no {}; its cards show no picture", field));
        return sprite;
    };
    const float value = card.upgradeValueOrMultiplier;
    switch (card.upgradeType) {
        case UpgradeType::AddSoftGold: ui->InitCard("GOLD", value, icon(goldIcon, "goldIcon"), "to start gold"); break;
        case UpgradeType::AddHardGems: ui->InitCard("GEMS", value, icon(gemsIcon, "gemsIcon"), ""); break;
        case UpgradeType::AddMaxHealth: ui->InitCard("HP", value, icon(healthIcon, "healthIcon"), "to player"); break;
        case UpgradeType::IncreaseDamage: ui->InitCard(value, *card.targetConfig, card.weaponUpgradeTier); break;
    }
}

std::string UpgradeManager::SkipReason(const UpgradeCard& card) const {
    // Tested ahead of the type because every kind of card uses the value: a NaN or infinity would
    // spoil an integer cast or a stored percentage.
    if (!std::isfinite(card.upgradeValueOrMultiplier)) return "its value is not a finite number";
    switch (card.upgradeType) {
        case UpgradeType::AddSoftGold:
        case UpgradeType::AddMaxHealth: return {};
        case UpgradeType::AddHardGems: {
            // The session, its bar and the bar's gems wallet can each be absent. ApplyUpgrades
            // follows this same chain without tests, so the two must change together.
            Game* game = Game::Instance();
            StatusBar* bar = game ? game->StatusBar.Get() : nullptr;
            return bar && bar->Gems() ? std::string() : "there is no gems wallet";
        }
        case UpgradeType::IncreaseDamage:
            if (!card.targetConfig) return "it has no target item";
            if (card.targetConfig->title.empty()) return "its target item has an empty title";
            return {};
    }
    // Reached only when the number matches no enumerator. Leaving out a default case lets the
    // compiler point out a newly added type that is not handled above.
    return "its type " + std::to_string(static_cast<int>(card.upgradeType)) + " is unknown";
}

void UpgradeManager::ApplyUpgrades(const std::vector<std::shared_ptr<UpgradeCard>>& cards) {
    for (const auto& card : cards) {
        if (!card) continue;
        // Asked per card immediately before use, so one bad card is passed over while the rest of
        // the pack still counts.
        if (std::string why = SkipReason(*card); !why.empty()) {
            Log::Warning("UpgradeManager: an upgrade card is skipped: {}", why);
            continue;
        }
        const float value = card->upgradeValueOrMultiplier;
        switch (card->upgradeType) {
            case UpgradeType::AddSoftGold: AddToStoredInt(SettingsSoftGoldKey, value); break;
            case UpgradeType::AddHardGems: Game::Instance()->StatusBar.Get()->Gems()->AddMoney(value); break;
            case UpgradeType::AddMaxHealth: AddToStoredInt(SettingsHealthKey, value); break;
            case UpgradeType::IncreaseDamage: {
                const std::string& title = card->targetConfig->title;
                // The pointer leads into the table's own storage, which Set may reallocate when it
                // adds a key. The old value is therefore read into `sum` before Set is called.
                const float* now = weaponUpgrades.Find(title);
                constexpr float kMax = std::numeric_limits<float>::max();
                // Summed in double, so only a result beyond the float range needs the clamp.
                const double sum = (now ? static_cast<double>(*now) : 0.0) + static_cast<double>(value);
                // Percentages add up rather than multiply: a stored 20 and a card of 15 give 35.
                // Two cards for one title in the same pack both count.
                weaponUpgrades.Set(title, static_cast<float>(std::clamp(sum, -static_cast<double>(kMax),
                                                                        static_cast<double>(kMax))));
                break;
            }
        }
    }
    // Saved once after the loop, so a pack costs one file write however many cards it holds.
    SaveWeaponUpgrades();
    SettingsStore::Current().Save();
}

// The 0 for an unknown title leaves damage unchanged in WithUpgrade, so callers need no separate
// case for it.
float UpgradeManager::GetWeaponUpgradeValue(const std::string& weaponName) const {
    const float* v = weaponUpgrades.Find(weaponName);
    return v ? *v : 0.0f;
}

// Static, so callers need no manager at hand. With a base of 40 and a stored 25 the result is (25
// + 100) * 40 / 100 = 50.
float UpgradeManager::SessionUpgradedDamage(float baseDamage, const std::string& title) {
    float percent = 0;
    if (Game* game = Game::Instance())
        if (const UpgradeManager* upgrades = game->UpgradeManager.Get()) percent = upgrades->GetWeaponUpgradeValue(title);
    return WithUpgrade(baseDamage, percent);
}

// Towers share the weapons' table, so a tower and a gun with the same title would share one
// percentage. Each hit writes a log line, which matters if this is called often.
float UpgradeManager::GetTowerUpgradeValue(const std::string& towerName) const {
    const float* v = weaponUpgrades.Find(towerName);
    if (!v) return 0.0f;
    Log::Info("applyTowerUpgrade");
    return *v;
}

void UpgradeManager::LoadWeaponUpgrades() {
    const DataFolder& data = DataFolder::Current();
    const std::filesystem::path file = data.PathOf(UpgradeDataFilePath);
    if (file.empty()) return;  // no data folder: nothing saved to read
    // Must come before the read and any new save, while a leftover temporary file can only stem
    // from an earlier save.
    RemoveUnfinishedSave(file);
    std::optional<nlohmann::json> doc;
    std::string problem;
    if (ReadJsonFile(file, doc, problem) == ReadStatus::Missing) return;
    // Both failures end in the same place: an unreadable file leaves `doc` empty, and a wrong
    // shape makes the parse return nothing. Either way `problem` carries the reason to KeepAside.
    if (doc) {
        if (auto parsed = ParseUpgradeFile(*doc, file.string(), problem)) {
            // Replaces the whole table rather than merging, so entries not in the file disappear
            // on a reload.
            weaponUpgrades = parsed->ToDictionary();
            return;
        }
    }
    weaponUpgrades.Clear();
    unreadable_.KeepAside(file, problem);
}

void UpgradeManager::SaveWeaponUpgrades() {
    const DataFolder& data = DataFolder::Current();
    const std::string text = DumpJson(UpgradeFileToJson(UpgradeFileData(weaponUpgrades)), -1);
    // The guard is asked only when there is a data folder, since otherwise there is no earlier
    // file to protect.
    if (data.HasRoot() && !unreadable_.MayWrite(data.PathOf(UpgradeDataFilePath), "Upgrades")) return;
    data.WriteAllAtomic(UpgradeDataFilePath, text);
}

void UpgradeManager::ResetUpgradeData() {
    // Cleared before the file is looked for, so the running session loses its percentages even if
    // nothing was ever saved. Gold and health bonuses in the settings store are not touched.
    weaponUpgrades.Clear();
    const DataFolder& data = DataFolder::Current();
    if (!data.Exists(UpgradeDataFilePath)) return;
    if (data.Delete(UpgradeDataFilePath)) Log::Info("Upgrade data has been reset.");
}

// ---- Registration ----

BH_REGISTER_RECORD(UpgradeCard, "UpgradeCard") {
    r.Field("upgradeType", &UpgradeCard::upgradeType);
    r.Field("upgradeValueOrMultiplier", &UpgradeCard::upgradeValueOrMultiplier);
    r.Field("targetConfig", &UpgradeCard::targetConfig);
    r.Field("weaponUpgradeTier", &UpgradeCard::weaponUpgradeTier);
}

BH_REGISTER_COMPONENT(upgradeCardItemUI, "upgradeCardItemUI") {
    r.Field("upgradeDescription", &upgradeCardItemUI::upgradeDescription);
    r.Field("itemImage", &upgradeCardItemUI::itemImage);
    r.Field("rateStarsContainer", &upgradeCardItemUI::rateStarsContainer);
    r.Field("rateStar", &upgradeCardItemUI::rateStar);
}

// weaponUpgrades is not registered here: its content comes from the upgrade file, not from the
// scene's configuration.
BH_REGISTER_COMPONENT(UpgradeManager, "UpgradeManager") {
    r.Field("testUpgradeCards", &UpgradeManager::testUpgradeCards);
    r.Field("upgradeItemTemplate", &UpgradeManager::upgradeItemTemplate);
    r.Field("contentListParent", &UpgradeManager::contentListParent);
    r.Field("healthIcon", &UpgradeManager::healthIcon);
    r.Field("goldIcon", &UpgradeManager::goldIcon);
    r.Field("gemsIcon", &UpgradeManager::gemsIcon);
    r.Field("packCards", &UpgradeManager::packCards);
    r.Field("packOpenedUI", &UpgradeManager::packOpenedUI);
    r.Field("cardOpenProgress", &UpgradeManager::cardOpenProgress);
    r.Field("cardsAppearSound", &UpgradeManager::cardsAppearSound);
    r.Field("packAppearSound", &UpgradeManager::packAppearSound);
    r.Op("OpenPack", &UpgradeManager::OpenPack);
    r.Op("LoadWeaponUpgrades", &UpgradeManager::LoadWeaponUpgrades);
    r.Op("SaveWeaponUpgrades", &UpgradeManager::SaveWeaponUpgrades);
    r.Op("ResetUpgradeData", &UpgradeManager::ResetUpgradeData);
}

}  // namespace barnhold
