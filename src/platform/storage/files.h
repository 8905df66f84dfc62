// The persistent data folder and the file operations the game's saved data goes through.
// Assumes: Linux (POSIX open/write/fsync/rename, flock); one process writes the folder at a
// time, which the game makes sure of with a DataFolderLock.
// Guarantees:
//  - WriteFileAtomic either replaces the target with the complete new bytes or leaves the old
//    target as it was. The bytes go to TARGET.tmp in the same folder (a fixed name, so a
//    leftover from an interrupted write is easy to find and clear), are flushed and fsynced,
//    then renamed over the target, and the folder is fsynced so the rename survives a crash.
//    Missing parent folders are created. An existing target's permission bits are given to
//    the new file, so a player's chmod survives every save.
//  - ReadFile refuses (with a warning) anything but a regular file, without ever blocking on
//    it: a FIFO or a device in place of a save reads as Failed.
//  - DataFolder only touches names inside its folder: empty names, absolute paths, names with
//    a ".." component or a NUL byte are refused with an error line, never followed. A name
//    may hold subfolders ("outbox/events.jsonl"); they are created on write.
//  - Nothing here throws; failures are an error line and a false/nullopt result.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace bh {

// Files larger than this are refused by ReadFile: saved data is small and reading a runaway
// file whole would exhaust memory.
inline constexpr std::size_t kMaxReadBytes = 64u * 1024u * 1024u;

enum class ReadStatus { Ok, Missing, Failed };

// Reads a whole file. Missing is not logged (absent saves are normal); Failed is.
ReadStatus ReadFile(const std::filesystem::path& file, std::string& out);

bool WriteFileAtomic(const std::filesystem::path& target, std::string_view bytes);

// Told of every atomic write: Begin before its temporary file is made, then Done once the
// rename is in place (and the folder synced) or Failed; `bytes` are the new contents. For
// tools that watch the saves (the runner's --report-saves); main thread only, none by default.
enum class AtomicWriteStage { Begin, Done, Failed };
using AtomicWriteObserver =
    std::function<void(AtomicWriteStage stage, const std::filesystem::path& target, std::string_view bytes)>;
void SetAtomicWriteObserver(AtomicWriteObserver observer);
// The bytes and permission bits of `from` written to `to` as WriteFileAtomic does.
bool CopyFileAtomic(const std::filesystem::path& from, const std::filesystem::path& to);

// The temporary name WriteFileAtomic uses for `target`.
std::filesystem::path TempPathFor(const std::filesystem::path& target);
// Removes the temporary file a save of `target` left when it never reached its rename (the
// game killed mid-save), with an info line; `target` itself is then still the old, whole
// file. Loaders of save files call it before reading, so no stale copy lingers.
void RemoveUnfinishedSave(const std::filesystem::path& target);

// Appends `line` and a newline in one write. The line reaches the OS at once (it survives the
// game crashing) but is not fsynced. A line holding '\n' is refused: outboxes are one record a line.
bool AppendLineToFile(const std::filesystem::path& file, std::string_view line);

// Copies kept aside per save file. The first is FILE.corrupt and is never replaced: it most
// likely holds the progress that was lost, a later bad file only what was played since.
// Later ones go to FILE.corrupt.2 and up; once all are taken the last one is replaced.
inline constexpr int kMaxCorruptCopies = 9;

// Where the next copy of an unreadable `file` goes (see kMaxCorruptCopies).
std::filesystem::path FreeCorruptPath(const std::filesystem::path& file);

// Moves an unreadable save aside (FreeCorruptPath) with one warning naming the file and
// `reason`, so the player's only copy is never overwritten. False when it could not be
// moved; the caller must then not write over FILE.
bool KeepAsideCorrupt(const std::filesystem::path& file, std::string_view reason = {});

// A save file found unreadable: moved aside at once (KeepAsideCorrupt) or, should that
// fail, remembered, so that no later save writes over the player's only copy.
class UnreadableSaveGuard {
public:
    // Moves `file` aside; when it cannot, remembers it and `reason` for MayWrite.
    void KeepAside(const std::filesystem::path& file, std::string reason);
    // True when a save may write `file`: nothing unreadable is in the way, or it moved aside
    // now. Otherwise false, after the error "<what> not saved: ..." naming the file.
    bool MayWrite(const std::filesystem::path& file, std::string_view what);

private:
    bool inPlace_ = false;
    std::string reason_;
};

class DataFolder {
public:
    // The flag when non-empty, else $XDG_DATA_HOME/barnhold when that is an absolute path,
    // else $HOME/.local/share/barnhold, else "barnhold-data" in the working folder.
    static std::filesystem::path Resolve(const std::string& dataDirFlag);

    // The folder the game's saved files go to, set by the runner (--data-dir) and by test
    // fixtures; without one it is a folder-less DataFolder: nothing exists, reads find
    // nothing, writes and appends warn and fail, deletes find nothing to delete. The caller
    // keeps ownership and must reset it (SetCurrent(nullptr)) before the folder object dies.
    static const DataFolder& Current();
    static void SetCurrent(const DataFolder* folder);

    // No folder at all (see Current).
    DataFolder() = default;
    // The folder is created (with its parents) on the first write, not here.
    explicit DataFolder(std::filesystem::path root);

    bool HasRoot() const { return !root_.empty(); }

    const std::filesystem::path& Root() const { return root_; }

    // Empty for a refused name, and for every name without a folder.
    std::filesystem::path PathOf(std::string_view name) const;

    // True for a regular file (a folder of that name does not count).
    bool Exists(std::string_view name) const;
    // nullopt when missing (silently) or unreadable (logged).
    std::optional<std::string> ReadAll(std::string_view name) const;
    bool WriteAllAtomic(std::string_view name, std::string_view bytes) const;
    bool AppendLine(std::string_view name, std::string_view line) const;
    // True when the file is gone afterwards, including when it never existed.
    bool Delete(std::string_view name) const;

    // True for a name that stays inside the folder; logs the refusal otherwise.
    static bool IsSafeName(std::string_view name);

private:
    std::filesystem::path root_;
};

// Makes a folder the current one for the object's life, then puts back the one before.
class UseDataFolder {
public:
    explicit UseDataFolder(const DataFolder& folder) : previous_(&DataFolder::Current()) {
        DataFolder::SetCurrent(&folder);
    }
    ~UseDataFolder() { DataFolder::SetCurrent(previous_->HasRoot() ? previous_ : nullptr); }
    UseDataFolder(const UseDataFolder&) = delete;
    UseDataFolder& operator=(const UseDataFolder&) = delete;

private:
    const DataFolder* previous_;
};

// The one process that may write a data folder: an advisory lock (flock) on "barnhold.lock"
// inside it, held for the object's life and dropped by the kernel should the process die,
// so a stale lock never locks the player out. Acquire also proves the folder can be written.
class DataFolderLock {
public:
    static constexpr const char* kFileName = "barnhold.lock";

    DataFolderLock() = default;
    ~DataFolderLock();
    DataFolderLock(DataFolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    DataFolderLock& operator=(DataFolderLock&& other) noexcept;
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Creates the folder when missing, then takes the lock without waiting. On failure the
    // lock is not held and `error` says why in one line (another process, a folder that
    // cannot be made or written).
    static DataFolderLock Acquire(const std::filesystem::path& root, std::string& error);
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace bh
