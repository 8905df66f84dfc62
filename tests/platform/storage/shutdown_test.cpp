/*
 * Checks that a stop request leads to an orderly exit with settings saved. A signal sets a flag,
 * the loop polls it between frames, and the save happens after the loop in ordinary code, not in
 * the handler. SaveOnExit covers the same need by scope.
 */
#include "platform/storage/shutdown.h"

#include "platform/storage/settings_store.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>

namespace bh {
namespace {

using test::TempFolder;

class ShutdownTest : public ::testing::Test {
protected:
    // Clears the process-wide flag before installing the handlers, without which a raised SIGTERM
    // would end the test program.
    void SetUp() override {
        ShutdownSignals::Reset();
        ASSERT_TRUE(ShutdownSignals::Install());
    }
    void TearDown() override {
        ShutdownSignals::Uninstall();
        ShutdownSignals::Reset();
    }
};

// Stands in for the app's main loop: frames until asked to stop, then the save.
int RunFramesUntilShutdown(int signal, int signalAtFrame) {
    // The signal raised in frame 3 is handled before raise returns; that frame still finishes, the
    // counter becomes 4, and the check then ends the loop. The limit of 100 stops a missed request
    // from hanging the test.
    int frame = 0;
    for (; frame < 100 && !ShutdownSignals::Requested(); ++frame) {
        if (frame == signalAtFrame) std::raise(signal);
    }
    SettingsStore::Current().Save();
    return frame;
}

TEST_F(ShutdownTest, ASignalEndsTheLoopAndTheSettingsAreSaved) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        TempFolder tmp;
        ASSERT_TRUE(ShutdownSignals::Install());
        // Without this, the request from SIGTERM would end the SIGINT round at frame 0.
        ShutdownSignals::Reset();
        SettingsStore store(tmp / "settings.json");
        SettingsStore::SetCurrent(&store);
        store.SetInt("SavedLevel", 9);

        EXPECT_EQ(RunFramesUntilShutdown(signal, 3), 4);
        SettingsStore::SetCurrent(nullptr);
        EXPECT_EQ(SettingsStore(tmp / "settings.json").GetInt("SavedLevel"), 9);
    }
}

TEST_F(ShutdownTest, RaiseAndResetWorkWithoutASignal) {
    EXPECT_FALSE(ShutdownSignals::Requested());
    ShutdownSignals::Raise();
    EXPECT_TRUE(ShutdownSignals::Requested());
    ShutdownSignals::Reset();
    EXPECT_FALSE(ShutdownSignals::Requested());
}

TEST(SaveOnExit, SavesPendingChangesWhenLeavingTheScope) {
    TempFolder tmp;
    SettingsStore store(tmp / "settings.json");
    {
        SaveOnExit guard(store);
        store.SetString("EquippedGun", "Shotgun");
    }
    EXPECT_FALSE(store.IsDirty());
    EXPECT_EQ(SettingsStore(tmp / "settings.json").GetString("EquippedGun"), "Shotgun");
}

}  // namespace
}  // namespace bh
