#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <string>

#include "core/Device.h"
#include "core/HexList.h"
#include "ui/commands/CommandsWindowFixture.h"
#include "ui/dialogs/ChecksumDialog.h"
#include "ui/dialogs/IspSetupDialog.h"
#include "ui/dialogs/UpdiSetupDialog.h"
#include "ui/dialogs/UsbParametersDialog.h"
#include "ui/window/QtPrompter.h"
#include "ui/window/QuickSearchForm.h"
#include "ui/window/MouseActions.h"

namespace telvari::test {
namespace {

void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Shows a dialog the window opened and makes it the active window, as the
// platform does with a modal dialog.
void ShowActive(QWidget& dialog) {
    dialog.show();
    dialog.activateWindow();
    Settle();
    ASSERT_TRUE(dialog.isActiveWindow());
}

// A notch over `list` in the direction in which it has a next entry.
void NotchToAnotherEntry(QComboBox& list) {
    WheelNotch(list, list.currentIndex() + 1 < list.count() ? -120 : 120);
    Settle();
}

// What the operator does with the list before closing the dialog with OK.
enum class THand { Untouched, Resting, Chosen };

void Work(QComboBox& list, THand hand) {
    if (hand == THand::Untouched) return;
    if (hand == THand::Resting) {
        // Brought there, never clicked.
        BringPointer(list);
    } else {
        ClickList(list);
    }
    NotchToAnotherEntry(list);
}

class DialogWheelTest : public CommandsWindowFixture {
protected:
    void SetUp() override {
        CommandsWindowFixture::SetUp();
        Select("ATmega328", "MORVEX ISP");
    }
};

const struct TDialogCase {
    const char* Name;
    // Shows the dialog through the window's prompter and returns what it handed back.
    std::function<std::string(TMainWindow&, TPrompter&)> Run;
    // The list in the dialog shown; it may first need the operator's typing.
    std::function<QComboBox*(QDialog&)> List;
} DialogCases[] = {
    {"ISP Configuration: speed",
     [](TMainWindow& window, TPrompter& prompter) {
         Tfbrenlow dialog(&window);
         TIspSetupValues values;
         values.LinkType = 3;
         values.SpeedIndex = 2;
         values.UsbLatencyText = "5";
         dialog.Execute(prompter, values, "QT000001");
         return std::to_string(values.SpeedIndex);
     },
     [](QDialog& dialog) { return static_cast<Tfbrenlow&>(dialog).scksel; }},
    {"UPDI Setup: clock",
     [](TMainWindow& window, TPrompter& prompter) {
         TUpdiForm dialog(&window);
         TUpdiSetupValues values;
         values.HardwareName = "MORVEX UPDI";
         values.ClockIndex = 1;
         values.UsbLatencyText = "5";
         dialog.Execute(prompter, values, DeviceList().FindByName("ATtiny1614"), ModeUpdi, "QT000001");
         return std::to_string(values.ClockIndex) + (values.ClockChanged ? " changed" : "");
     },
     [](QDialog& dialog) { return static_cast<TUpdiForm&>(dialog).UpdiClock; }},
    {"USB parameters: baud rate",
     [](TMainWindow& window, TPrompter& prompter) {
         TUSBtestfrm dialog(&window);
         dialog.Execute(prompter);
         return std::to_string(dialog.BaudValue);
     },
     [](QDialog& dialog) { return static_cast<TUSBtestfrm&>(dialog).BaudRate; }},
    {"Checksums: kind",
     [](TMainWindow& window, TPrompter& prompter) {
         TCheckSumBox dialog(&window);
         THexList flash;
         flash.SetSize(1024);
         dialog.Execute(prompter, &flash, nullptr);
         return dialog.ComboBox1->currentText().toStdString();
     },
     [](QDialog& dialog) { return static_cast<TCheckSumBox&>(dialog).ComboBox1; }},
    {"Quick Find: device",
     [](TMainWindow& window, TPrompter&) {
         window.Action("Quickfind")->trigger();
         return window.Project->Device->Name;
     },
     [](QDialog& dialog) {
         auto& form = static_cast<TQuickSearchForm&>(dialog);
         QTest::keyClicks(form.QuickSearch(), "mega8");
         Settle();
         return form.PossibleDevices();
     }},
};

// A list of a dialog that the operator never clicked, the pointer brought onto
// it, keeps its entry at a notch, and the dialog hands back what it would have
// untouched; once the operator clicked it, the notch takes the next entry.
TEST_F(DialogWheelTest, NotchChangesADialogsListOnlyOnceChosen) {
    for (const TDialogCase& c : DialogCases) {
        SCOPED_TRACE(c.Name);
        std::string handedBack[3];
        for (const THand hand : {THand::Untouched, THand::Resting, THand::Chosen}) {
            prompter.OnDialog = [&](QDialog& dialog) {
                ShowActive(dialog);
                QComboBox* list = c.List(dialog);
                EXPECT_GT(list->count(), 1);
                Work(*list, hand);
                return static_cast<int>(QDialog::Accepted);
            };
            handedBack[static_cast<int>(hand)] = c.Run(*window, prompter);
        }
        const std::string& untouched = handedBack[static_cast<int>(THand::Untouched)];
        EXPECT_EQ(handedBack[static_cast<int>(THand::Resting)], untouched);
        EXPECT_NE(handedBack[static_cast<int>(THand::Chosen)], untouched);
    }
}

// The program's own save dialog: a notch over its file type list, not chosen,
// keeps the type the dialog offered, and with it the file's extension and format.
TEST_F(DialogWheelTest, NotchOverTheSaveDialogsTypeListNotChosenKeepsTheType) {
    TQtPrompter qtPrompter;
    qtPrompter.SetParent(window.get());
    const QString folder = QString::fromStdString(dir.Path().string());
    QString chosen;
    int chosenType = 0;
    qtPrompter.OpenSaveFileName("Saving Flash Buffer", window->FlashSaveFilter, 2, folder + "/flash.hex", "hex",
                                [&](const QString& name, int type) {
                                    chosen = name;
                                    chosenType = type;
                                });
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    ShowActive(*dialog);
    auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    BringPointer(*types);
    NotchToAnotherEntry(*types);
    EXPECT_EQ(types->currentIndex(), 1);
    auto* nameBox = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(nameBox, nullptr);
    QTest::keyClick(nameBox, Qt::Key_Return);
    Settle();
    EXPECT_EQ(chosen, folder + "/flash.hex");
    EXPECT_EQ(chosenType, 2);
}

}  // namespace
}  // namespace telvari::test
