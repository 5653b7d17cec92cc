#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <vector>

#include "app/AutoProgramOptions.h"
#include "core/IniFile.h"
#include "e2e/DeviceChangeSim.h"
#include "ui/dialogs/AutoProgramDialog.h"
#include "ui/dialogs/CalibrationDialog.h"
#include "ui/dialogs/ChecksumDialog.h"
#include "ui/dialogs/IspSetupDialog.h"
#include "ui/dialogs/SerialNum.h"
#include "ui/hexview/HexEdit.h"

namespace telvari::test {
namespace {

using TKind = TScriptedPrompter::TKind;

class ProjectChangeRoutes;

// A value the project file holds as a save writes it; "{dir}" stands for the
// test's folder.
struct TSavedValue {
    const char* Section;
    const char* Key;
    const char* Value;
};

// A control or route that may change what the open project holds: what the
// operator does, and what a save then writes differently. A look that changes
// nothing names no value.
struct TChangeRoute {
    const char* Name;
    bool Updi;
    std::function<void(ProjectChangeRoutes&)> Act;
    std::vector<TSavedValue> Changed;
    bool NeedsToolchain = false;
};

void PrintTo(const TChangeRoute& route, std::ostream* os) { *os << route.Name; }

// The project board.prj opened through the menu: an ATmega328 on the ISP kind,
// or an ATtiny1614 on the UPDI kind, each with its target on the bus.
class ProjectChangeRoutes : public DeviceChangeSim, public ::testing::WithParamInterface<TChangeRoute> {
public:
    void OpenProject(bool onUpdi) {
        WriteBytes(flash, ":10000000000102030405060708090A0B0C0D0E0F78\r\n:00000001FF\r\n");
        WriteBytes(other, ":0400000001020304F2\r\n:00000001FF\r\n");
        std::string config;
        if (onUpdi) {
            updi = AttachUpdi("ATtiny1614");
            config = "HARDWARE=MORVEX UPDI\r\nDEVICE=ATtiny1614\r\n";
        } else {
            config = "HARDWARE=MORVEX ISP\r\nDEVICE=ATmega328\r\nFUSES=01100010\r\nHIGHFUSES=11011001\r\n"
                     "EXTFUSES=11111111\r\nLOCKBITS=11111111\r\n";
        }
        std::string autoProgram = "[AUTOPROGRAM]\r\n";
        for (int i = 0; i < AutoProgramItemCount; ++i) {
            const bool step = i == apProgramFlash || i == apSerialNumber;
            autoProgram += std::to_string(i) + (step ? "=True\r\n" : "=False\r\n");
        }
        WriteBytes(project, "[CONFIG]\r\n" + config + "FLASHFILE=" + flash +
                                "\r\nSERIALNUMBER=64\r\nSERIALLOC=256\r\nSERIALMODE=1\r\nSERIALSIZE=0\r\n"
                                "PROGSPEED=0\r\nHARDWAREDIAG=False\r\n" +
                                autoProgram + "[PROJECT]\r\nVersion=2\r\n");
        if (onUpdi) QuickFind("ATtiny1614");
        prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(project));
        Trigger("LoadWorkSpace");
        ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
        ASSERT_EQ(window->ProjectFileName, project);
        ASSERT_FALSE(window->ProjectModified());
    }
    std::string Expand(const std::string& text) const {
        std::string expanded = text;
        const std::string mark = "{dir}";
        for (std::size_t at = expanded.find(mark); at != std::string::npos; at = expanded.find(mark))
            expanded.replace(at, mark.size(), dir.Path().string());
        return expanded;
    }

    template <class T>
    T* Find(QWidget* parent, const char* name) {
        T* found = parent->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The operator ticks or unticks an entry of a list of the classic editor
    // with the space key.
    void ToggleListEntry(const char* list, const char* entry) {
        ShowFuseTab();
        auto* box = Find<QListWidget>(window->FuseForm, list);
        if (!box) return;
        ShowPageOf(box);
        const QList<QListWidgetItem*> items = box->findItems(entry, Qt::MatchContains);
        ASSERT_EQ(items.size(), 1) << entry;
        const Qt::CheckState before = items[0]->checkState();
        box->setFocus();
        box->setCurrentItem(items[0]);
        QTest::keyClick(box->viewport(), Qt::Key_Space);
        ASSERT_NE(items[0]->checkState(), before);
    }
    // The operator brings the editor's page that holds the control to the front.
    static void ShowPageOf(QWidget* control) {
        for (QWidget* page = control; page; page = page->parentWidget()) {
            auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
            if (auto* pages = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr)
                pages->setCurrentWidget(page);
        }
    }
    // The operator picks the neighbouring entry of a list with an arrow key.
    void NeighbourInList(QWidget* form, const char* name) {
        ShowFuseTab();
        auto* box = Find<QComboBox>(form, name);
        if (!box) return;
        ShowPageOf(box);
        ASSERT_TRUE(box->isVisible()) << name;
        const int before = box->currentIndex();
        box->setFocus();
        QTest::keyClick(box, before + 1 < box->count() ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_NE(box->currentIndex(), before) << name;
    }
    void ShowSerialNumbers() {
        Trigger("SerialNumbers");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->SerialNum));
    }
    void TypeInto(THexEdit* edit, const char* text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    void ClickOk(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // The operator works the dialog that the command opens.
    template <class TDialogClass>
    void InDialog(const char* action, std::function<void(TDialogClass&)> work) {
        prompter.ExpectDialog([work](QDialog& shown) {
            auto& dialog = static_cast<TDialogClass&>(shown);
            work(dialog);
            return dialog.result();
        });
        Trigger(action);
    }

    const std::string project = dir.File("board.prj");
    const std::string flash = dir.File("board.hex");
    const std::string other = dir.File("other.hex");
    const std::string combined = dir.File("combined.hex");
    std::shared_ptr<sim::TUpdiFirmware> updi;

    using DeviceChangeSim::BuildSignatureElf;
    using DeviceChangeSim::PressUpdiEditorButton;
    using DeviceChangeSim::QuickFind;
    using DeviceChangeSim::ShowFuseTab;
    using DeviceChangeSim::Trigger;
    using WindowSim::dir;
    using WindowSim::firmware;
    using WindowSim::prompter;
    using WindowSim::window;
};

// The look of the fuse page, of F12, of a dialog confirmed as it came.
const std::vector<TSavedValue> Nothing = {};

const TChangeRoute ChangeRoutes[] = {
    // The fuse page of the classic editor: each byte by one of its controls.
    {"LowFuseByFusesTab", false, [](auto& t) { t.ToggleListEntry("GeneralOptions", "CKDIV8"); },
     {{"CONFIG", "FUSES", "11100010"}}},
    {"ExtFuseByBrownOutLevel", false, [](auto& t) { t.NeighbourInList(t.window->FuseForm, "BODdetlevel"); },
     {{"CONFIG", "EXTFUSES", "11111110"}}},
    {"HighFuseByBootSize", false, [](auto& t) { t.NeighbourInList(t.window->FuseForm, "BootSize"); },
     {{"CONFIG", "HIGHFUSES", "11011011"}}},
    {"LockBitsByLockMode", false, [](auto& t) { t.NeighbourInList(t.window->FuseForm, "LB"); },
     {{"CONFIG", "LOCKBITS", "11111110"}}},
    {"LowFuseReadFromTheChip", false,
     [](auto& t) {
         t.firmware->Target().LowFuse() = 0xE2;
         t.Trigger("ReadFuses");
     },
     {{"CONFIG", "FUSES", "11100010"}}},
    {"FusesTabLooked", false, [](auto& t) { t.ShowFuseTab(); }, Nothing},
    {"F12Looked", false, [](auto& t) { t.Trigger("ViewFuses"); }, Nothing},
    // The memory files, the ELF and the combined hex file.
    {"FlashFileLoaded", false,
     [](auto& t) {
         t.prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(t.other));
         t.Trigger("LoadFlash");
     },
     {{"CONFIG", "FLASHFILE", "{dir}/other.hex"}}},
    {"FlashFileReloaded", false, [](auto& t) { t.Trigger("ReloadFlash"); }, Nothing},
    {"EEPROMFileLoaded", false,
     [](auto& t) {
         t.prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(t.other));
         t.Trigger("LoadEEPROM");
     },
     {{"CONFIG", "EEPROMFILE", "{dir}/other.hex"}}},
    {"CombinedFileLoaded", false,
     [](auto& t) {
         WriteBytes(t.combined, ":04000000A1A2A3A472\r\n:00000001FF\r\n");
         t.prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(t.combined));
         t.Trigger("LoadElf");
     },
     {{"CONFIG", "ELFFILENAME", "{dir}/combined.hex"}, {"CONFIG", "FLASHFILE", ""}}},
    {"ElfFileLoaded", false,
     [](auto& t) {
         const std::string elf = t.BuildSignatureElf("atmega328p");
         ASSERT_FALSE(elf.empty());
         t.prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(elf));
         t.Trigger("LoadElf");
         ASSERT_EQ(t.window->LampName(), "greenled1.jpg") << t.window->StatusText;
     },
     {{"CONFIG", "ELFFILENAME", "{dir}/atmega328p.elf"}, {"CONFIG", "FLASHFILE", ""}}, true},
    // The serial numbers: the dialog, and the boards that auto program numbers.
    {"SerialLocationTyped", false,
     [](auto& t) {
         t.ShowSerialNumbers();
         t.TypeInto(t.window->SerialNum->heSerialLocation, "200");
         t.ClickOk(t.window->SerialNum->Button2);
     },
     {{"CONFIG", "SERIALLOC", "512"}}},
    {"SerialNumberTyped", false,
     [](auto& t) {
         t.ShowSerialNumbers();
         t.TypeInto(t.window->SerialNum->heCurrentSerial, "1000");
         t.ClickOk(t.window->SerialNum->Button2);
     },
     {{"CONFIG", "SERIALNUMBER", "4096"}}},
    {"SerialSizeChosen", false,
     [](auto& t) {
         t.ShowSerialNumbers();
         QTest::keyClick(t.window->SerialNum->SizeButtons[0], Qt::Key_Down);
         ASSERT_TRUE(t.window->SerialNum->SizeButtons[1]->isChecked());
         t.ClickOk(t.window->SerialNum->Button2);
     },
     {{"CONFIG", "SERIALSIZE", "1"}}},
    {"SerialNumbersConfirmedUnchanged", false,
     [](auto& t) {
         t.ShowSerialNumbers();
         t.ClickOk(t.window->SerialNum->Button2);
     },
     Nothing},
    {"SerialNumberGivenByAutoProgram", false,
     [](auto& t) {
         t.Trigger("AutoProgram");
         ASSERT_EQ(t.window->LampName(), "greenled1.jpg") << t.window->StatusText;
     },
     {{"CONFIG", "SERIALNUMBER", "65"}}},
    // The checksum dialog shows; it keeps nothing.
    {"ChecksumsLooked", false,
     [](auto& t) {
         t.template InDialog<TCheckSumBox>("ViewCheckSum", [](auto& dialog) {
             dialog.ComboBox1->setCurrentIndex(2);
             QTest::mouseClick(dialog.Button1, Qt::LeftButton);
         });
     },
     Nothing},
    // The calibration byte's place, chosen in its dialog.
    {"CalibrationPlaceChosen", false,
     [](auto& t) {
         t.template InDialog<Tcalibrcform>("calibrc",
                                           [](auto& dialog) { QTest::mouseClick(dialog.OkButton, Qt::LeftButton); });
     },
     {{"Calibration", "Located", "1"}, {"Calibration", "Location", "32767"}}},
    {"CalibrationDialogCancelled", false,
     [](auto& t) {
         t.template InDialog<Tcalibrcform>("calibrc", [](auto& dialog) {
             QTest::mouseClick(dialog.EndOfEeprom, Qt::LeftButton);
             QTest::mouseClick(dialog.CancelButton, Qt::LeftButton);
         });
     },
     Nothing},
    // The auto-program steps.
    {"AutoProgramStepTicked", false,
     [](auto& t) {
         t.template InDialog<TAutoProgramDialog>("AutoProgramOptions", [](auto& dialog) {
             dialog.Items->item(apVerifyFlash)->setCheckState(Qt::Checked);
             QTest::mouseClick(dialog.OkButton, Qt::LeftButton);
         });
     },
     {{"AUTOPROGRAM", "7", "True"}}},
    {"AutoProgramOptionsConfirmedUnchanged", false,
     [](auto& t) {
         t.template InDialog<TAutoProgramDialog>(
             "AutoProgramOptions", [](auto& dialog) { QTest::mouseClick(dialog.OkButton, Qt::LeftButton); });
     },
     Nothing},
    // The programmer's setup and the View menu.
    {"SpeedChosenInSetup", false,
     [](auto& t) {
         t.template InDialog<Tfbrenlow>("ProgrammerOptions", [](auto& dialog) {
             dialog.AutoSpeed1->setChecked(false);
             dialog.scksel->setCurrentIndex(6);
             QTest::mouseClick(dialog.OkButton, Qt::LeftButton);
         });
     },
     {{"CONFIG", "PROGSPEED", "6"}}},
    {"HardwareDiagnosticsTicked", false, [](auto& t) { t.Trigger("HardwareDiagnostics1"); },
     {{"CONFIG", "HARDWAREDIAG", "True"}}},
    // The UPDI editor, the User Row and the UPDI fuses read.
    {"UpdiFuseInEditor", true,
     [](auto& t) {
         t.ShowFuseTab();
         ClickCheckBox(t.window->UpdiFuseForm->template findChild<QCheckBox*>("eesave"));
     },
     {{"CONFIG", "FUSE5", "247"}}},
    {"UpdiFuseInEditorProgrammed", true,
     [](auto& t) {
         t.ShowFuseTab();
         ClickCheckBox(t.window->UpdiFuseForm->template findChild<QCheckBox*>("eesave"));
         t.PressUpdiEditorButton("Program Fuses/Lockbits");
         ASSERT_EQ(t.window->LampName(), "greenled1.jpg") << t.window->StatusText;
     },
     {{"CONFIG", "FUSE5", "247"}}},
    {"UpdiFuseReadFromTheChip", true,
     [](auto& t) {
         t.updi->Target().Fuses()[5] = 0xF7;
         t.Trigger("ReadFuses");
         ASSERT_EQ(t.window->LampName(), "greenled1.jpg") << t.window->StatusText;
     },
     {{"CONFIG", "FUSE5", "247"}}},
    {"UserRowFileLoaded", true,
     [](auto& t) {
         t.prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(t.other));
         t.Trigger("LoadUser");
     },
     {{"CONFIG", "USERFILE", "{dir}/other.hex"}}},
    {"UpdiFusesTabLooked", true, [](auto& t) { t.Trigger("ViewFuses"); }, Nothing},
};

// Every value a project file holds marks the open project modified when the
// operator changes it, by whatever control or route: closing then asks, and Yes
// saves the new value. A look that changes nothing asks nothing and leaves the
// file as it was.
TEST_P(ProjectChangeRoutes, ClosingAsksForEveryChangeAndOnlyForAChange) {
    const TChangeRoute& route = GetParam();
    if (route.NeedsToolchain && !HaveAvrToolchain()) GTEST_SKIP() << "the AVR toolchain is not installed";
    OpenProject(route.Updi);
    if (HasFatalFailure()) return;
    const std::string before = ReadBytes(project);
    route.Act(*this);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(prompter.Done()) << "a scripted prompt was not asked";
    EXPECT_EQ(window->ProjectModified(), !route.Changed.empty());
    const std::size_t shown = prompter.Shown.size();
    if (!route.Changed.empty()) {
        prompter.ExpectAnswer(TAnswer::Yes);
        prompter.ExpectFile(TKind::SaveFile, QString::fromStdString(project));
    }
    window->close();
    EXPECT_EQ(window->Project, nullptr) << "the window did not close";
    EXPECT_TRUE(prompter.Done()) << "closing did not ask";
    if (route.Changed.empty()) {
        EXPECT_EQ(prompter.Shown.size(), shown) << "closing asked";
        EXPECT_EQ(ReadBytes(project), before);
        return;
    }
    ASSERT_GT(prompter.Shown.size(), shown);
    EXPECT_TRUE(prompter.Shown[shown].Text.startsWith(
        QString::fromStdString("Do you want to save Project " + project + "?")))
        << prompter.Shown[shown].Text.toStdString();
    const TIniFile saved = TIniFile::ReadFrom(project);
    for (const TSavedValue& value : route.Changed) {
        const std::string* text = saved.Find(value.Section, value.Key);
        EXPECT_EQ(text ? *text : "(none)", Expand(value.Value)) << value.Section << "/" << value.Key;
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, ProjectChangeRoutes, ::testing::ValuesIn(ChangeRoutes),
                         [](const ::testing::TestParamInfo<TChangeRoute>& info) {
                             return std::string(info.param.Name);
                         });

}  // namespace
}  // namespace telvari::test
