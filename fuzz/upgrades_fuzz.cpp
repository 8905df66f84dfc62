// "UpgradeData.json": read by an upgrade manager as a level starts, saved again, and read
// back by a second one, which must find the same table.
#include "fuzz_support.h"

#include "economy/upgrades.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bh::fuzz::FreshState state;
    bh::fuzz::WriteScratchFile(barnhold::UpgradeManager::UpgradeDataFilePath, bh::fuzz::AsText(data, size));
    auto& first = state.world().CreateEntity("Upgrades").AddComponent<barnhold::UpgradeManager>();
    (void)first.GetWeaponUpgradeValue("Pistol");
    first.SaveWeaponUpgrades();
    auto& second = state.world().CreateEntity("UpgradesAgain").AddComponent<barnhold::UpgradeManager>();
    if (second.weaponUpgrades.size() != first.weaponUpgrades.size()) std::abort();
    for (const auto& [title, percent] : first.weaponUpgrades) {
        const float* read = second.weaponUpgrades.Find(title);
        if (!read || *read != percent) std::abort();
    }
    return 0;
}
