#include "core/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

#include "core/Exceptions.h"

namespace telvari {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void CannotCreate(const std::string& path, const std::string& reason) {
    throw EISPException("Cannot create file \"" + path + "\". " + reason, "", "");
}

[[noreturn]] void CannotCreate(const std::string& path, int error) { CannotCreate(path, std::strerror(error)); }

class TDescriptor {
public:
    explicit TDescriptor(int fd = -1) : fd_(fd) {}
    ~TDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    TDescriptor(TDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    TDescriptor& operator=(TDescriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// The file that a chain of symbolic links ends in; a link that names a missing
// file gives that file, so the save creates it where the link points. `exists`
// and `info` tell whether that file is there and what it is, from the look at
// it that found it to be no link.
fs::path FinalTarget(const std::string& path, bool& exists, struct stat& info) {
    fs::path current(path);
    // The kernel's own limit for a chain of links.
    for (int hop = 0; hop < 40; ++hop) {
        exists = ::lstat(current.c_str(), &info) == 0;
        if (!exists || !S_ISLNK(info.st_mode)) return current;
        std::error_code ec;
        const fs::path next = fs::read_symlink(current, ec);
        if (ec) CannotCreate(path, ec.message());
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    CannotCreate(path, std::strerror(ELOOP));
}

mode_t CreationMask() {
    // Reading the mask means setting it; files are only created from one thread.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

constexpr std::size_t UniqueLength = 6;

bool IsTemporaryName(std::string_view name) {
    return name.size() == TemporaryFilePrefix.size() + UniqueLength && name.starts_with(TemporaryFilePrefix) &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(TemporaryFilePrefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// A named temporary stays locked while its writer lives; one that can be locked
// was left by a save that did not finish. The folder is listed through the
// descriptor the save already holds, in one pass over its entries.
void RemoveStaleTemporaries(int folder) {
    alignas(dirent64) char entries[16 * 1024];
    for (;;) {
        const long got = ::getdents64(folder, entries, sizeof entries);
        // A folder that cannot be listed is not tidied: that must not stop the save.
        if (got <= 0) return;
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
            const char* const name = entry->d_name;
            if (!IsTemporaryName(name)) continue;
            // Not blocking: a pipe under such a name must not hang the save.
            TDescriptor file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
            struct stat info{};
            // A temporary that cannot be opened, locked or removed is left alone:
            // tidying up must not stop the save.
            if (!file.Valid() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
            if (::flock(file.Get(), LOCK_EX | LOCK_NB) == 0) ::unlinkat(folder, name, 0);
        }
    }
}

// A locked, not yet linked file in the folder, or an invalid descriptor where
// the file system has no such files.
TDescriptor CreateUnnamed(int folder, const std::string& path) {
    TDescriptor file(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!file.Valid()) {
        // Kernels and file systems without unnamed files answer with one of these.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return TDescriptor();
        CannotCreate(path, errno);
    }
    if (::flock(file.Get(), LOCK_EX) != 0) CannotCreate(path, errno);
    return file;
}

// A locked named file; name receives its name in the folder.
TDescriptor CreateNamed(const fs::path& folderPath, const std::string& path, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string unique(UniqueLength, 'X');
        std::string pattern = (folderPath / (std::string(TemporaryFilePrefix) + unique)).string();
        TDescriptor file(::mkostemp(pattern.data(), O_CLOEXEC));
        if (!file.Valid()) CannotCreate(path, errno);
        if (::flock(file.Get(), LOCK_EX) != 0) CannotCreate(path, errno);
        // Another save may have taken it for a stale one before the lock held.
        struct stat info{};
        if (::fstat(file.Get(), &info) != 0) CannotCreate(path, errno);
        if (info.st_nlink == 0) continue;
        name = fs::path(pattern).filename().string();
        return file;
    }
    CannotCreate(path, std::strerror(EEXIST));
}

// Gives the unnamed file a free temporary name in the folder.
std::string LinkUnnamed(int folder, int file, const std::string& path) {
    std::random_device seed;
    std::mt19937 random(seed());
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string self = "/proc/self/fd/" + std::to_string(file);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name(TemporaryFilePrefix);
        for (std::size_t i = 0; i < UniqueLength; ++i) name += letters[random() % (sizeof letters - 1)];
        if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return name;
        if (errno != EEXIST) CannotCreate(path, errno);
    }
    CannotCreate(path, std::strerror(EEXIST));
}

// Gives the new file the owner and group of the one it replaces, as far as this
// user may: anyone may keep a group they belong to, only a privileged user the
// owner. What may not be kept stays this user's, as it would for a new file, so
// none of it fails the save. Runs before the mode is set, because a change of
// owner clears the set-user-ID and set-group-ID bits.
void KeepOwner(int file, const struct stat& old) {
    if (::fchown(file, old.st_uid, old.st_gid) == 0) return;
    static_cast<void>(::fchown(file, static_cast<uid_t>(-1), old.st_gid));
}

int WriteAll(int file, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t written = ::write(file, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

}  // namespace

bool FillFileAtomically(const std::string& path, const std::function<bool(const TContentSink&)>& fill,
                        TTemporaryFile temporary) {
    bool exists = false;
    struct stat old{};
    const fs::path target = FinalTarget(path, exists, old);
    const fs::path folderPath = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string targetName = target.filename().string();

    // The rename would put a regular file in the place of a device, a FIFO or a
    // folder; loads refuse such files as well.
    if (exists && !S_ISREG(old.st_mode)) CannotCreate(path, "It is not a regular file");
    // Renaming over a file needs only the folder's permission; the file's own
    // says whether this user may replace it.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) CannotCreate(path, errno);
    const mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~CreationMask());

    TDescriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid()) CannotCreate(path, errno);
    RemoveStaleTemporaries(folder.Get());

    std::string name;
    TDescriptor file = temporary == TTemporaryFile::Unnamed ? CreateUnnamed(folder.Get(), path) : TDescriptor();
    const bool unnamed = file.Valid();
    if (!unnamed) file = CreateNamed(folderPath, path, name);
    // Removing the temporary is tidying up; the failure reported is the save's.
    const auto removeTemporary = [&] {
        if (!name.empty()) ::unlinkat(folder.Get(), name.c_str(), 0);
    };
    const auto fail = [&](int error) {
        removeTemporary();
        CannotCreate(path, error);
    };

    bool filled = false;
    try {
        filled = fill([&](std::string_view piece) {
            if (const int error = WriteAll(file.Get(), piece); error != 0) CannotCreate(path, error);
        });
    } catch (...) {
        removeTemporary();
        throw;
    }
    if (!filled) {
        removeTemporary();
        return false;
    }
    if (exists) KeepOwner(file.Get(), old);
    // The temporary was private while it filled; a mode that cannot be set (a
    // file system without modes) still leaves the right contents.
    static_cast<void>(::fchmod(file.Get(), mode));
    if (::fsync(file.Get()) != 0) fail(errno);
    if (unnamed) name = LinkUnnamed(folder.Get(), file.Get(), path);
    if (::renameat(folder.Get(), name.c_str(), folder.Get(), targetName.c_str()) != 0) fail(errno);
    // The rename is only durable once the folder is on disk; some file systems
    // cannot flush a folder and say so, which leaves nothing more to do.
    if (::fsync(folder.Get()) != 0 && errno != EINVAL && errno != EOPNOTSUPP) CannotCreate(path, errno);
    return true;
}

void WriteFileAtomically(const std::string& path, std::string_view contents, TTemporaryFile temporary) {
    FillFileAtomically(
        path,
        [&](const TContentSink& sink) {
            sink(contents);
            return true;
        },
        temporary);
}

}  // namespace telvari
