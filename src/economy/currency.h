// Wallets and the status bar: gold (fresh each level, never stored) and gems (kept in
// the settings store under "gems" across levels and runs), and the labels that show them.
//
// Assumes: main thread only; the scene's StatusBar owns both wallets and everything
// else reaches them through it (Money()/Gems()), never keeping a wallet past the bar.
// Guarantees:
//  - Every change raises OnMoneyChangeEvent twice: before and after the amount is
//    stored, so a listener sees the new amount both times and the store already holds
//    it at the second. Listeners may subscribe or unsubscribe during a raise.
//  - Amounts are not bounded: subtracting more than is held leaves a negative amount.
//  - A non-finite change (NaN, infinity) is ignored with a warning: no raise, no save.
//  - "gems" is written culture-invariant ("12.5"); it is read invariant first, then in
//    the device's number format, so a text written before a change of locale still
//    reads right. A missing key reads 0; a text that is no number reads 0 with a warning.
//  - Labels show the amount in the device's number format (general, no grouping).
//  - The wallets exist from the bar's OnCreate, before any component's first frame.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/event.h"
#include "platform/core/handle.h"

#include <functional>
#include <memory>
#include <string>

namespace bh {
class UiText;
}

namespace barnhold {

class ICurrencyController {
public:
    virtual ~ICurrencyController() = default;
    virtual double CurrentMoney() const = 0;
    // Silent: no notification, no saving.
    virtual void SetCurrentMoney(double value) = 0;
    virtual bh::Event<>::Id AddMoneyChangeListener(std::function<void()> listener, const void* key = nullptr) = 0;
    virtual void RemoveMoneyChangeListener(bh::Event<>::Id id) = 0;
    virtual void RemoveMoneyChangeListenerKey(const void* key) = 0;
    virtual void AddMoney(double _count) = 0;
    virtual void SubtractMoney(double _count) = 0;
};

class CurrencyController final : public ICurrencyController {
public:
    CurrencyController(std::string _currencyType, bool _savable);

    double CurrentMoney() const override { return currentMoney; }
    void SetCurrentMoney(double value) override { currentMoney = value; }
    bh::Event<>::Id AddMoneyChangeListener(std::function<void()> listener, const void* key = nullptr) override;
    void RemoveMoneyChangeListener(bh::Event<>::Id id) override;
    void RemoveMoneyChangeListenerKey(const void* key) override;
    void AddMoney(double _count) override;
    void SubtractMoney(double _count) override;

    void LoadPrefs();
    void SavePrefs();

    const std::string& CurrencyType() const { return currensyType; }
    bool Savable() const { return savable; }

    // Starts with one listener that does nothing, so a raise never finds it empty.
    // Subscribe/UnsubscribeKey directly, or through the listener operations above.
    bh::Event<> OnMoneyChangeEvent;

private:
    void Change(double delta);

    double currentMoney = 0;
    std::string currensyType;
    bool savable = false;
};

class StatusBar : public bh::Component {
public:
    bh::Handle<bh::UiText> moneyText, gemsText;
    bh::Handle<bh::UiText> shopMoneyText, shopGemsText;
    bh::Handle<bh::UiText> gunsMoneyText, gunsGemsText;
    bh::Handle<bh::UiText> trapsMoneyText, trapsGemsText;
    bool disableGold = false;
    float startMoney = 0;
    float startGems = 0;
    float baseMinMoney = 100;

    // Null when disableGold is set (or before the bar is created).
    CurrencyController* Money() const { return money.get(); }
    CurrencyController* Gems() const { return gems.get(); }

    // An absent wallet can afford nothing.
    static bool CanAfford(const ICurrencyController* cc, double amount);

    void UpdateMoneyUI();
    void UpdateGemsUI();

    void OnCreate() override;

private:
    std::unique_ptr<CurrencyController> money;
    std::unique_ptr<CurrencyController> gems;
};

}  // namespace barnhold
