#include "app/ProcessRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "programmers/timing/Clock.h"

extern char** environ;

namespace telvari {

namespace {

constexpr std::int64_t PollMicroseconds = 10000;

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
    const std::int64_t deadline = Clock().NowMicroseconds() + timeLimitMs * 1000;
    while (!Reaped(pid, status)) {
        if (Clock().NowMicroseconds() >= deadline) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            result.TimedOut = true;
            return result;
        }
        Clock().WaitMicroseconds(PollMicroseconds);
    }
    if (status != -1 && WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
    return result;
}

}  // namespace telvari
