/*
 * Drives the file layer against real temporary folders: names confined to a data root, atomic
 * replacement, line appends, reads that tell a missing file from a failed one, keeping corrupt
 * files aside, and the folder lock. Slurp and Spit look at or plant bytes without going through
 * the code under test, so a write and a read that share a mistake can't hide it from those checks.
 * LogCapture sees messages during its own scope, so where it is declared decides what is counted.
 * The current data folder and the environment are process-wide state; scoped guards put them back,
 * which keeps one test from leaking into the next.
 */
#include "platform/storage/files.h"

#include "platform/core/log.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>

namespace bh {
namespace {

namespace fs = std::filesystem;
using test::Slurp;
using test::Spit;
using test::TempFolder;

TEST(DataFolder, CreatesItsFolderOnFirstWriteAndRoundTripsBytes) {
    TempFolder tmp;
    DataFolder data(tmp / "deep" / "barnhold");
    // Constructing a DataFolder touches nothing on disk. The root, two missing levels deep here,
    // appears with the first write.
    EXPECT_FALSE(fs::exists(data.Root()));
    EXPECT_FALSE(data.Exists("UpgradeData.json"));
    EXPECT_EQ(data.ReadAll("UpgradeData.json"), std::nullopt);

    // Binary-safe, including NUL bytes and no trailing newline.
    const std::string bytes("{\"keys\":[],\0\xff\"values\":[]}", 25);
    // The explicit length of 25 keeps the bytes after the NUL. Built from the bare literal, the
    // string would end after its first 11 bytes and the test would no longer cover binary data.
    ASSERT_TRUE(data.WriteAllAtomic("UpgradeData.json", bytes));
    EXPECT_TRUE(data.Exists("UpgradeData.json"));
    EXPECT_EQ(data.ReadAll("UpgradeData.json"), bytes);
    EXPECT_EQ(data.PathOf("UpgradeData.json"), data.Root() / "UpgradeData.json");

    // The second write is shorter than the first, so a correct read also shows that the old
    // content was replaced as a whole and the temporary was renamed or removed.
    ASSERT_TRUE(data.WriteAllAtomic("UpgradeData.json", "{}"));
    EXPECT_EQ(data.ReadAll("UpgradeData.json"), "{}");
    EXPECT_FALSE(fs::exists(TempPathFor(data.PathOf("UpgradeData.json"))));

    EXPECT_TRUE(data.Delete("UpgradeData.json"));
    EXPECT_FALSE(data.Exists("UpgradeData.json"));
    EXPECT_TRUE(data.Delete("UpgradeData.json")) << "deleting what is already gone succeeds";
}

TEST(DataFolder, WithoutACurrentFolderReadsFindNothingAndWritesWarn) {
    TempFolder tmp;
    // A file in the working folder must not be mistaken for the game's: there is no folder.
    EXPECT_FALSE(DataFolder::Current().HasRoot());
    LogCapture cap;
    const DataFolder& none = DataFolder::Current();
    EXPECT_TRUE(none.PathOf("settings.json").empty());
    EXPECT_FALSE(none.Exists("settings.json"));
    EXPECT_EQ(none.ReadAll("settings.json"), std::nullopt);
    EXPECT_EQ(cap.Count(LogLevel::Warning), 0) << "reading nothing is normal";
    EXPECT_FALSE(none.WriteAllAtomic("UpgradeData.json", "{}"));
    EXPECT_FALSE(none.AppendLine("outbox/events.jsonl", "{}"));
    // The two are the write and the append, one warning apiece; the reads above were already shown
    // to log nothing.
    EXPECT_EQ(cap.Count(LogLevel::Warning, "No data folder is set"), 2);
    // With no folder there is nothing to delete, which counts as success, just like deleting an
    // absent file in a real folder.
    EXPECT_TRUE(none.Delete("UpgradeData.json"));

    DataFolder data(tmp.Path());
    {
        // The guard makes its folder current and, on leaving the scope, restores whatever was
        // current before. Guards therefore nest like a stack, and the folder must outlive its
        // guard: Current() hands out that very object, not a copy.
        const UseDataFolder use(data);
        EXPECT_EQ(&DataFolder::Current(), &data);
        DataFolder inner(tmp / "inner");
        {
            const UseDataFolder nested(inner);
            EXPECT_EQ(&DataFolder::Current(), &inner);
        }
        EXPECT_EQ(&DataFolder::Current(), &data) << "the outer folder comes back";
        ASSERT_TRUE(DataFolder::Current().WriteAllAtomic("UpgradeData.json", "{}"));
    }
    EXPECT_FALSE(DataFolder::Current().HasRoot());
    // The write through Current() landed in the outer folder, not in inner, and stays after the
    // guard is gone.
    EXPECT_EQ(Slurp(tmp / "UpgradeData.json"), "{}");
}

TEST(DataFolder, RefusesNamesThatLeaveTheFolder) {
    TempFolder tmp;
    DataFolder data(tmp / "data");
    // The names cover distinct ways out: climbing up, an absolute path, a climb hidden behind a
    // subfolder (a/../../b comes down to ../b), and names that end at a folder instead of a file.
    // The last one holds a NUL; its length of 10 keeps the tail, which a C string would cut down
    // to a harmless looking "ok".
    const std::string names[] = {"../x", "/etc/passwd", "a/../../b", "", "..", "sub/..", "a/", ".",
                                 std::string("ok\0../../x", 10)};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // A new capture per name, so the count below covers one name.
        LogCapture cap;
        EXPECT_TRUE(data.PathOf(name).empty());
        EXPECT_FALSE(data.WriteAllAtomic(name, "x"));
        EXPECT_FALSE(data.AppendLine(name, "x"));
        EXPECT_EQ(data.ReadAll(name), std::nullopt);
        EXPECT_FALSE(data.Exists(name));
        EXPECT_FALSE(data.Delete(name));
        // Six calls, six refusals: PathOf, WriteAllAtomic, AppendLine, ReadAll, Exists and Delete
        // each log one error. Delete fails here although it succeeds for a file that is merely
        // absent.
        EXPECT_EQ(cap.Count(LogLevel::Error, "Refused data file name"), 6);
    }
    // Nothing was written anywhere near the folder.
    EXPECT_FALSE(fs::exists(tmp / "x"));
    // The name is checked before the root is created, so refused writes don't even leave an empty
    // data folder.
    EXPECT_FALSE(fs::exists(tmp / "data"));
}

TEST(DataFolder, NamesMayHoldSubfolders) {
    TempFolder tmp;
    DataFolder data(tmp.Path());
    // The outbox folder does not exist yet; the write has to create it.
    ASSERT_TRUE(data.WriteAllAtomic("outbox/a.json", "1"));
    EXPECT_EQ(Slurp(tmp / "outbox" / "a.json"), "1");
}

TEST(DataFolder, AppendLineWritesOneRecordALine) {
    TempFolder tmp;
    DataFolder data(tmp / "data");
    ASSERT_TRUE(data.AppendLine("analytics-outbox.jsonl", R"({"event":"level_start"})"));
    ASSERT_TRUE(data.AppendLine("analytics-outbox.jsonl", R"({"event":"level_fail"})"));
    EXPECT_EQ(data.ReadAll("analytics-outbox.jsonl"), "{\"event\":\"level_start\"}\n{\"event\":\"level_fail\"}\n");

    LogCapture cap;
    // A break inside the text would turn one record into two, so the line is refused before
    // anything reaches the file.
    EXPECT_FALSE(data.AppendLine("analytics-outbox.jsonl", "{}\n{}"));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "line break"));
    // 47 is the size of the two good records: 23 + 1 bytes for level_start and 22 + 1 for
    // level_fail, the 1 being the newline.
    EXPECT_EQ(data.ReadAll("analytics-outbox.jsonl")->size(), 47u) << "a refused line adds nothing";
}

TEST(WriteFileAtomic, FailedRenameKeepsTheOldTargetAndRemovesTheTemporary) {
    TempFolder tmp;
    // A folder in the target's place makes the final rename fail after the bytes were written.
    const fs::path target = tmp / "settings.json";
    fs::create_directories(target / "inside");
    Spit(target / "inside" / "old", "old bytes");

    LogCapture cap;
    EXPECT_FALSE(WriteFileAtomic(target, "new bytes"));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "settings.json"));
    // The temporary must go on the failure path too, not just after a successful rename.
    EXPECT_FALSE(fs::exists(TempPathFor(target)));
    EXPECT_EQ(Slurp(target / "inside" / "old"), "old bytes");
}

TEST(WriteFileAtomic, ReplacesAnExistingFileAndLeavesNoTemporary) {
    TempFolder tmp;
    const fs::path target = tmp / "settings.json";
    // 10000 old bytes against 5 new ones: writing in place without truncating would leave 9995 of
    // the old ones behind.
    Spit(target, std::string(10000, 'a'));
    ASSERT_TRUE(WriteFileAtomic(target, "short"));
    EXPECT_EQ(Slurp(target), "short") << "the old, longer content must not show through";
    // Counting the whole folder catches a leftover under any name, not just the one TempPathFor
    // gives.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.Path()), fs::directory_iterator()), 1);
}

TEST(ReadFile, TellsMissingFromUnreadable) {
    TempFolder tmp;
    // Starts non-empty to show that a read which finds nothing clears the output, so a caller
    // can't take old text for file content.
    std::string out = "stale";
    LogCapture cap;
    EXPECT_EQ(ReadFile(tmp / "none.json", out), ReadStatus::Missing);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(cap.Entries().empty()) << "a missing save is normal and not logged";

    // A folder exists but can't be read as a file, so it is Failed with a warning, where a missing
    // file is Missing and silent.
    EXPECT_EQ(ReadFile(tmp.Path(), out), ReadStatus::Failed);
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "not a regular file"));
}

// A FIFO with no writer would block a plain open forever; a device could stream without end.
TEST(ReadFile, RefusesFifosAndDevicesWithoutBlocking) {
    TempFolder tmp;
    const fs::path fifo = tmp / "settings.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // /dev/null matters as much as the other two: a plain read of it ends at once with no bytes
    // and would pass for an empty file.
    for (const fs::path& file : {fifo, fs::path("/dev/zero"), fs::path("/dev/null")}) {
        SCOPED_TRACE(file.string());
        LogCapture cap;
        std::string out;
        EXPECT_EQ(ReadFile(file, out), ReadStatus::Failed);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(cap.Count(LogLevel::Warning, file.string()), 1);
        EXPECT_TRUE(cap.Contains(LogLevel::Warning, "not a regular file"));
    }
}

TEST(WriteFileAtomic, KeepsThePermissionBitsOfTheFileItReplaces) {
    TempFolder tmp;
    const fs::path target = tmp / "settings.json";
    // The modes are 0600 and 0664. The second shows that the bits are set explicitly: under the
    // common umask 022, a newly created file asking for 0664 would get 0644.
    for (fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                           fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read | fs::perms::group_write}) {
        Spit(target, "old");
        fs::permissions(target, mode);
        ASSERT_TRUE(WriteFileAtomic(target, "new"));
        EXPECT_EQ(Slurp(target), "new");
        EXPECT_EQ(fs::status(target).permissions(), mode);
    }
}

TEST(KeepAsideCorrupt, MovesTheBytesAsideNeverReplacingTheFirstCopy) {
    TempFolder tmp;
    const fs::path file = tmp / "UpgradeData.json";
    // Takes the first name in advance, so the move has to go on to the next free one, which is
    // numbered 2.
    Spit(tmp / "UpgradeData.json.corrupt", "first");
    Spit(file, "{\"keys\":[");

    LogCapture cap;
    EXPECT_TRUE(KeepAsideCorrupt(file, "truncated"));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(Slurp(tmp / "UpgradeData.json.corrupt"), "first");
    EXPECT_EQ(Slurp(tmp / "UpgradeData.json.corrupt.2"), "{\"keys\":[");
    EXPECT_EQ(cap.Count(LogLevel::Warning), 1);
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, file.string()));
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "truncated"));
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "UpgradeData.json.corrupt.2"));

    EXPECT_FALSE(KeepAsideCorrupt(file)) << "nothing left to move";
    EXPECT_EQ(Slurp(tmp / "UpgradeData.json.corrupt.2"), "{\"keys\":[");

    // Once every name is taken only the last copy is replaced.
    for (int n = 3; n <= kMaxCorruptCopies; ++n) {
        // .corrupt and .corrupt.2 are in use, so filling starts at 3 and each round takes one more
        // name, up to kMaxCorruptCopies.
        Spit(file, "bad " + std::to_string(n));
        ASSERT_TRUE(KeepAsideCorrupt(file));
    }
    Spit(file, "latest");
    ASSERT_TRUE(KeepAsideCorrupt(file));
    EXPECT_EQ(Slurp(tmp / "UpgradeData.json.corrupt"), "first");
    EXPECT_EQ(Slurp(tmp / ("UpgradeData.json.corrupt." + std::to_string(kMaxCorruptCopies))), "latest");
}

TEST(DataFolderLock, OneHolderAtATimeAndTheLockGoesWithIt) {
    TempFolder tmp;
    const fs::path root = tmp / "deep" / "barnhold";
    std::string error;
    DataFolderLock first = DataFolderLock::Acquire(root, error);
    ASSERT_TRUE(first.Held()) << error;
    // Acquire made the missing folders as well as the lock file in them.
    EXPECT_TRUE(fs::is_regular_file(root / DataFolderLock::kFileName));

    // flock locks belong to the open file, so a second open in this process stands in for a
    // second game.
    DataFolderLock second = DataFolderLock::Acquire(root, error);
    EXPECT_FALSE(second.Held());
    EXPECT_NE(error.find("another barnhold is already using the data folder"), std::string::npos) << error;
    EXPECT_NE(error.find(root.string()), std::string::npos);

    // Assigning an empty lock drops the one held before, which frees the folder while the variable
    // lives on.
    first = DataFolderLock();
    error.clear();
    // The lock is a temporary, held just until the end of this statement.
    EXPECT_TRUE(DataFolderLock::Acquire(root, error).Held()) << error;
}

TEST(DataFolderLock, AFolderThatCannotBeUsedIsRefused) {
    TempFolder tmp;
    Spit(tmp / "file", "not a folder");
    struct Case {
        const char* name;
        fs::path root;
        const char* says;
    };
    // Both fail while the folder is being made, one at the root itself and one at its parent; the
    // message must name the root that was asked for.
    const Case cases[] = {
        {"a file holds the folder's name", tmp / "file", "cannot be made"},
        {"a file holds a parent's name", tmp / "file" / "barnhold", "cannot be made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(DataFolderLock::Acquire(c.root, error).Held());
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_NE(error.find(c.root.string()), std::string::npos) << error;
    }
    EXPECT_EQ(Slurp(tmp / "file"), "not a folder");
}

// Sets or clears an environment variable for one scope and puts the old value back.
class EnvVar {
public:
    // A null value unsets the variable, which is not the same as setting it to an empty string.
    EnvVar(const char* name, const char* value) : name_(name) {
        // Copied into a string because the pointer from getenv may no longer be valid after setenv
        // or unsetenv.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~EnvVar() {
        // An empty old_ means the variable was not set before, so it is removed again, not left as
        // an empty string.
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Holds the pointer alone, so the name must outlive the object; the callers pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DataFolder, ResolvePrefersFlagThenXdgThenHome) {
    struct Case {
        const char* flag;
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/srv/save", "/xdg", "/home/p", "/srv/save"},
        {"rel/dir", "/xdg", "/home/p", "rel/dir"},
        {"", "/xdg", "/home/p", "/xdg/barnhold"},
        {"", "relative/xdg", "/home/p", "/home/p/.local/share/barnhold"},
        {"", "", "/home/p", "/home/p/.local/share/barnhold"},
        {"", nullptr, "/home/p", "/home/p/.local/share/barnhold"},
        {"", nullptr, nullptr, "./barnhold-data"},
    };
    // A flag is used exactly as given, even when relative, with no barnhold added. XDG_DATA_HOME
    // counts only when absolute, so an empty or relative value falls through to HOME, and with
    // neither the result is a folder under the working directory.
    for (const Case& c : cases) {
        // Null pointers are replaced by text first, since adding a null char pointer to a string
        // is undefined.
        SCOPED_TRACE(std::string(c.flag) + " | " + (c.xdg ? c.xdg : "(unset)") + " | " + (c.home ? c.home : "(unset)"));
        EnvVar xdg("XDG_DATA_HOME", c.xdg);
        EnvVar home("HOME", c.home);
        EXPECT_EQ(DataFolder::Resolve(c.flag), fs::path(c.expected));
    }
}

}  // namespace
}  // namespace bh
