#include "core/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace telvari {

namespace fs = std::filesystem;

namespace {

// A relative value is invalid under the XDG base directory rules and is ignored.
fs::path BaseFolder(const char* variable, const char* belowHome) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return fs::path(value);
    return HomeFolder() / belowHome;
}

}  // namespace

fs::path HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return fs::path(home);
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer;
    // An entry with long fields needs a larger buffer than the first.
    for (std::size_t size = 1024; size <= 1024 * 1024; size *= 2) {
        buffer.resize(size);
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != ERANGE) break;
    }
    if (found && found->pw_dir && found->pw_dir[0] != '\0') return fs::path(found->pw_dir);
    // Qt's own folders fall back to the root then; the settings must not land in
    // whatever folder the program was started from.
    return fs::path("/");
}

fs::path ConfigHome() { return BaseFolder("XDG_CONFIG_HOME", ".config"); }

fs::path DataHome() { return BaseFolder("XDG_DATA_HOME", ".local/share"); }

}  // namespace telvari
