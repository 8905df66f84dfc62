/*
 * Reads, replaces, appends and sets aside saved files through POSIX calls, and turns plain names
 * into paths inside one data folder. A DataFolder call checks the name, joins it to the root and
 * hands the path to the free functions, which touch the disk and log failures. A whole-file save
 * fills a temporary neighbour, forces it to disk and renames it over the target, telling an
 * optional observer before and after. The observer and the current folder are process-wide state
 * without a mutex. A DataFolderLock, taken before the first write, keeps a second game out of the
 * folder.
 */
#include "platform/storage/files.h"

#include "platform/core/log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace bh {
namespace fs = std::filesystem;
namespace {

std::string ErrnoText(int err) { return std::generic_category().message(err); }

// Closes on scope exit unless released; keeps every early return from leaking a descriptor.
class Fd {
public:
    // Accepts a failed open's -1 too, so a caller wraps the call directly and tests Valid
    // afterwards.
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Hands the descriptor to the caller, who must close it; the destructor then finds -1 and
    // leaves it alone.
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Reports the close error, which on some file systems is where a failed write shows up.
    int Close() {
        int rc = ::close(fd_);
        // Cleared even when close failed: Linux has freed the number by then, and a second close
        // could hit a descriptor opened since.
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

// Loops because write may take only part of the bytes: if 60 of 100 go out, the next round starts
// at byte 60 with 40 left. A signal that interrupts before anything is written just repeats the
// call. On failure errno is still that of the write, which callers put in their log line.
bool WriteFully(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool EnsureParent(const fs::path& file) {
    fs::path parent = file.parent_path();
    // A bare name such as "save.json" has no parent part and lands in the working folder, so there
    // is nothing to create.
    if (parent.empty()) return true;
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) {
        Log::Error("Cannot create folder '{}': {}", parent.string(), ec.message());
        return false;
    }
    return true;
}

// Makes a finished rename durable. Some file systems cannot fsync a folder; the new file is
// in place by then, so that is only worth a warning.
void SyncFolder(const fs::path& file) {
    fs::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.Valid() || ::fsync(dir.Get()) != 0) {
        Log::Warning("Cannot sync folder '{}': {}", folder.string(), ErrnoText(errno));
    }
}

}  // namespace

// Appends to the name itself, so "a/save.json" gives "a/save.json.tmp". Staying in the target's
// folder matters, since rename cannot move a file across file systems.
fs::path TempPathFor(const fs::path& target) {
    fs::path tmp = target;
    tmp += ".tmp";
    return tmp;
}

void RemoveUnfinishedSave(const fs::path& target) {
    const fs::path tmp = TempPathFor(target);
    std::error_code ec;
    // symlink_status looks at the name itself, so a link is left alone instead of being judged by
    // what it points to. A missing file is simply not regular and passes silently.
    if (fs::is_regular_file(fs::symlink_status(tmp, ec))) {
        fs::remove(tmp, ec);
        Log::Info("Removed the unfinished save '{}'", tmp.string());
    }
}

ReadStatus ReadFile(const fs::path& file, std::string& out) {
    out.clear();
    // Non-blocking, so a FIFO or a device put where a save belongs cannot hang the start;
    // it is refused below before a single byte is read.
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.Valid()) {
        if (errno == ENOENT) return ReadStatus::Missing;
        Log::Error("Cannot read '{}': {}", file.string(), ErrnoText(errno));
        return ReadStatus::Failed;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        Log::Error("Cannot read '{}': {}", file.string(), ErrnoText(errno));
        return ReadStatus::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        Log::Warning("Refused to read '{}': not a regular file", file.string());
        return ReadStatus::Failed;
    }
    // The limit itself is allowed: 67108864 bytes pass, 67108865 are refused before any memory is
    // reserved.
    if (static_cast<std::size_t>(st.st_size) > kMaxReadBytes) {
        Log::Error("Cannot read '{}': {} bytes is more than the limit of {}", file.string(),
                   static_cast<long long>(st.st_size), kMaxReadBytes);
        return ReadStatus::Failed;
    }
    // Only a hint from the size seen at open; the loop below reads until end of file, whatever
    // that size was.
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            Log::Error("Cannot read '{}': {}", file.string(), ErrnoText(errno));
            // Dropping the partial bytes keeps the rule that `out` holds content only when the
            // result is Ok.
            out.clear();
            return ReadStatus::Failed;
        }
        // The file may grow while we read it.
        if (out.size() + static_cast<std::size_t>(n) > kMaxReadBytes) {
            Log::Error("Cannot read '{}': more than the limit of {} bytes", file.string(), kMaxReadBytes);
            out.clear();
            return ReadStatus::Failed;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return ReadStatus::Ok;
}

namespace {

// `modeOf`: the file whose permission bits the new file takes when it exists.
bool WriteAtomicWithModeOf(const fs::path& target, std::string_view bytes, const fs::path& modeOf) {
    if (target.filename().empty()) {
        Log::Error("Cannot save to '{}': not a file name", target.string());
        return false;
    }
    if (!EnsureParent(target)) return false;

    const fs::path tmp = TempPathFor(target);
    // Shared exit for each step after the temporary file exists. It takes the error number as an
    // argument because logging and unlink may change errno. The target has not been touched at
    // this point, so the old save remains.
    auto fail = [&](const char* step, int err) {
        Log::Error("Cannot save '{}': {} failed: {}", target.string(), step, ErrnoText(err));
        ::unlink(tmp.c_str());
        return false;
    };

    // O_TRUNC reuses a leftover from an interrupted save, while O_NOFOLLOW refuses a link under
    // that name, which would send the bytes elsewhere.
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.Valid()) {
        // Not ours to remove: whatever holds the name (a folder, a link) was not made by us.
        Log::Error("Cannot save '{}': creating '{}' failed: {}", target.string(), tmp.string(), ErrnoText(errno));
        return false;
    }
    // The player may have narrowed who can read the file (or widened it); the rewrite keeps that.
    if (struct stat old {}; ::stat(modeOf.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        // Done before the first byte is written, so a private save's contents never sit in a more
        // widely readable file. The mask drops the file type: a mode of 0100600 becomes 0600.
        // Unlike the mode given to open, this one is not reduced by the umask.
        if (::fchmod(fd.Get(), old.st_mode & 07777) != 0) return fail("chmod", errno);
    }
    if (!WriteFully(fd.Get(), bytes)) return fail("write", errno);
    // Must come before the rename; otherwise a crash could leave the target's name on a file whose
    // data never reached the disk.
    if (::fsync(fd.Get()) != 0) return fail("fsync", errno);
    if (fd.Close() != 0) return fail("close", errno);
    if (::rename(tmp.c_str(), target.c_str()) != 0) return fail("rename", errno);
    SyncFolder(target);
    return true;
}

AtomicWriteObserver& Observer() {
    static AtomicWriteObserver observer;
    return observer;
}

// Begin is followed by exactly one Done or Failed, even when the write is refused before a
// temporary file is made.
bool ObservedWrite(const fs::path& target, std::string_view bytes, const fs::path& modeOf) {
    const AtomicWriteObserver& observer = Observer();
    if (observer) observer(AtomicWriteStage::Begin, target, bytes);
    const bool ok = WriteAtomicWithModeOf(target, bytes, modeOf);
    if (observer) observer(ok ? AtomicWriteStage::Done : AtomicWriteStage::Failed, target, bytes);
    return ok;
}

}  // namespace

void SetAtomicWriteObserver(AtomicWriteObserver observer) { Observer() = std::move(observer); }

bool WriteFileAtomic(const fs::path& target, std::string_view bytes) { return ObservedWrite(target, bytes, target); }

bool CopyFileAtomic(const fs::path& from, const fs::path& to) {
    std::string bytes;
    // A source that is missing or unreadable ends here, before the observer hears anything and
    // before `to` is touched. Passing `from` as the mode source makes the copy take its
    // permissions, not those of an existing `to`.
    return ReadFile(from, bytes) == ReadStatus::Ok && ObservedWrite(to, bytes, from);
}

bool AppendLineToFile(const fs::path& file, std::string_view line) {
    if (line.find('\n') != std::string_view::npos) {
        Log::Error("Cannot append to '{}': the line holds a line break", file.string());
        return false;
    }
    if (!EnsureParent(file)) return false;
    // O_APPEND puts the write at the current end of the file, and 0644 (less the umask) applies
    // only when the file is created here.
    Fd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.Valid()) {
        Log::Error("Cannot append to '{}': {}", file.string(), ErrnoText(errno));
        return false;
    }
    // One write keeps a line whole even if the game dies between calls.
    std::string record;
    record.reserve(line.size() + 1);
    record.append(line);
    record.push_back('\n');
    if (!WriteFully(fd.Get(), record) || fd.Close() != 0) {
        Log::Error("Cannot append to '{}': {}", file.string(), ErrnoText(errno));
        return false;
    }
    return true;
}

fs::path FreeCorruptPath(const fs::path& file) {
    fs::path aside = file;
    aside += ".corrupt";
    // Each round tests the name made by the round before. The first tests FILE.corrupt, and the
    // last, with n at 9, tests FILE.corrupt.8 and then sets FILE.corrupt.9, which is returned
    // untested and may already exist. lstat counts a dangling link as taken.
    for (int n = 2; n <= kMaxCorruptCopies; ++n) {
        struct stat st {};
        if (::lstat(aside.c_str(), &st) != 0 && errno == ENOENT) return aside;
        aside = file;
        aside += ".corrupt." + std::to_string(n);
    }
    return aside;
}

bool KeepAsideCorrupt(const fs::path& file, std::string_view reason) {
    const fs::path aside = FreeCorruptPath(file);
    // Rename replaces an existing destination, which is how the last numbered copy gets reused
    // when all are taken.
    if (::rename(file.c_str(), aside.c_str()) != 0) {
        Log::Error("Save file '{}' cannot be read ({}) and cannot be kept aside as '{}': {}", file.string(),
                   reason.empty() ? std::string_view("unknown problem") : reason, aside.string(),
                   ErrnoText(errno));
        return false;
    }
    Log::Warning("Save file '{}' cannot be read ({}); kept aside as '{}'", file.string(),
                 reason.empty() ? std::string_view("unknown problem") : reason, aside.string());
    return true;
}

// Only a flag and the reason are stored, not the path, so use one guard per save file and pass the
// same file to MayWrite.
void UnreadableSaveGuard::KeepAside(const fs::path& file, std::string reason) {
    inPlace_ = !KeepAsideCorrupt(file, reason);
    reason_ = inPlace_ ? std::move(reason) : std::string();
}

bool UnreadableSaveGuard::MayWrite(const fs::path& file, std::string_view what) {
    if (!inPlace_) return true;
    struct stat st {};
    // Retries the move at each save until it works, as the cause may have gone. If the file itself
    // has vanished, there is nothing left to protect and the save may go ahead.
    if (::lstat(file.c_str(), &st) == 0 && !KeepAsideCorrupt(file, reason_)) {
        Log::Error("{} not saved: '{}' would overwrite the only copy of an unreadable file", what, file.string());
        return false;
    }
    inPlace_ = false;
    return true;
}

fs::path DataFolder::Resolve(const std::string& dataDirFlag) {
    if (!dataDirFlag.empty()) return fs::path(dataDirFlag);
    // A relative XDG_DATA_HOME is skipped and HOME is tried next, so the saves do not depend on
    // the folder the game was started from.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
        return fs::path(xdg) / "barnhold";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return fs::path(home) / ".local" / "share" / "barnhold";
    }
    Log::Warning("Neither XDG_DATA_HOME nor HOME is set; saved data goes to ./barnhold-data");
    return fs::path("./barnhold-data");
}

namespace {
// Not owned; null means no folder is set, and Current then returns an empty static one.
const DataFolder* g_currentFolder = nullptr;

bool WarnNoFolder(std::string_view what, std::string_view name) {
    Log::Warning("No data folder is set: '{}' is not {}", name, what);
    return false;
}
}  // namespace

const DataFolder& DataFolder::Current() {
    static const DataFolder none;
    return g_currentFolder ? *g_currentFolder : none;
}

void DataFolder::SetCurrent(const DataFolder* folder) { g_currentFolder = folder; }

DataFolder::DataFolder(fs::path root) : root_(std::move(root)) {}

bool DataFolder::IsSafeName(std::string_view name) {
    auto refuse = [&](const char* why) {
        Log::Error("Refused data file name '{}': {}", name, why);
        return false;
    };
    if (name.empty()) return refuse("empty");
    if (name.find('\0') != std::string_view::npos) return refuse("holds a NUL byte");
    const fs::path p(name);
    if (p.has_root_path()) return refuse("absolute path");
    // Compares whole components, so "a/../b" is refused while "..a" is an ordinary name.
    for (const fs::path& part : p) {
        if (part == "..") return refuse("leaves the data folder");
    }
    const fs::path file = p.filename();
    // Catches names that end in a separator or a dot, such as "outbox/" and "outbox/.", which name
    // a folder.
    if (file.empty() || file == ".") return refuse("not a file name");
    return true;
}

fs::path DataFolder::PathOf(std::string_view name) const {
    if (!IsSafeName(name) || !HasRoot()) return {};
    // Joining an absolute path would discard the root altogether, which is why the name check has
    // to come first.
    return root_ / fs::path(name);
}

bool DataFolder::Exists(std::string_view name) const {
    fs::path p = PathOf(name);
    if (p.empty()) return false;
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

std::optional<std::string> DataFolder::ReadAll(std::string_view name) const {
    fs::path p = PathOf(name);
    if (p.empty()) return std::nullopt;
    std::string bytes;
    if (ReadFile(p, bytes) != ReadStatus::Ok) return std::nullopt;
    return bytes;
}

bool DataFolder::WriteAllAtomic(std::string_view name, std::string_view bytes) const {
    // Tested before PathOf, which returns an empty path without a word when there is no root; the
    // caller would get false and no reason in the log.
    if (!HasRoot()) return WarnNoFolder("saved", name);
    fs::path p = PathOf(name);
    return !p.empty() && WriteFileAtomic(p, bytes);
}

bool DataFolder::AppendLine(std::string_view name, std::string_view line) const {
    if (!HasRoot()) return WarnNoFolder("written", name);
    fs::path p = PathOf(name);
    return !p.empty() && AppendLineToFile(p, line);
}

bool DataFolder::Delete(std::string_view name) const {
    // Without a folder no file can exist, so a valid name already counts as deleted; a refused one
    // still gives false.
    if (!HasRoot()) return IsSafeName(name);
    fs::path p = PathOf(name);
    if (p.empty()) return false;
    if (::unlink(p.c_str()) == 0 || errno == ENOENT) return true;
    Log::Error("Cannot delete '{}': {}", p.string(), ErrnoText(errno));
    return false;
}

DataFolderLock::~DataFolderLock() {
    // Closing the descriptor drops the flock. The lock file stays on disk, and its presence alone
    // does not mean the folder is in use.
    if (fd_ >= 0) ::close(fd_);
}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
    // Without this test, assigning a lock to itself would close the descriptor and lose the
    // folder.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

DataFolderLock DataFolderLock::Acquire(const fs::path& root, std::string& error) {
    DataFolderLock lock;
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec || !fs::is_directory(root, ec)) {
        error = "the data folder '" + root.string() + "' cannot be made: " +
                (ec ? ec.message() : std::string("something else holds that name"));
        return lock;
    }
    // Root writes past the permission bits; only a read-only file system stops it.
    if (::access(root.c_str(), W_OK) != 0) {
        error = "the data folder '" + root.string() + "' cannot be written: " + ErrnoText(errno);
        return lock;
    }
    const fs::path file = root / kFileName;
    // The file is opened without truncation and never written; only the lock on it counts.
    // O_CLOEXEC matters because a program started by the game would otherwise inherit the
    // descriptor and keep the folder locked after the game ends.
    Fd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644));
    if (!fd.Valid()) {
        error = "the data folder's lock '" + file.string() + "' cannot be opened: " + ErrnoText(errno);
        return lock;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "the data folder's lock '" + file.string() + "' is not a regular file";
        return lock;
    }
    while (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        error = errno == EWOULDBLOCK
                    ? "another barnhold is already using the data folder '" + root.string() + "'"
                    : "the data folder's lock '" + file.string() + "' cannot be taken: " + ErrnoText(errno);
        return lock;
    }
    // Until this line the local Fd owns the descriptor, so each earlier return closes it and gives
    // back a lock that is not held. Without Release, leaving the function would drop the lock just
    // taken.
    lock.fd_ = fd.Release();
    return lock;
}

}  // namespace bh
