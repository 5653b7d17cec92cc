#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/AutoProgramOptions.h"
#include "core/TempDir.h"

extern char** environ;

namespace telvari::test {
namespace {

// The station program (tests/station) running as a child process, talked to
// through its input and output.
class TStationProcess {
public:
    explicit TStationProcess(const std::vector<std::string>& arguments) {
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        std::vector<char*> argv{const_cast<char*>(TELVARI_STATION_PROGRAM)};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, TELVARI_STATION_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        input_ = ::fdopen(toChild[1], "w");
        output_ = ::fdopen(fromChild[0], "r");
    }
    ~TStationProcess() {
        if (pid_ > 0) Kill();
        if (input_) std::fclose(input_);
        if (output_) std::fclose(output_);
    }
    TStationProcess(const TStationProcess&) = delete;
    TStationProcess& operator=(const TStationProcess&) = delete;

    bool Started() const { return pid_ > 0 && input_ && output_; }
    // Its next line; empty once it has ended.
    std::string ReadLine() {
        char* line = nullptr;
        std::size_t size = 0;
        const ssize_t got = ::getline(&line, &size, output_);
        std::string text = got > 0 ? std::string(line, static_cast<std::size_t>(got)) : std::string();
        std::free(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    void GoOn() {
        std::fputs("next\n", input_);
        std::fflush(input_);
    }
    // Killed as a power cut stops it: nothing of its own runs any more.
    bool Kill() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        const bool killed = ::waitpid(pid_, &status, 0) == pid_ && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        pid_ = -1;
        return killed;
    }

private:
    pid_t pid_ = -1;
    std::FILE* input_ = nullptr;
    std::FILE* output_ = nullptr;
};

struct TKindCase {
    const char* Kind;
    const char* Device;
};
void PrintTo(const TKindCase& c, std::ostream* os) { *os << c.Kind; }

class SerialCountCrash : public ::testing::TestWithParam<TKindCase> {};

// Auto program and plug-and-program number boards from 1000, with the count in a
// project or, without one, in the kind's settings. The program is killed after a
// third board, started again and killed after its first board, twice: every board
// still has a number of its own, and the files hold the last one given and
// nothing else changed.
TEST_P(SerialCountCrash, NoNumberIsGivenTwiceAfterTheProgramIsKilled) {
    const TKindCase& kind = GetParam();
    std::string options = "[AUTOPROGRAM]\n";
    for (int i = 0; i < AutoProgramItemCount; ++i)
        options +=
            std::to_string(i) + (i == apErase || i == apSerialNumber || i == apProgramFlash ? "=True\n" : "=False\n");
    options += "[PROJECT]\nVersion=2\n";
    const std::string serial = "SERIALNUMBER=1000\nSERIALLOC=256\nSERIALMODE=1\nSERIALSIZE=0\n";
    const std::string kindSection = std::string("[") + kind.Kind + "]\n";
    const std::string environment =
        std::string("[ENVIRONMENT]\nLASTHARDWARE=") + kind.Kind + "\nLASTDEVICE=" + kind.Device + "\n";
    const struct {
        const char* Name;
        bool Project;
    } places[] = {{"in the project", true}, {"in the settings", false}};
    for (const char* key : {"F5", "F8"}) {
        for (const auto& place : places) {
            SCOPED_TRACE(std::string(key) + ", the count " + place.Name);
            TempDir dir;
            const std::filesystem::path global = dir.Path() / "Vorla" / "TELVARI" / "GLOBAL.ini";
            std::filesystem::create_directories(global.parent_path());
            // Without a project the kind's settings hold the count; with one the count
            // is the project's, and the settings hold an older one of their own.
            const std::string settings = environment + kindSection + (place.Project ? "SERIALNUMBER=20\n" : serial) +
                                         "POWERSETTING=0\n" + (place.Project ? "" : options);
            WriteBytes(global.string(), settings);
            const std::string project = dir.File("station.prj");
            // Written by hand: a comment, a blank line and LF line ends.
            const std::string projectText = std::string("; line 1\n[CONFIG]\nHARDWARE=") + kind.Kind +
                                            "\nDEVICE=" + kind.Device + "\n" + serial + "\n" + options;
            std::vector<std::string> arguments{dir.Path().string(), kind.Kind, kind.Device, key};
            if (place.Project) {
                WriteBytes(project, projectText);
                arguments.push_back(project);
            }

            std::vector<std::string> given;
            for (const int boards : {3, 1, 1}) {
                TStationProcess station(arguments);
                ASSERT_TRUE(station.Started());
                for (int board = 0; board < boards; ++board) {
                    if (board > 0) station.GoOn();
                    const std::string line = station.ReadLine();
                    ASSERT_EQ(line.rfind("board ", 0), 0u) << line;
                    given.push_back(line.substr(6));
                }
                ASSERT_TRUE(station.Kill());
            }
            EXPECT_EQ(given, (std::vector<std::string>{"1001", "1002", "1003", "1004", "1005"}));

            const auto counted = [](std::string text, const std::string& from, const char* to) {
                text.replace(text.find(from), from.size(), to);
                return text;
            };
            if (place.Project) {
                EXPECT_EQ(ReadBytes(project), counted(projectText, "SERIALNUMBER=1000", "SERIALNUMBER=1005"));
                EXPECT_EQ(ReadBytes(global.string()), counted(settings, "SERIALNUMBER=20", "SERIALNUMBER=1005"));
            } else {
                EXPECT_EQ(ReadBytes(global.string()), counted(settings, "SERIALNUMBER=1000", "SERIALNUMBER=1005"));
            }
        }
    }
}

const TKindCase Kinds[] = {{"MORVEX ISP", "ATmega328"},
                           {"MORVEX TPI", "ATtiny10"},
                           {"MORVEX UPDI", "ATtiny1614"},
                           {"MORVEX JTAG", "ATmega128"}};
INSTANTIATE_TEST_SUITE_P(Kinds, SerialCountCrash, ::testing::ValuesIn(Kinds),
                         [](const ::testing::TestParamInfo<TKindCase>& info) {
                             std::string name = info.param.Kind;
                             return name.substr(name.find(' ') + 1);
                         });

}  // namespace
}  // namespace telvari::test
