#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "TempDir.h"

extern char** environ;

namespace telvari::test {

// The text in another encoding as iconv writes it, from UTF-8; nothing when
// iconv cannot be run. A byte-order mark before the text is written as the
// encoding spells one.
inline std::optional<std::string> Iconv(const std::string& text, const std::string& encoding, const TempDir& dir) {
    const std::string in = dir.File("iconv.in");
    const std::string out = dir.File("iconv.out");
    WriteBytes(in, text);
    const std::string to = "-t" + encoding;
    char* argv[] = {const_cast<char*>("iconv"), const_cast<char*>("-fUTF-8"), const_cast<char*>(to.c_str()),
                    const_cast<char*>(in.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "iconv", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return ReadBytes(out);
}

}  // namespace telvari::test
