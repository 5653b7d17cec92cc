#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <filesystem>

#include "core/Device.h"
#include "ui/commands/CommandsWindowFixture.h"
#include "ui/dialogs/FileDialogOperator.h"
#include "ui/window/QtPrompter.h"

namespace telvari {
namespace {

using test::ReadBytes;

// The window with the program's own prompter, so that File > Save
// opens the real dialog. The dialogs open where the last one closed, in this
// program run; every test of the run therefore works in one folder of its own.
class SaveDialogTest : public test::CommandsWindowFixture {
protected:
    void SetUp() override {
        CommandsWindowFixture::SetUp();
        folder_ = std::filesystem::temp_directory_path() / ("telvari-save-dialogs-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        previousFolder_ = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(folder_.string()));
        window = std::make_unique<TMainWindow>(qtPrompter, dir.Path() / "config");
        qtPrompter.SetParent(window.get());
        window->Project = std::make_unique<TVorlaProject>();
        window->SkipConnect = true;
    }
    void TearDown() override {
        CommandsWindowFixture::TearDown();
        QDir::setCurrent(previousFolder_);
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder_, ignored))
            std::filesystem::remove_all(entry.path(), ignored);
    }
    std::string InFolder(const std::string& name) const { return (folder_ / name).string(); }
    // The status list's save dialog does not hold the command that opened it; the
    // operator answers it when events next run.
    void Trigger(const char* action) {
        CommandsWindowFixture::Trigger(action);
        const auto dialogShown = [] {
            for (QWidget* shown : QApplication::topLevelWidgets())
                if (qobject_cast<QFileDialog*>(shown) && shown->isVisible()) return true;
            return false;
        };
        while (dialogShown()) QCoreApplication::processEvents();
    }

    TQtPrompter qtPrompter;
    test::FileDialogOperator operatorHand;

private:
    std::filesystem::path folder_;
    QString previousFolder_;
};

const TDevice* UpdiDeviceWithBootRow() {
    const TDeviceList& list = DeviceList();
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TDevice& device = list.GetItem(i);
        if (device.HasFeature(ModeUpdi, 46) && device.EepromSize > 0) return &device;
    }
    return nullptr;
}

// Each memory saved in the file type chosen by its place in the dialog's list;
// the saved file is in that format, and the dialog opens with that type next time.
TEST_F(SaveDialogTest, EveryMemorySavesInTheTypeChosenInTheDialog) {
    const TDevice* device = UpdiDeviceWithBootRow();
    ASSERT_NE(device, nullptr);
    Select(device->Name.c_str(), "MORVEX UPDI");
    window->Project->Flash.SetValue(1, 0x12);
    window->Project->EEPROM.SetValue(2, 0x34);
    window->Project->UserRow.SetValue(3, 0x56);
    window->Project->BootRow.SetValue(4, 0x78);

    const struct {
        const char* Action;
        int TypePosition;
        const char* Name;
        const char* FileName;
        const char* Saved;
        const char* Begins;  // the format's first character; empty for the raw image
    } cases[] = {
        {"SaveFlash", 7, "flashimage", "flashimage.bin", "Flash: File Saved (", ""},
        {"SaveEEPROM", 2, "eepromimage", "eepromimage.s", "EEPROM: Saved (", "S"},
        {"userrowsave", 0, "userrowimage.hex", "userrowimage.hex", "User Row: Saved (", ":"},
        {"BootrowSave", 3, "bootrowimage.tek", "bootrowimage.tek", "BootRow: Saved (", "%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Action);
        operatorHand.Answers.push_back({c.TypePosition, c.Name});
        Trigger(c.Action);
        const std::string path = InFolder(c.FileName);
        EXPECT_EQ(LastStatusLine(), c.Saved + path + ") - 00:00");
        const std::string bytes = ReadBytes(path);
        if (*c.Begins != '\0') {
            EXPECT_EQ(bytes.substr(0, 1), c.Begins);
        } else {
            EXPECT_EQ(bytes.size(), window->Project->Flash.GetSize());
            EXPECT_EQ(bytes[1], '\x12');
        }
    }
    ASSERT_EQ(operatorHand.Dialogs.size(), 4u);
    EXPECT_EQ(operatorHand.Dialogs[0].Title, "Saving Flash Buffer");
    EXPECT_EQ(operatorHand.Dialogs[0].Types.size(), 8);
    EXPECT_EQ(operatorHand.Dialogs[1].TypePosition, 7) << "the type chosen last";
    EXPECT_EQ(operatorHand.Dialogs[3].TypePosition, 0);

}

// A name typed without extension is saved with the extension of the chosen type
// (the dialog's default one for "All Files"), so the dialog asks about that file:
// No leaves it as it was, Yes replaces it.
TEST_F(SaveDialogTest, TypedNameWithoutExtensionAsksAboutTheFileWritten) {
    const TDevice* device = UpdiDeviceWithBootRow();
    ASSERT_NE(device, nullptr);
    Select(device->Name.c_str(), "MORVEX UPDI");
    window->Project->Flash.SetValue(0, 0x12);
    const struct {
        const char* Action;
        int TypePosition;
        const char* Existing;
        bool Replace;
    } cases[] = {
        {"SaveFlash", 0, "victim.hex", true},
        {"SaveFlash", 2, "victim.s", false},
        {"SaveFlash", 7, "victim.bin", false},
        {"SaveEEPROM", 3, "victim.tek", false},
        {"userrowsave", 0, "victim.hex", false},
        {"BootrowSave", 0, "victim.hex", false},
        {"SaveAll", -1, "victim.hex", false},
        {"SaveWorkspace", -1, "victim.prj", false},
        {"StatusSave", 0, "victim.log", false},
        {"StatusSave", 1, "victim.txt", false},
        {"StatusSave", 2, "victim.log", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Action) + " " + c.Existing);
        const std::string path = InFolder(c.Existing);
        test::WriteBytes(path, "keep");
        operatorHand.Questions.clear();
        operatorHand.Answers.push_back({c.TypePosition, "victim", c.Replace});
        Trigger(c.Action);
        ASSERT_EQ(operatorHand.Questions.size(), 1u);
        EXPECT_TRUE(operatorHand.Questions[0].contains(c.Existing)) << operatorHand.Questions[0].toStdString();
        if (c.Replace) {
            EXPECT_NE(ReadBytes(path), "keep");
            EXPECT_EQ(LastStatusLine(), "Flash: File Saved (" + path + ") - 00:00");
        } else {
            EXPECT_EQ(ReadBytes(path), "keep");
        }
        std::filesystem::remove(path);
    }
}

// A file of the typed name without extension is not the one written, so nobody
// is asked about it and it stays.
TEST_F(SaveDialogTest, ExistingNameWithoutExtensionIsNotTheFileWritten) {
    Select("ATmega328", "MORVEX ISP");
    const std::string bare = InFolder("victim");
    test::WriteBytes(bare, "keep");
    for (const auto& [action, written] : {std::pair<const char*, const char*>{"SaveFlash", "victim.hex"},
                                          {"SaveWorkspace", "victim.prj"},
                                          {"StatusSave", "victim.log"}}) {
        SCOPED_TRACE(action);
        operatorHand.Answers.push_back({-1, "victim", std::nullopt});
        Trigger(action);
        EXPECT_TRUE(std::filesystem::exists(InFolder(written)));
        EXPECT_EQ(ReadBytes(bare), "keep");
    }
    EXPECT_TRUE(operatorHand.Questions.isEmpty());
}

// A project save in which a memory cannot be saved names that memory in red and
// writes no project that would lack its file; once the memory saves, so does the project.
TEST_F(SaveDialogTest, ProjectSaveStopsAtTheMemoryThatFailed) {
    Select("ATmega328", "MORVEX ISP");
    window->Project->EEPROM.SetValue(0, 0x42);
    operatorHand.Answers.push_back({0, "first"});
    operatorHand.Answers.push_back({0, "no/such/folder/data"});
    Trigger("SaveWorkspace");
    const std::string failed = InFolder("no/such/folder/data.hex");
    EXPECT_EQ(LastStatusLine(), "Workspace not saved - EEPROM: Save Failed (" + failed + ")");
    EXPECT_EQ(window->LampName(), "redled1.jpg");
    EXPECT_FALSE(std::filesystem::exists(InFolder("first.prj")));
    EXPECT_TRUE(window->ProjectFileName.empty());
    EXPECT_FALSE(window->Busy());

    operatorHand.Answers.push_back({0, "second"});
    operatorHand.Answers.push_back({0, "data"});
    Trigger("SaveWorkspace");
    EXPECT_EQ(LastStatusLine(), "Workspace Saved successfully - 00:00");
    EXPECT_NE(ReadBytes(InFolder("second.prj")).find("EEPROMFILE=" + InFolder("data.hex") + "\r\n"), std::string::npos);
    EXPECT_EQ(ReadBytes(InFolder("data.hex")).substr(0, 1), ":");
}

}  // namespace
}  // namespace telvari
