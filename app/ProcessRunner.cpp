#include "app/ProcessRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace telvari {

namespace {

constexpr std::chrono::milliseconds PollInterval{10};

// The child's status once it has ended; none while it runs.
bool Reaped(pid_t pid, int& status) {
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return true;
        if (done == 0) return false;
        // Interrupted by a signal: ask again. Any other error means the child is
        // gone already (no status to be had), which counts as ended.
        if (errno != EINTR) {
            status = -1;
            return true;
        }
    }
}

class TSpawnActions {
public:
    TSpawnActions() {
        posix_spawn_file_actions_init(&actions_);
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    }
    ~TSpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    TSpawnActions(const TSpawnActions&) = delete;
    TSpawnActions& operator=(const TSpawnActions&) = delete;
    const posix_spawn_file_actions_t* Get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

TProcessResult ExecuteAndWait(const std::string& program, const std::vector<std::string>& arguments,
                              std::int64_t timeLimitMs) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const TSpawnActions actions;
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), actions.Get(), nullptr, argv.data(), environ) != 0) return {};

    TProcessResult result;
    result.Started = true;
    int status = 0;
    // The child runs in real time whatever clock the rest of the process keeps, so
    // its limit is measured and waited for on the steady clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs);
    while (!Reaped(pid, status)) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            result.TimedOut = true;
            return result;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(PollInterval, deadline - now));
    }
    if (status != -1 && WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
    return result;
}

}  // namespace telvari
