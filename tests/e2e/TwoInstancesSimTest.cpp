#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <filesystem>
#include <set>

#include "app/AutoProgramOptions.h"
#include "e2e/WindowSimFixture.h"
#include "ui/commands/AvrToolchain.h"
#include "ui/commands/ElfCommands.h"

namespace telvari::test {
namespace {

// Set in the environment of a child: the folder of its own files.
constexpr const char* InstanceVariable = "TELVARI_TEST_INSTANCE";
constexpr int Runs = 20;

// The names under which the loads of every instance once met in the data folder.
const char* const SharedNames[] = {"elf.hex", "isp_flash.hex", "isp_eeprom.hex", "userrow.hex", "qx_boot.hex"};

// What one instance loads and programs: an ELF file and a combined file, each
// with 16,000 bytes of its own value in the Flash, and the Flash image avr-objcopy
// makes of each.
struct TInstanceFiles {
    std::filesystem::path Folder;
    std::string Elf() const { return (Folder / "firmware.elf").string(); }
    std::string ElfImage() const { return (Folder / "firmware.bin").string(); }
    std::string Combined() const { return (Folder / "combined.hex").string(); }
    std::string CombinedImage() const { return (Folder / "combined.bin").string(); }
    std::filesystem::path Tools() const { return Folder / "bin"; }
};

std::string FilledElf(const TempDir& dir, const std::string& name, int value) {
    return BuildAvrElf(dir, name,
                       "__attribute__((used, section(\".progmem.data\"))) const unsigned char fill[16000] = "
                       "{[0 ... 15999] = " +
                           std::to_string(value) + "};\n" + AvrIdleMain);
}

bool FlashImage(const std::string& elf, const std::string& image) {
    return RunAvrTool("avr-objcopy", {"-O", "binary", "-j", ".text", "-j", ".data", QString::fromStdString(elf),
                                      QString::fromStdString(image)});
}

// Two instances of the program on one PC, each with a programmer of its own,
// share the user's data folder. Each runs in a child process of this test: this
// test program again, with InstanceVariable set.
class TwoInstancesSim : public WindowSim {
protected:
    void SetUp() override {
        if (!Child()) qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir.File("shared data")));
        WindowSim::SetUp();
    }
    void TearDown() override {
        WindowSim::TearDown();
        if (!Child()) qunsetenv("XDG_DATA_HOME");
    }
    static bool Child() { return qEnvironmentVariableIsSet(InstanceVariable); }

    // F5 with Reload Files, Erase, Program Flash and Verify Flash, from the ELF
    // file and from the combined file in turn.
    void RunAsInstance() {
        const TInstanceFiles own{qEnvironmentVariable(InstanceVariable).toStdString()};
        for (int i = 0; i < AutoProgramItemCount; ++i)
            window->Settings->SetValue("AUTOPROGRAM", std::to_string(i), false, 1);
        for (const int item : {apReloadFiles, apErase, apProgramFlash, apVerifyFlash})
            window->Settings->SetValue("AUTOPROGRAM", std::to_string(item), true, 1);
        window->Settings->SetValue("PROJECT", "Version", 2, 1);
        const struct {
            const char* Name;
            std::string File;
            std::string Image;
        } files[] = {{"ELF file", own.Elf(), own.ElfImage()}, {"combined file", own.Combined(), own.CombinedImage()}};
        for (int run = 0; run < Runs; ++run) {
            for (const auto& f : files) {
                SCOPED_TRACE("run " + std::to_string(run) + ", " + f.Name);
                std::vector<std::uint8_t> expected(TargetFlash().size(), 0xFF);
                const std::string image = ReadBytes(f.Image);
                std::copy(image.begin(), image.end(), expected.begin());
                window->ElfFileName = f.File;
                window->Action("AutoProgram")->trigger();
                EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
                EXPECT_TRUE(TargetFlash() == expected) << "the chip holds another firmware";
            }
        }
    }

    // A stand-in for the converter, first on the instance's search path: it
    // converts, then waits until the other instance has converted for the same
    // load, so that both outputs are written before either is read.
    static void ConverterWaitingForTheOther(const TInstanceFiles& own, const TInstanceFiles& other) {
        std::filesystem::create_directories(own.Tools());
        const std::string converter = (own.Tools() / "avr-objcopy").string();
        WriteBytes(converter, "#!/bin/sh\n'" + QStandardPaths::findExecutable("avr-objcopy").toStdString() +
                                  "' \"$@\" || exit 1\n"
                                  "n=$(( $(cat '" + (own.Folder / "loads").string() + "' 2>/dev/null || echo 0) + 1 ))\n"
                                  "echo \"$n\" > '" + (own.Folder / "loads").string() + "'\n"
                                  ": > '" + (own.Folder / "converted.").string() + "'\"$n\"\n"
                                  "while [ ! -e '" + (other.Folder / "converted.").string() + "'\"$n\" ]; do\n"
                                  "  sleep 0.01\n"
                                  "done\n");
        std::filesystem::permissions(converter, std::filesystem::perms::owner_all);
    }
};

// Each instance loads and programs its own files many times while the other does
// the same, the conversions of each load finishing together: every run programs
// the instance's own firmware, and the files that another instance keeps under
// the names all loads once shared stay as they are.
TEST_F(TwoInstancesSim, EachProgramsItsOwnFirmwareFromASharedDataFolder) {
    if (Child()) return RunAsInstance();
    if (!HaveAvrToolchain()) GTEST_SKIP() << "the AVR toolchain is not installed";
    const std::string shared = TElfCommands::AppDataFolder();
    for (const char* name : SharedNames) WriteBytes(shared + name, std::string("another instance's ") + name);

    const TInstanceFiles instances[] = {{dir.Path() / "one"}, {dir.Path() / "two"}};
    const int fills[][2] = {{0x11, 0x33}, {0x22, 0x44}};
    for (int i = 0; i < 2; ++i) {
        const TInstanceFiles& own = instances[i];
        std::filesystem::create_directories(own.Folder);
        const std::string elf = FilledElf(dir, "one" + std::to_string(i) + ".elf", fills[i][0]);
        const std::string combinedElf = FilledElf(dir, "combined" + std::to_string(i) + ".elf", fills[i][1]);
        ASSERT_FALSE(elf.empty() || combinedElf.empty());
        std::filesystem::copy_file(elf, own.Elf());
        ASSERT_TRUE(FlashImage(elf, own.ElfImage()));
        ASSERT_FALSE(AvrElfToHex(combinedElf, own.Combined()).empty());
        ASSERT_TRUE(FlashImage(combinedElf, own.CombinedImage()));
        ConverterWaitingForTheOther(own, instances[1 - i]);
    }

    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QString("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name());
    QProcess children[2];
    for (int i = 0; i < 2; ++i) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(InstanceVariable, QString::fromStdString(instances[i].Folder.string()));
        environment.insert("PATH", QString::fromStdString(instances[i].Tools().string()) + ":" +
                                       environment.value("PATH"));
        children[i].setProcessEnvironment(environment);
        children[i].setProcessChannelMode(QProcess::MergedChannels);
        children[i].start(QCoreApplication::applicationFilePath(), {filter});
    }
    const std::string ran = "[       OK ] " + filter.mid(filter.indexOf('=') + 1).toStdString();
    for (int i = 0; i < 2; ++i) {
        // The children run in real time, at whatever pace the machine allows.
        children[i].waitForFinished(-1);
        const std::string output = children[i].readAll().toStdString();
        EXPECT_EQ(children[i].exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(children[i].exitCode(), 0) << output.substr(output.size() > 6000 ? output.size() - 6000 : 0);
        EXPECT_NE(output.find(ran), std::string::npos) << output;
        // Every ELF load went through the converter that waits for the other's.
        EXPECT_EQ(ReadBytes((instances[i].Folder / "loads").string()), std::to_string(Runs) + "\n");
    }

    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(shared)) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>(std::begin(SharedNames), std::end(SharedNames)));
    for (const char* name : SharedNames) EXPECT_EQ(ReadBytes(shared + name), std::string("another instance's ") + name);
}

}  // namespace
}  // namespace telvari::test
