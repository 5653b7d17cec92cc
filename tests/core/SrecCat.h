#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"

extern char** environ;

// srec_cat (Debian's srecord), a reader of the object-file formats that we did
// not write: what it reads from a file, and where it refuses one, is held
// against our readers.
namespace telvari::test {

inline bool HaveSrecCat() {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && ::access((std::filesystem::path(folder) / "srec_cat").c_str(), X_OK) == 0) return true;
    }
    return false;
}

struct TSrecCatRun {
    int exitCode = -1;
    // What it wrote to its standard error, each run of white space one blank:
    // it breaks long messages over lines.
    std::string errors;
};

inline TSrecCatRun RunSrecCat(const std::vector<std::string>& arguments, const std::string& errorFile) {
    std::vector<char*> argv{const_cast<char*>("srec_cat")};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "srec_cat", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    TSrecCatRun run;
    if (spawned != 0) return run;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return run;
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream words(ReadBytes(errorFile));
    for (std::string word; words >> word;) run.errors += (run.errors.empty() ? "" : " ") + word;
    return run;
}

// The first `size` bytes of memory as srec_cat reads the file in its format
// (such as "-intel"), erased bytes 0xFF; nothing when it refuses the file.
inline std::optional<std::string> SrecCatImage(const std::string& file, const std::string& format, std::uint32_t size,
                                               const TempDir& dir) {
    const std::string out = dir.File("srec_cat.bin");
    const TSrecCatRun run = RunSrecCat(
        {file, format, "-fill", "0xFF", "0", std::to_string(size), "-o", out, "-binary"}, dir.File("srec_cat.err"));
    if (run.exitCode != 0) return std::nullopt;
    return ReadBytes(out);
}

}  // namespace telvari::test
