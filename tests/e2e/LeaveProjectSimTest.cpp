#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QTest>
#include <functional>

#include "app/FirmwareUpdateMaker.h"
#include "core/IniFile.h"
#include "e2e/WindowSimFixture.h"
#include "sim/firmware/LinkFirmware.h"
#include "ui/commands/AvrToolchain.h"
#include "ui/commands/FirmwareUpdateCommands.h"
#include "ui/dialogs/SerialNum.h"
#include "ui/window/QuickSearchForm.h"

namespace telvari::test {
namespace {

using TKind = TScriptedPrompter::TKind;

class LeaveProjectRoutes;

// A way out of the open project: the prompts it shows before the save question,
// what the operator does, the prompts after it when the project is left, and
// what shows that the route went on.
struct TLeaveRoute {
    const char* Name;
    // The target on the bus for the device the route changes to; none keeps it.
    const char* Target;
    std::function<void(LeaveProjectRoutes&)> Before;
    std::function<void(LeaveProjectRoutes&)> Act;
    std::function<void(LeaveProjectRoutes&)> After;
    std::function<void(LeaveProjectRoutes&)> WentOn;
    bool NeedsToolchain = false;
};

void PrintTo(const TLeaveRoute& route, std::ostream* os) { *os << route.Name; }

// The project board.prj (ISP, ATmega328, serial number 64 in the Flash at 0x100)
// opened through the menu, and a board numbered 65 since: the project is
// modified and holds a number given to a board.
class LeaveProjectRoutes : public ElfWindowSim, public ::testing::WithParamInterface<TLeaveRoute> {
public:
    using ElfWindowSim::dir;
    using ElfWindowSim::prompter;
    using ElfWindowSim::window;

    // The program starts anew on the ATmega328 and opens the project.
    void OpenProject() {
        WriteBytes(flash, ":10000000000102030405060708090A0B0C0D0E0F78\r\n:00000001FF\r\n");
        WriteBytes(project, "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATmega328\r\nFLASHFILE=" + flash +
                                "\r\nSERIALNUMBER=64\r\nSERIALLOC=256\r\nSERIALMODE=1\r\nSERIALSIZE=0\r\n");
        WriteBytes(other, "[CONFIG]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATmega328\r\n");
        bus.Device(0).Firmware = firmware;
        if (window->Project) window->Deinitialize();
        window = std::make_unique<TMainWindow>(prompter, dir.Path());
        window->Settings->SetValue("ENVIRONMENT", "LASTHARDWARE", "MORVEX ISP", 1);
        window->Settings->SetValue("ENVIRONMENT", "LASTDEVICE", "ATmega328", 1);
        window->Settings->Save(std::string(RegistryBaseKey) + "\\GLOBAL", false, 1);
        window->RunCommand([this] { window->Initialize({}); });
        window->FirmwareUpdateCommands->ProgramFolder = QString::fromStdString(dir.Path().string());
        prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(project));
        window->Action("LoadWorkSpace")->trigger();
        ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
        ASSERT_TRUE(window->SerialNum->IncrementSerialNumber().empty());
        ASSERT_TRUE(window->ProjectModified());
        original = ReadBytes(project);
        programmers = window->ProgrammersMade();
        if (*GetParam().Target) bus.Device(0).Firmware = sim::MakeLinkFirmware(GetParam().Target);
    }
    void Trigger(const char* action) { window->Action(action)->trigger(); }
    void ChooseIn(QComboBox* box, const char* text) {
        box->setCurrentText(text);
        emit box->activated(box->currentIndex());
    }
    void QuickFind(const char* name) {
        prompter.ExpectDialog([name](QDialog& dialog) {
            auto& form = static_cast<TQuickSearchForm&>(dialog);
            form.show();
            QTest::keyClicks(form.QuickSearch(), name);
            QTest::mouseClick(form.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            return form.result();
        });
    }
    std::string Saved(const char* key) const { return SavedIn(project, key); }
    static std::string SavedIn(const std::string& path, const char* key) {
        const TIniFile file = TIniFile::ReadFrom(path);
        const std::string* value = file.Find("CONFIG", key);
        return value ? *value : "(none)";
    }
    // The project, the selection and the images are as they were before the route.
    void ExpectKept() {
        ASSERT_NE(window->Project, nullptr);
        EXPECT_EQ(window->ProjectFileName, project);
        EXPECT_TRUE(window->ProjectModified());
        EXPECT_TRUE(window->windowTitle().endsWith(" - Project: board.prj")) << window->windowTitle().toStdString();
        EXPECT_EQ(window->ProgrammersMade(), programmers);
        EXPECT_EQ(window->Programmer->HardwareName, "MORVEX ISP");
        EXPECT_EQ(window->Project->Device->Name, "ATmega328");
        EXPECT_EQ(window->HardwareSelector()->currentText(), "MORVEX ISP");
        EXPECT_EQ(window->DeviceSelector()->currentText(), "ATmega328");
        EXPECT_EQ(window->Project->Flash.GetValue(0x101), 0x41);
        EXPECT_EQ(window->Project->Flash.FileName, flash);
        EXPECT_TRUE(window->ElfFileName.empty());
        EXPECT_FALSE(window->Busy());
        EXPECT_EQ(ReadBytes(project), original);
    }

    std::string BuildSignatureElf(const std::string& mmcu) {
        return BuildAvrElf(dir, mmcu + ".elf", std::string("#include <avr/signature.h>\n") + AvrIdleMain, mmcu);
    }

    const std::string project = dir.File("board.prj");
    const std::string other = dir.File("other.prj");
    const std::string copy = dir.File("copy.prj");
    const std::string flash = dir.File("board.hex");
    const std::string combined = dir.File("mega8.hex");
    std::string elf;
    std::string original;
    std::uint32_t programmers = 0;
};

const auto Closed = [](LeaveProjectRoutes& t) { EXPECT_EQ(t.window->Project, nullptr) << "the window did not close"; };
// The route replaced the programmer for the device, and the project is closed.
const auto ChangedTo = [](const char* kind, const char* device) {
    return [kind, device](LeaveProjectRoutes& t) {
        EXPECT_GT(t.window->ProgrammersMade(), t.programmers);
        EXPECT_EQ(t.window->Programmer->HardwareName, kind);
        EXPECT_EQ(t.window->Project->Device->Name, device);
        EXPECT_EQ(t.window->ProjectFileName, "");
    };
};
const auto Nothing = [](LeaveProjectRoutes&) {};

const TLeaveRoute LeaveRoutes[] = {
    {"CloseBox", "", Nothing, [](auto& t) { t.window->close(); }, Nothing, Closed},
    {"FileExit", "", Nothing, [](auto& t) { t.Trigger("FileExit"); }, Nothing, Closed},
    {"LoadProjectSettings", "",
     [](auto& t) { t.prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(t.other)); },
     [](auto& t) { t.Trigger("LoadWorkSpace"); }, Nothing,
     [](auto& t) {
         EXPECT_EQ(t.window->ProjectFileName, t.other);
         EXPECT_FALSE(t.window->ProjectModified());
     }},
    {"DeviceSelector", "ATmega8", Nothing, [](auto& t) { t.ChooseIn(t.window->DeviceSelector(), "ATmega8"); },
     Nothing, ChangedTo("MORVEX ISP", "ATmega8")},
    {"HardwareSelector", "ATmega32", Nothing,
     [](auto& t) { t.ChooseIn(t.window->HardwareSelector(), "MORVEX JTAG"); }, Nothing,
     ChangedTo("MORVEX JTAG", "ATmega32")},
    {"QuickFind", "ATmega8", [](auto& t) { t.QuickFind("ATmega8"); }, [](auto& t) { t.Trigger("Quickfind"); },
     Nothing, ChangedTo("MORVEX ISP", "ATmega8")},
    {"CombinedFile", "ATmega8",
     [](auto& t) {
         WriteBytes(t.combined, ":0100000055AA\r\n:02000004008476\r\n:0300000007931E45\r\n:00000001FF\r\n");
         t.prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(t.combined));
         t.prompter.Expect(TKind::YesNo, true);
     },
     [](auto& t) { t.Trigger("LoadElf"); }, Nothing,
     [](auto& t) {
         ChangedTo("MORVEX ISP", "ATmega8")(t);
         EXPECT_EQ(t.window->ElfFileName, t.combined);
         EXPECT_EQ(t.window->Project->Flash.GetValue(0), 0x55);
     }},
    {"ElfFile", "ATmega8",
     [](auto& t) {
         if (t.elf.empty()) t.elf = t.BuildSignatureElf("atmega8");
         ASSERT_FALSE(t.elf.empty());
         t.prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(t.elf));
         t.prompter.Expect(TKind::YesNo, true);
     },
     [](auto& t) { t.Trigger("LoadElf"); }, Nothing,
     [](auto& t) {
         ChangedTo("MORVEX ISP", "ATmega8")(t);
         EXPECT_EQ(t.window->ElfFileName, t.elf);
     },
     true},
    {"SwapAfterADriverFoundAnotherDevice", "ATtiny85", [](auto& t) { t.prompter.ExpectSwap(true, false); },
     [](auto& t) { t.Trigger("ResetIt"); }, Nothing, ChangedTo("MORVEX ISP", "ATtiny85")},
    {"FirmwareUpdate", "",
     [](auto& t) {
         WriteLines(t.dir.File("diduvi0373.upd"), MakeUpdateFile("0373", std::vector<std::uint8_t>(64, 0x5A)));
         t.window->UpdateActions();
         t.prompter.Expect(TKind::YesNo, true);
     },
     [](auto& t) { t.Trigger("FirmwareUpdate"); },
     [](auto& t) { t.prompter.ExpectDialog([](QDialog&) { return int(QDialog::Rejected); }); },
     ChangedTo("MORVEX ISP", "ATmega328")},
};

// Every route that ends, replaces or closes the open project asks the one
// question first. Yes saves the project, No keeps only its serial count, and the
// route goes on; Cancel, a save dialog cancelled and a save that fails leave
// everything as it was, and the route asks again when it is taken again.
TEST_P(LeaveProjectRoutes, AskFirstAndGoOnOnlyWhenTheProjectIsLeft) {
    const TLeaveRoute& route = GetParam();
    if (route.NeedsToolchain && !HaveAvrToolchain()) GTEST_SKIP() << "the AVR toolchain is not installed";
    enum class TOutcome { Saved, SavedElsewhere, Dropped, Kept };
    const struct {
        const char* Name;
        std::function<void(LeaveProjectRoutes&)> Answer;
        TOutcome Outcome;
    } answers[] = {
        {"Yes",
         [](auto& t) {
             t.prompter.ExpectAnswer(TAnswer::Yes);
             t.prompter.ExpectFile(TKind::SaveFile, QString::fromStdString(t.project));
         },
         TOutcome::Saved},
        {"Yes, saved under another name",
         [](auto& t) {
             t.prompter.ExpectAnswer(TAnswer::Yes);
             t.prompter.ExpectFile(TKind::SaveFile, QString::fromStdString(t.copy));
         },
         TOutcome::SavedElsewhere},
        {"No", [](auto& t) { t.prompter.ExpectAnswer(TAnswer::No); }, TOutcome::Dropped},
        {"Cancel", [](auto& t) { t.prompter.ExpectAnswer(TAnswer::Cancel); }, TOutcome::Kept},
        {"Yes, the save dialog cancelled",
         [](auto& t) {
             t.prompter.ExpectAnswer(TAnswer::Yes);
             t.prompter.ExpectFile(TKind::SaveFile, "");
         },
         TOutcome::Kept},
        // A line break cannot stand in a project file's value: the save fails red.
        {"Yes, the save failing",
         [](auto& t) {
             t.window->Settings->SetValue("Notes", "Text", "two\r\nlines", 0);
             t.prompter.ExpectAnswer(TAnswer::Yes);
             t.prompter.ExpectFile(TKind::SaveFile, QString::fromStdString(t.project));
         },
         TOutcome::Kept},
    };
    const QString question = QString::fromStdString(
        "Do you want to save Project " + project +
        "?\r\n\r\nBoards were given serial numbers up to 0x41; the project will not give them again, also when it "
        "is not saved.");
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.Name);
        OpenProject();
        ASSERT_FALSE(HasFatalFailure());
        const bool failing = std::string(answer.Name) == "Yes, the save failing";
        route.Before(*this);
        if (HasFatalFailure()) return;
        answer.Answer(*this);
        if (answer.Outcome != TOutcome::Kept) route.After(*this);
        const std::size_t shown = prompter.Shown.size();
        route.Act(*this);
        EXPECT_TRUE(prompter.Done()) << "a scripted prompt was not asked";
        ASSERT_GT(prompter.Shown.size(), shown);
        EXPECT_EQ(std::count_if(prompter.Shown.begin() + static_cast<std::ptrdiff_t>(shown), prompter.Shown.end(),
                                [&](const auto& s) { return s.Text == question; }),
                  1);

        if (answer.Outcome == TOutcome::Kept) {
            ExpectKept();
            if (failing) EXPECT_EQ(window->LampName(), "redled1.jpg") << "the failed save's status is gone";
            // Taken again, the route asks again; No lets it go on.
            route.Before(*this);
            prompter.ExpectAnswer(TAnswer::No);
            route.After(*this);
            route.Act(*this);
            EXPECT_TRUE(prompter.Done()) << "a scripted prompt was not asked";
        }
        route.WentOn(*this);
        EXPECT_EQ(Saved("SERIALNUMBER"), "65");
        if (answer.Outcome == TOutcome::Saved || answer.Outcome == TOutcome::SavedElsewhere) {
            // Saved as it stood before the route: its own device and Flash file, not
            // the device or the file that the route brought.
            const std::string& saved = answer.Outcome == TOutcome::Saved ? project : copy;
            EXPECT_EQ(SavedIn(saved, "DEVICE"), "ATmega328");
            EXPECT_EQ(SavedIn(saved, "FLASHFILE"), flash);
            EXPECT_EQ(SavedIn(saved, "ELFFILENAME"), "");
        }
        if (answer.Outcome == TOutcome::Saved) {
            EXPECT_NE(ReadBytes(project).find("[PROJECT]\r\nVersion=2\r\n"), std::string::npos);
        } else {
            if (answer.Outcome == TOutcome::SavedElsewhere)
                EXPECT_NE(ReadBytes(copy).find("SERIALNUMBER=65\r\n"), std::string::npos);
            // Only the count reached the file.
            std::string kept = original;
            kept.replace(kept.find("SERIALNUMBER=64"), 15, "SERIALNUMBER=65");
            EXPECT_EQ(ReadBytes(project), kept);
        }
        prompter.Shown.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, LeaveProjectRoutes, ::testing::ValuesIn(LeaveRoutes),
                         [](const ::testing::TestParamInfo<TLeaveRoute>& info) {
                             return std::string(info.param.Name);
                         });

// A change of the programmer in use keeps the project open and modified, and asks
// nothing.
TEST_F(WindowSim, AnotherProgrammerKeepsTheProject) {
    bus.AddProgrammer("QT000002", firmware);
    window->ProjectFileName = dir.File("board.prj");
    window->TakeProjectAsSaved();
    window->SetViewOption(TViewOption::HardwareDiagnostics, true);
    window->Action("ResetIt")->trigger();
    ASSERT_EQ(window->ConnectionSelector()->count(), 2);
    window->ConnectionSelector()->setCurrentIndex(1);
    emit window->ConnectionSelector()->activated(1);
    EXPECT_EQ(window->ConnectionSelector()->currentText(), "QT000002");
    EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    EXPECT_EQ(window->ProjectFileName, dir.File("board.prj"));
    EXPECT_TRUE(window->ProjectModified());
}

}  // namespace
}  // namespace telvari::test
