/*
 * Checks that settings survive on disk with their kinds intact and that a damaged file never costs
 * more than it must. A store reads its file when constructed, answers from memory, and writes at
 * Save if something changed; most tests therefore save through one store and look through a second
 * one on the same path. A file that can't be used as a whole is moved to a .corrupt name, while a
 * single bad value drops its key and leaves a copy of the file. Both leave the store dirty, so the
 * next Save writes a good file.
 */
#include "platform/storage/settings_store.h"

#include "platform/core/log.h"
#include "platform/storage/files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <limits>

namespace bh {
namespace {

namespace fs = std::filesystem;
using test::Slurp;
using test::Spit;
using test::TempFolder;

// GoogleTest builds a new fixture object for each test, so each one starts in its own empty
// folder.
class SettingsStoreTest : public ::testing::Test {
protected:
    fs::path File() const { return tmp_ / "settings.json"; }
    fs::path Corrupt() const { return tmp_ / "settings.json.corrupt"; }

    // Sorted because directory iteration has no defined order, so the result can be compared with
    // a fixed list.
    std::vector<std::string> FolderNames() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(tmp_.Path())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder tmp_;
};

TEST_F(SettingsStoreTest, EveryKindSurvivesASaveAndReload) {
    struct FloatCase {
        const char* key;
        float value;
    } floats[] = {
        {"volume", 0.5f},
        {"one", 1.0f},  // must not come back as an int
        {"tenth", 0.1f},
        {"negZero", -0.0f},
        {"big", std::numeric_limits<float>::max()},
        {"smallest", std::numeric_limits<float>::denorm_min()},
        {"third", 1.0f / 3.0f},
        {"whole", -1e10f},
    };
    {
        SettingsStore store(File());
        store.SetInt("SavedLevel", 4);
        store.SetInt("min", INT_MIN);
        store.SetInt("max", INT_MAX);
        for (const FloatCase& f : floats) store.SetFloat(f.key, f.value);
        store.SetString("gems", "12.5");
        store.SetString("EquippedGun", "");
        // The key literal is split after \xa4 because the d and e that follow are hex digits and
        // would be read as part of the escape. Quotes, a line break and non-ASCII text test the
        // escaping of keys as well as values.
        store.SetString("Sch\xc3\xa4" "del \"x\"\n", "line\nbreak \xe2\x82\xac \\ \t");
        ASSERT_TRUE(store.Save());
        EXPECT_FALSE(store.IsDirty());
    }
    const std::string text = Slurp(File());
    // The fraction is what keeps the kind: written as plain 1, the value would load as an int.
    EXPECT_NE(text.find("\"one\": 1.0"), std::string::npos) << text;
    EXPECT_NE(text.find("\"tenth\": 0.1,"), std::string::npos) << "shortest form expected:\n" << text;

    LogCapture cap;
    SettingsStore loaded(File());
    EXPECT_TRUE(cap.Entries().empty());
    EXPECT_FALSE(loaded.IsDirty());
    EXPECT_EQ(loaded.GetInt("SavedLevel"), 4);
    EXPECT_EQ(loaded.GetInt("min"), INT_MIN);
    EXPECT_EQ(loaded.GetInt("max"), INT_MAX);
    for (const FloatCase& f : floats) {
        SCOPED_TRACE(f.key);
        // GetInt gives its default for a key of another kind, so getting -7 back proves that the
        // key was loaded as a float.
        EXPECT_EQ(loaded.GetInt(f.key, -7), -7) << "reloaded as a float, not an int";
        const float got = loaded.GetFloat(f.key, 99.0f);
        EXPECT_EQ(got, f.value);
        // -0.0 compares equal to 0.0, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(got), std::signbit(f.value));
    }
    EXPECT_EQ(loaded.GetString("gems"), "12.5");
    EXPECT_TRUE(loaded.HasKey("EquippedGun"));
    // A stored empty string is a value, not a missing key, so the default must not replace it.
    EXPECT_EQ(loaded.GetString("EquippedGun", "default"), "");
    EXPECT_EQ(loaded.GetString("Sch\xc3\xa4" "del \"x\"\n"), "line\nbreak \xe2\x82\xac \\ \t");
}

TEST_F(SettingsStoreTest, AKeyHoldsOneKindAndReadsOfOtherKindsGiveTheDefault) {
    SettingsStore store(File());
    store.SetInt("k", 3);
    EXPECT_EQ(store.GetString("k", "def"), "def");
    // The conversion goes one way: an int widens to a float, but the 2.5 below does not read as an
    // int, nor would a whole float after a reload.
    EXPECT_EQ(store.GetFloat("k", 9.0f), 3.0f) << "an int reads as a float";

    // Setting a key replaces its value and its kind together; no older int stays behind for GetInt
    // to find.
    store.SetString("k", "x");
    EXPECT_EQ(store.GetInt("k", -1), -1);
    EXPECT_EQ(store.GetFloat("k", -1.0f), -1.0f);

    store.SetFloat("k", 2.5f);
    EXPECT_EQ(store.GetInt("k", -1), -1);
    EXPECT_EQ(store.GetString("k", "def"), "def");
    ASSERT_TRUE(store.Save());

    SettingsStore loaded(File());
    EXPECT_EQ(loaded.GetFloat("k"), 2.5f);
    EXPECT_EQ(loaded.GetInt("k", -1), -1);
    EXPECT_EQ(loaded.GetInt("missing", 3), 3);
    EXPECT_FALSE(loaded.HasKey("missing"));
}

TEST_F(SettingsStoreTest, SaveWritesOnlyWhenSomethingChanged) {
    SettingsStore store(File());
    EXPECT_FALSE(store.IsDirty());
    // With nothing changed, Save succeeds without touching the disk.
    EXPECT_TRUE(store.Save());
    EXPECT_FALSE(fs::exists(File())) << "a missing file with nothing to save stays missing";

    store.SetInt("SavedLevel", 3);
    ASSERT_TRUE(store.Save());
    // Rewriting the same values is no change; an outside edit shows that nothing was written.
    Spit(File(), "marker");
    // Neither setting the value already held nor deleting an absent key makes the store dirty, so
    // the marker survives the Save.
    store.SetInt("SavedLevel", 3);
    store.DeleteKey("absent");
    EXPECT_FALSE(store.IsDirty());
    EXPECT_TRUE(store.Save());
    EXPECT_EQ(Slurp(File()), "marker");

    store.DeleteKey("SavedLevel");
    EXPECT_TRUE(store.IsDirty());
    // Save writes the whole document from memory, so the marker put there from outside is
    // replaced.
    ASSERT_TRUE(store.Save());
    EXPECT_FALSE(SettingsStore(File()).HasKey("SavedLevel"));

    store.SetInt("a", 1);
    store.SetString("b", "2");
    ASSERT_TRUE(store.Save());
    store.DeleteAll();
    EXPECT_TRUE(store.IsDirty());
    ASSERT_TRUE(store.Save());
    SettingsStore empty(File());
    EXPECT_FALSE(empty.HasKey("a"));
    EXPECT_FALSE(empty.HasKey("b"));
    // A .corrupt copy would show up here too, so this also confirms that the reloads above found
    // valid files.
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"settings.json"}) << "no temporary left behind";
}

TEST_F(SettingsStoreTest, AFailedSaveKeepsTheChangesForTheNextSave) {
    SettingsStore store(File());
    store.SetInt("SavedLevel", 5);
    // The folder appears after the store has loaded, so the load saw a missing file and it is the
    // Save that fails.
    fs::create_directories(File() / "blocker");
    {
        LogCapture cap;
        EXPECT_FALSE(store.Save());
        EXPECT_TRUE(cap.Contains(LogLevel::Error, "settings.json"));
    }
    // The dirty flag is cleared by a successful write only. Clearing it earlier would turn the
    // retry below into a Save that does nothing and lose the level.
    EXPECT_TRUE(store.IsDirty());
    fs::remove_all(File());
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(SettingsStore(File()).GetInt("SavedLevel"), 5);
}

TEST_F(SettingsStoreTest, NonFiniteFloatsAreRefused) {
    SettingsStore store(File());
    store.SetFloat("volume", 0.25f);
    ASSERT_TRUE(store.Save());
    for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
        LogCapture cap;
        store.SetFloat("volume", bad);
        EXPECT_TRUE(cap.Contains(LogLevel::Warning, "volume"));
    }
    // A refused value leaves the previous one in place and does not count as a change.
    EXPECT_EQ(store.GetFloat("volume"), 0.25f);
    EXPECT_FALSE(store.IsDirty());
}

// Each of these must leave the defaults, one warning, and the exact bytes in settings.json.corrupt;
// the next save then writes a fresh file that loads without complaint.
void ExpectKeptAside(const fs::path& file, const std::string& bytes) {
    Spit(file, bytes);
    fs::path corrupt = file;
    corrupt += ".corrupt";
    // The first kept copy is never replaced, so one left by an earlier call would send this one to
    // .corrupt.2 and the comparison below would read old bytes.
    fs::remove(corrupt);
    {
        LogCapture cap;
        SettingsStore store(file);
        EXPECT_EQ(cap.Count(LogLevel::Warning), 1);
        EXPECT_TRUE(cap.Contains(LogLevel::Warning, file.string()));
        EXPECT_EQ(cap.Count(LogLevel::Error), 0);
        EXPECT_FALSE(store.HasKey("SavedLevel"));
        EXPECT_EQ(store.GetInt("SavedLevel", 3), 3);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(Slurp(corrupt), bytes);
        // Dirty although nothing was set: the file was moved away, and without the flag Save would
        // skip writing and leave no file at all.
        EXPECT_TRUE(store.IsDirty());
        // A failed assertion here returns from this helper, not from the calling test, which goes
        // on with its next case.
        ASSERT_TRUE(store.Save());
    }
    LogCapture cap;
    SettingsStore fresh(file);
    EXPECT_TRUE(cap.Entries().empty());
    EXPECT_FALSE(fresh.HasKey("SavedLevel"));
    EXPECT_EQ(Slurp(corrupt), bytes) << "the fresh save leaves the kept copy alone";
}

TEST_F(SettingsStoreTest, TruncatedFilesAreKeptAside) {
    {
        SettingsStore store(File());
        store.SetInt("SavedLevel", 7);
        store.SetFloat("volume", 0.75f);
        store.SetString("gems", "120");
        ASSERT_TRUE(store.Save());
    }
    const std::string full = Slurp(File());
    // Keeps the cuts below inside the text and the subtractions from wrapping around.
    ASSERT_GT(full.size(), 40u);
    ASSERT_EQ(full.substr(full.size() - 2), "}\n");
    // Every cut before the closing brace breaks the document; the last one drops only the brace.
    const std::size_t cuts[] = {0, 1, 2, 12, 20, full.size() / 2, full.size() - 10, full.size() - 3, full.size() - 2};
    // The cut at 0 leaves an empty file, which counts as damaged, not as missing. A cut at size -
    // 1 is left out because it would drop just the final newline and still be valid JSON.
    for (std::size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        ExpectKeptAside(File(), full.substr(0, cut));
    }
}

TEST_F(SettingsStoreTest, FilesOfTheWrongShapeAreKeptAside) {
    const std::string cases[] = {
        "not json at all",
        "\x89PNG\r\n\x1a\n",
        "{\"format\": 1, \"values\": {\"gems\": \"\xff\xfe\"}}",  // invalid UTF-8
        "[1, 2]",
        "\"values\"",
        "{\"format\": 1}",
        "{\"format\": 1, \"values\": [1]}",
        "{\"format\": 1, \"values\": \"SavedLevel\"}",
        "{\"format\": 2, \"values\": {}}",
        "{\"format\": \"1\", \"values\": {}}",
        "{\"format\": 1, \"values\": {\"a\": 18446744073709551616}}",  // past 64 bits: not even parsed
        "{\"format\": 1, \"values\": {\"a\": 1}} trailing",
        "{\"format\": 1, \"values\": {\"a\": 1}, \"x\": " + std::string(100, '[') + std::string(100, ']') + "}",
    };
    // The values range from bytes that are not JSON to valid JSON with a missing or wrong member.
    // In the last one an extra member would normally be ignored; it is the nesting, 100 arrays
    // inside an object, that gets the whole file refused.
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes);
        ExpectKeptAside(File(), bytes);
    }
}

// One bad value costs that key alone: the player's level and gems next to it survive, the file
// as it was is copied aside once, and the next save writes it without the bad key.
TEST_F(SettingsStoreTest, ABadValueDropsThatKeyAloneAndKeepsTheFileAsItWasOnce) {
    // 2147483648 and -2147483649 lie one step outside int, and 1e39 lies outside float. The
    // numbers parse, so the document is sound and the loss stays with the key; the integers are
    // not turned into floats to rescue them.
    const std::string bad[] = {"[1]", "null", "true", "{\"b\": 1}", "2147483648", "-2147483649", "1e39"};
    for (const std::string& value : bad) {
        SCOPED_TRACE(value);
        // Clears the copy from the round before, which would otherwise keep its place and its
        // bytes.
        fs::remove(Corrupt());
        const std::string bytes =
            "{\"format\": 1, \"values\": {\"SavedLevel\": 4, \"volume\": " + value + ", \"gems\": \"12.5\"}}";
        Spit(File(), bytes);
        // A file only its owner may read stays so, and so does the copy kept of it.
        const fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
        fs::permissions(File(), ownerOnly);
        {
            LogCapture cap;
            SettingsStore store(File());
            EXPECT_EQ(cap.Count(LogLevel::Warning, "'volume'"), 1);
            EXPECT_TRUE(cap.Contains(LogLevel::Warning, File().string()));
            EXPECT_EQ(cap.Count(LogLevel::Error), 0);
            EXPECT_FALSE(store.HasKey("volume"));
            EXPECT_EQ(store.GetInt("SavedLevel"), 4);
            EXPECT_EQ(store.GetString("gems"), "12.5");
            EXPECT_EQ(Slurp(Corrupt()), bytes);
            EXPECT_EQ(fs::status(Corrupt()).permissions(), ownerOnly);
            // Dropping a key counts as a change, so the Save below rewrites the file and later
            // loads are quiet.
            EXPECT_TRUE(store.IsDirty());
            ASSERT_TRUE(store.Save());
        }
        // The save replaces the file, yet the new one must not become readable to others.
        EXPECT_EQ(fs::status(File()).permissions(), ownerOnly);
        LogCapture cap;
        SettingsStore reloaded(File());
        EXPECT_TRUE(cap.Entries().empty());
        EXPECT_EQ(reloaded.GetInt("SavedLevel"), 4);
        EXPECT_FALSE(reloaded.HasKey("volume"));
    }

    // A second bad start leaves the first kept copy alone.
    const std::string first = Slurp(Corrupt());
    // These bytes differ from the kept ones, so an overwritten copy would show in the comparison
    // at the end.
    Spit(File(), "{\"format\": 1, \"values\": {\"SavedLevel\": 5, \"x\": null}}");
    SettingsStore again(File());
    EXPECT_EQ(again.GetInt("SavedLevel"), 5);
    EXPECT_EQ(Slurp(Corrupt()), first);
}

// What lies in place of the file is never opened blocking and never overwritten unseen.
TEST_F(SettingsStoreTest, AFifoInPlaceOfTheFileIsRefusedWithoutBlocking) {
    ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
    // The store is constructed under the capture because the warning comes from loading.
    LogCapture cap;
    SettingsStore store(File());
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "not a regular file"));
    EXPECT_EQ(store.GetInt("SavedLevel", 3), 3);
    store.SetInt("SavedLevel", 4);
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(SettingsStore(File()).GetInt("SavedLevel"), 4);
    // The type alone is checked; opening the FIFO to read it would block with no writer.
    EXPECT_EQ(fs::status(Corrupt()).type(), fs::file_type::fifo) << "the FIFO is kept aside, not lost";
}

TEST_F(SettingsStoreTest, AcceptsWhatItDoesNotNeedToUnderstand) {
    // No format member, extra members, a duplicate key (the last one wins), the edges of int.
    Spit(File(), R"({"values": {"a": 2147483647, "b": -2147483648, "c": 1e38, "a": 5}, "note": [true]})");
    LogCapture cap;
    SettingsStore store(File());
    EXPECT_TRUE(cap.Entries().empty());
    // 5 also shows that the first a, 2147483647, did not win.
    EXPECT_EQ(store.GetInt("a"), 5);
    EXPECT_EQ(store.GetInt("b"), INT_MIN);
    EXPECT_EQ(store.GetFloat("c"), 1e38f);
    EXPECT_FALSE(fs::exists(Corrupt()));
}

TEST_F(SettingsStoreTest, AnInterruptedSaveLeavesTheOldFileReadable) {
    {
        SettingsStore store(File());
        store.SetInt("SavedLevel", 4);
        ASSERT_TRUE(store.Save());
    }
    const std::string before = Slurp(File());
    // What a save that died before its rename leaves behind.
    Spit(TempPathFor(File()), "{\"format\": 1, \"values\": {\"SavedLev");

    LogCapture cap;
    // No Save follows, so it is loading that clears the leftover. The half-written text is neither
    // used nor reported, because the real file is still whole.
    SettingsStore store(File());
    EXPECT_EQ(store.GetInt("SavedLevel"), 4);
    EXPECT_EQ(cap.Count(LogLevel::Warning), 0);
    EXPECT_EQ(Slurp(File()), before);
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"settings.json"}) << "the leftover is cleared";
}

TEST_F(SettingsStoreTest, NeverOverwritesAnUnreadableFileItCouldNotKeepAside) {
    // Non-empty folders named like every kept copy make the move aside fail.
    fs::create_directories(Corrupt() / "in-the-way");
    // Starts at 2 because the first kept name carries no number. The last name must be blocked as
    // well, since it is the one that may be replaced when the others are taken.
    for (int n = 2; n <= kMaxCorruptCopies; ++n)
        fs::create_directories(tmp_ / ("settings.json.corrupt." + std::to_string(n)) / "in-the-way");
    Spit(File(), "{\"format\": 1, \"values\": {\"Saved");
    SettingsStore store(File());
    store.SetInt("SavedLevel", 6);
    {
        LogCapture cap;
        // Refusing to save is deliberate here: writing would destroy the one remaining copy of the
        // unreadable bytes.
        EXPECT_FALSE(store.Save());
        EXPECT_GE(cap.Count(LogLevel::Error), 1);
    }
    EXPECT_EQ(Slurp(File()), "{\"format\": 1, \"values\": {\"Saved");
    EXPECT_TRUE(store.IsDirty());

    // Once a name is free, the next Save first moves the old bytes aside and then writes, so a
    // failed attempt at load time is not final.
    fs::remove_all(Corrupt());
    for (int n = 2; n <= kMaxCorruptCopies; ++n) fs::remove_all(tmp_ / ("settings.json.corrupt." + std::to_string(n)));
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(Slurp(Corrupt()), "{\"format\": 1, \"values\": {\"Saved");
    EXPECT_EQ(SettingsStore(File()).GetInt("SavedLevel"), 6);
}

TEST_F(SettingsStoreTest, CurrentFallsBackToAStoreThatNeverWrites) {
    SettingsStore::SetCurrent(nullptr);
    SettingsStore& fallback = SettingsStore::Current();
    EXPECT_TRUE(fallback.File().empty());
    fallback.SetInt("FirstLaunch", 1);
    EXPECT_EQ(SettingsStore::Current().GetInt("FirstLaunch"), 1);
    // With an empty path there is nowhere to write, yet Save reports success and clears the dirty
    // flag, so callers need no special case.
    EXPECT_TRUE(fallback.Save());
    EXPECT_FALSE(fallback.IsDirty());
    // The fallback is one object shared by the whole process, as the last check shows, so the
    // value set here would otherwise be visible to later tests.
    fallback.DeleteAll();

    SettingsStore store(File());
    SettingsStore::SetCurrent(&store);
    EXPECT_EQ(&SettingsStore::Current(), &store);
    // The store is local, so it must stop being current before it is destroyed.
    SettingsStore::SetCurrent(nullptr);
    EXPECT_EQ(&SettingsStore::Current(), &fallback);
}

}  // namespace
}  // namespace bh
