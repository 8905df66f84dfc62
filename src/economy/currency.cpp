/*
 * Holds the level's gold and gem amounts and shows each on up to four labels. AddMoney and
 * SubtractMoney both go through Change, which updates the amount, notifies listeners and saves if
 * the wallet is savable; the bar's own listener then rewrites the labels. The bar's OnCreate
 * builds both wallets, gold from scene values and gems from the settings store plus a scene
 * amount.
 */
#include "economy/currency.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/math/format.h"
#include "platform/storage/settings_store.h"
#include "platform/ui/graphics.h"

#include <cmath>
#include <initializer_list>
#include <optional>

namespace barnhold {

using namespace bh;

namespace {

// Written invariant, so a text stored under one locale reads the same under another;
// texts stored in the device's format by older builds still read through the fallback.
std::optional<double> ParseStoredAmount(std::string_view text) {
    if (auto v = ParseDouble(text, NumberCulture::Invariant())) return v;
    return ParseDouble(text, CurrentCulture());
}

// A null wallet, as when gold is disabled, leaves the labels untouched; an empty handle skips only
// its own label.
void ShowAmount(std::initializer_list<const Handle<UiText>*> labels, const CurrencyController* wallet) {
    if (!wallet) return;
    std::string text = FormatGeneral(wallet->CurrentMoney(), CurrentCulture());
    for (const Handle<UiText>* label : labels)
        if (UiText* t = label->Get()) t->SetText(text);
}

}  // namespace

// ---- CurrencyController ----

CurrencyController::CurrencyController(std::string _currencyType, bool _savable)
    : currensyType(std::move(_currencyType)), savable(_savable) {
    OnMoneyChangeEvent.Subscribe([] {});
    LoadPrefs();
}

Event<>::Id CurrencyController::AddMoneyChangeListener(std::function<void()> listener, const void* key) {
    return OnMoneyChangeEvent.Subscribe(std::move(listener), key);
}

void CurrencyController::RemoveMoneyChangeListener(Event<>::Id id) { OnMoneyChangeEvent.Unsubscribe(id); }

void CurrencyController::RemoveMoneyChangeListenerKey(const void* key) { OnMoneyChangeEvent.UnsubscribeKey(key); }

// A wallet that is not savable skips the store and keeps its amount, but still raises. During
// construction only the do-nothing listener hears this, so the bar has to fill its labels itself
// afterwards.
void CurrencyController::LoadPrefs() {
    Log::Info("Load gems saves");
    if (savable) {
        const SettingsStore& store = SettingsStore::Current();
        // Kept as text; a number written there by hand (or by an old tool) still means that number.
        std::string stored;
        std::optional<double> amount;
        // For a key held as a number, the amount comes from the number itself and `stored` only
        // supplies the text of the warning below.
        if (store.KindOf(currensyType) == SettingsStore::Kind::Int) {
            amount = store.GetInt(currensyType);
            stored = std::to_string(store.GetInt(currensyType));
        } else if (store.KindOf(currensyType) == SettingsStore::Kind::Float) {
            amount = store.GetFloat(currensyType);
            stored = FormatGeneral(*amount);
        } else {
            stored = store.GetString(currensyType, "0");
            amount = ParseStoredAmount(stored);
        }
        if (amount && std::isfinite(*amount)) {
            currentMoney = *amount;
        } else {
            Log::Warning("Stored \"{}\" amount \"{}\" is not a finite number; read as 0", currensyType, stored);
            currentMoney = 0;
        }
    }
    OnMoneyChangeEvent.Raise();
    OnMoneyChangeEvent.Raise();
}

void CurrencyController::SavePrefs() {
    if (!savable) return;
    SettingsStore& store = SettingsStore::Current();
    // Formatting without a culture gives the form that ParseStoredAmount tries first on the next
    // load.
    store.SetString(currensyType, FormatGeneral(currentMoney));
    store.Save();
}

void CurrencyController::AddMoney(double _count) { Change(_count); }

// The sign is not checked: SubtractMoney(-5) adds 5.
void CurrencyController::SubtractMoney(double _count) { Change(-_count); }

void CurrencyController::Change(double delta) {
    // Stored as text, "nan" or "inf" would read back as 0 gems at the next start.
    if (!std::isfinite(delta)) {
        Log::Warning("Wallet \"{}\": change by {} is not a finite number; ignored", currensyType, FormatGeneral(delta));
        return;
    }
    currentMoney += delta;
    OnMoneyChangeEvent.Raise();
    SavePrefs();
    OnMoneyChangeEvent.Raise();
}

// ---- StatusBar ----

bool StatusBar::CanAfford(const ICurrencyController* cc, double amount) {
    // Holding exactly the price is enough: 100 pays for 100. A NaN amount compares false, so it is
    // never affordable.
    return cc && amount <= cc->CurrentMoney();
}

void StatusBar::OnCreate() {
    if (!disableGold) {
        // The minimum applies before the stored bonus, so the bonus always comes on top:
        // startMoney 0 with baseMinMoney 100 and a bonus of 50 starts the level with 150.
        if (startMoney < baseMinMoney) startMoney = baseMinMoney;
        startMoney += static_cast<float>(SettingsStore::Current().GetInt("AdditionalPlayerStartGold", 0));
        money = std::make_unique<CurrencyController>("gold", false);
        // The wallet must already be in `money` here, because the listener reads it through that
        // pointer. Subscribing before AddMoney lets the starting gold refresh the labels.
        money->OnMoneyChangeEvent.Subscribe([this] { UpdateMoneyUI(); }, this);
        money->AddMoney(startMoney);
        // Still needed when startMoney is not finite: AddMoney then raises nothing, and this call
        // shows the 0.
        UpdateMoneyUI();
    }
    gems = std::make_unique<CurrencyController>("gems", true);
    gems->OnMoneyChangeEvent.Subscribe([this] { UpdateGemsUI(); }, this);
    // Even a startGems of 0 passes through Change, so the loaded balance is written back as text.
    gems->AddMoney(startGems);
    UpdateGemsUI();
}

void StatusBar::UpdateMoneyUI() {
    ShowAmount({&moneyText, &shopMoneyText, &gunsMoneyText, &trapsMoneyText}, money.get());
}

void StatusBar::UpdateGemsUI() {
    ShowAmount({&gemsText, &shopGemsText, &gunsGemsText, &trapsGemsText}, gems.get());
}

BH_REGISTER_COMPONENT(StatusBar, "StatusBar") {
    r.Field("moneyText", &StatusBar::moneyText);
    r.Field("gemsText", &StatusBar::gemsText);
    r.Field("shopMoneyText", &StatusBar::shopMoneyText);
    r.Field("shopGemsText", &StatusBar::shopGemsText);
    r.Field("gunsMoneyText", &StatusBar::gunsMoneyText);
    r.Field("gunsGemsText", &StatusBar::gunsGemsText);
    r.Field("trapsMoneyText", &StatusBar::trapsMoneyText);
    r.Field("trapsGemsText", &StatusBar::trapsGemsText);
    r.Field("disableGold", &StatusBar::disableGold);
    r.Field("startMoney", &StatusBar::startMoney);
    r.Field("startGems", &StatusBar::startGems);
    r.Field("baseMinMoney", &StatusBar::baseMinMoney);
    r.Op("UpdateMoneyUI", &StatusBar::UpdateMoneyUI);
    r.Op("UpdateGemsUI", &StatusBar::UpdateGemsUI);
}

}  // namespace barnhold
