#include "core/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "core/Exceptions.h"

namespace telvari {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void CannotCreate(const std::string& path, const std::string& reason) {
    throw EISPException("Cannot create file \"" + path + "\". " + reason, "", "");
}

// Opens a new, not yet existing file beside the target; "x" refuses to reuse a
// name that another writer holds at the same moment.
std::FILE* OpenTemporary(const fs::path& target, fs::path& temporary, int& error) {
    std::random_device seed;
    std::mt19937 random(seed());
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string suffix = ".tmp" + std::to_string(random() % 1000000u);
        temporary = folder / ("." + target.filename().string() + suffix);
        errno = 0;
        if (std::FILE* file = std::fopen(temporary.c_str(), "wbx")) return file;
        error = errno;
        if (error != EEXIST) return nullptr;
    }
    return nullptr;
}

}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view contents) {
    const fs::path target(path);
    fs::path temporary;
    int error = 0;
    std::FILE* file = OpenTemporary(target, temporary, error);
    if (!file) CannotCreate(path, std::strerror(error));

    errno = 0;
    const bool written = std::fwrite(contents.data(), 1, contents.size(), file) == contents.size() &&
                         std::fflush(file) == 0;
    error = errno;
    const bool closed = std::fclose(file) == 0;
    if (error == 0) error = errno;
    // Removing the temporary is tidying up; the failure reported is the write's.
    std::error_code ignored;
    if (!written || !closed) {
        fs::remove(temporary, ignored);
        CannotCreate(path, std::strerror(error != 0 ? error : EIO));
    }

    std::error_code ec;
    const fs::file_status old = fs::status(target, ec);
    if (!ec && fs::exists(old)) {
        // A file whose mode cannot be copied still gets the right contents; the
        // default mode of a new file is the lesser harm than refusing the save.
        fs::permissions(temporary, old.permissions(), ignored);
    }
    fs::rename(temporary, target, ec);
    if (ec) {
        fs::remove(temporary, ignored);
        CannotCreate(path, ec.message());
    }
}

}  // namespace telvari
