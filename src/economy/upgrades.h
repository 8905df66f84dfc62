// Upgrade packs and the upgrade file: lasting bonuses from a fixed pack of cards.
//  - UpgradeCard (configuration record, "@UpgradeCard/Name"): what one card does and by how much.
//  - UpgradeManager (one per level scene, reached through Game::Instance()->UpgradeManager):
//    OpenPack shows the closed pack, plays its sound and, 1.8 s of real time later (it runs
//    on while the game is paused), applies every card of `testUpgradeCards` and shows one
//    view per card. It also holds the damage percentages by shop title that every damage
//    dealer honouring upgrades reads (GetWeaponUpgradeValue), kept in "UpgradeData.json" in
//    the run's data folder (bh::DataFolder::Current()).
//  - upgradeCardItemUI: the component of one card view.
//  - SerializableDictionary: the file's form, two parallel lists "keys" and "values".
//
// Assumes: the gems wallet is the level session's status bar's; the settings store and the
// data folder are the current ones; sounds play through the AudioManager on the player's
// source. `testUpgradeCards` lists card assets ("@UpgradeCard/Gold10"; null is an empty
// entry, skipped). `upgradeItemTemplate` is a template ("@Template/Name") whose root holds an
// upgradeCardItemUI; `rateStar` is a star image (usually a hidden child of the card view),
// copied once per star and each copy shown.
// Guarantees:
//  - Start gold and maximum health are settings-store integers, added to with the card's
//    value truncated toward zero; the sums saturate at the int range. Damage sums saturate
//    at the float range. Gems go to the wallet, which saves them itself.
//  - After every pack the file is rewritten whole through the atomic writer in the compact
//    form {"keys":["Pistol"],"values":[20]} (whole values without ".0", others the shortest
//    text that reads back as the same float), then the settings store is saved.
//  - Reading: a temporary file left by a save that was cut short ("UpgradeData.json.tmp")
//    is removed first (the file itself is then the last whole save). A missing file is an
//    empty table, silently. A file that cannot be read or is
//    not an object with the two arrays is kept aside ("UpgradeData.json.corrupt", see
//    KeepAsideCorrupt) with a warning and the table starts empty; should it not move aside,
//    saves are refused with an error rather than overwrite it. In a readable file a pair
//    whose key is not a text or whose value is not a number in float range is dropped
//    with a warning (the first five each named, the rest counted in one line), as are keys
//    without a value (and values without a key); the other pairs load, a repeated key
//    keeping its last value.
//  - A card that cannot apply is skipped with a warning and shows no view (an unfilled
//    copy of the template would only show its placeholder): a non-finite value, a damage
//    card without a target or with an empty title, a gem card with no gems wallet. The
//    other cards are applied and saved. Missing view parts
//    (template, parent, icons, a view's labels and images) warn and only their part is
//    left out. A damage card shows max(tier, 1) stars, at most kMaxRateStars.
//  - Views of earlier openings stay; every opening adds one view per shown card after them.
#pragma once

#include "platform/assets/asset_database.h"
#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"
#include "platform/storage/files.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace bh {
class UiImage;
class UiText;
}  // namespace bh

namespace barnhold {

struct ShopItemConfig;

enum class UpgradeType { AddSoftGold = 0, AddHardGems = 1, AddMaxHealth = 2, IncreaseDamage = 3 };

struct UpgradeCard {
    UpgradeType upgradeType = UpgradeType::AddSoftGold;
    float upgradeValueOrMultiplier = 0;
    std::shared_ptr<ShopItemConfig> targetConfig;  // IncreaseDamage: whose title keys the percentage
    int weaponUpgradeTier = 1;
};

// A table that enumerates its keys in the order they were first added.
template <class TKey, class TValue>
class OrderedTable {
public:
    // Null when absent.
    const TValue* Find(const TKey& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    // Sets the value; a new key goes after the others.
    void Set(const TKey& key, TValue value) {
        auto [it, added] = index_.try_emplace(key, entries_.size());
        if (added) entries_.emplace_back(key, std::move(value));
        else entries_[it->second].second = std::move(value);
    }
    void Clear() {
        entries_.clear();
        index_.clear();
    }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<std::pair<TKey, TValue>> entries_;
    std::unordered_map<TKey, size_t> index_;
};

template <class TKey, class TValue>
struct SerializableDictionary {
    std::vector<TKey> keys;
    std::vector<TValue> values;

    SerializableDictionary() = default;
    explicit SerializableDictionary(const OrderedTable<TKey, TValue>& table) {
        keys.reserve(table.size());
        values.reserve(table.size());
        for (const auto& [k, v] : table) {
            keys.push_back(k);
            values.push_back(v);
        }
    }
    // keys[i] set to values[i] in index order: a repeated key keeps its last value, keys
    // without a value are dropped.
    OrderedTable<TKey, TValue> ToDictionary() const {
        OrderedTable<TKey, TValue> table;
        for (size_t i = 0; i < keys.size() && i < values.size(); ++i) table.Set(keys[i], values[i]);
        return table;
    }
};

using UpgradeTable = OrderedTable<std::string, float>;
using UpgradeFileData = SerializableDictionary<std::string, float>;

// The file's JSON form and back. ParseUpgradeFile returns nullopt (with `problem` set) for
// a document that is not the two-array object; dropped pairs are warned about, naming `file`.
nlohmann::json UpgradeFileToJson(const UpgradeFileData& data);
std::optional<UpgradeFileData> ParseUpgradeFile(const nlohmann::json& doc, const std::string& file,
                                                std::string& problem);

class upgradeCardItemUI : public bh::Component {
public:
    bh::Handle<bh::UiText> upgradeDescription;
    bh::Handle<bh::UiImage> itemImage;
    bh::Handle<bh::Entity> rateStarsContainer;
    bh::Handle<bh::UiImage> rateStar;

    // A gold, gem or health card: "+{value} {subject} {object}", the picture, no stars.
    void InitCard(const std::string& upgradeSubj, float upgradeValue, const std::string& itemSprite,
                  const std::string& upgradeobj);
    // A damage card: "+{value}% DMG to {title}", the item's picture, max(rating, 1) stars.
    void InitCard(float upgradeValue, const ShopItemConfig& config, int cardRaiting);

private:
    void WarnMissing(const char* part) const;
};

class UpgradeManager : public bh::Component {
public:
    static constexpr const char* SettingsHealthKey = "AdditionalPlayerMaxHealth";
    static constexpr const char* SettingsSoftGoldKey = "AdditionalPlayerStartGold";
    static constexpr const char* UpgradeDataFilePath = "UpgradeData.json";
    static constexpr float kPackOpenSeconds = 1.8f;
    static constexpr int kMaxRateStars = 10;

    std::vector<std::shared_ptr<UpgradeCard>> testUpgradeCards;
    bh::TemplateRef upgradeItemTemplate;
    bh::Handle<bh::Transform> contentListParent;
    std::string healthIcon, goldIcon, gemsIcon;  // sprite names
    bh::Handle<bh::Entity> packCards;
    bh::Handle<bh::Entity> packOpenedUI;
    float cardOpenProgress = 0;
    UpgradeTable weaponUpgrades;
    std::vector<std::string> cardsAppearSound{"SND_Card_Appear_Effect_1"};
    std::vector<std::string> packAppearSound{"SND_Card_Pack_1"};

    void OnCreate() override;

    void OpenPack();
    void ApplyUpgrades(const std::vector<std::shared_ptr<UpgradeCard>>& cards);
    // The damage percentage stored for a shop title; 0 when none.
    float GetWeaponUpgradeValue(const std::string& weaponName) const;
    // A dealer's damage with an upgrade percentage: base x (100 + percent) / 100, the one
    // formula the shop's figures, the guns and the towers share.
    static float WithUpgrade(float baseDamage, float percent) { return (percent + 100.0f) * baseDamage / 100.0f; }
    // A shop title's damage with the running session's stored upgrade; the base alone
    // without a session or its upgrade manager.
    static float SessionUpgradedDamage(float baseDamage, const std::string& title);
    // The same lookup, noting "applyTowerUpgrade" when an entry exists.
    float GetTowerUpgradeValue(const std::string& towerName) const;
    void LoadWeaponUpgrades();
    void SaveWeaponUpgrades();
    void ResetUpgradeData();

private:
    bh::Routine OpenPackRoutine();
    void CreateCardsUI();
    void ShowCard(const UpgradeCard& card);
    // Why the card must be skipped; empty when it can be applied.
    std::string SkipReason(const UpgradeCard& card) const;
    void PlaySounds(const std::vector<std::string>& sounds, const char* what);

    // An unreadable file may still be where a save would go; it must move aside first.
    bh::UnreadableSaveGuard unreadable_;
};

}  // namespace barnhold
