#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "ui/dialogs/InformationDialog.h"
#include "ui/window/WindowFixture.h"

namespace telvari::test {
namespace {

TEST(InformationClipboardText, HeadingLinesThenEveryInformationLine) {
    EXPECT_EQ(InformationClipboardText("1.0", "Firmware 0373", {}),
              "ISP Information\r\nISP Software Revision: 1.0\r\nISP Firmware Revision: Firmware 0373\r\n"
              "Additional Information:\r\n");
    EXPECT_EQ(InformationClipboardText("", "", {"USB Serial: A1", ""}),
              "ISP Information\r\nISP Software Revision: \r\nISP Firmware Revision: \r\nAdditional Information:\r\n"
              "USB Serial: A1\r\n\r\n");
}

class InformationDialogTest : public WindowTest {};

TEST_F(InformationDialogTest, ProgrammerInformationFillsTheDialogAndCopies) {
    Start();
    QGuiApplication::clipboard()->clear();
    prompter.ExpectDialog([](QDialog& dialog) {
        auto& info = dynamic_cast<TFISPStat&>(dialog);
        EXPECT_EQ(info.windowTitle(), "ISP Information");
        EXPECT_EQ(info.FirmRev->text(), "Firmware 0373");
        EXPECT_EQ(info.AddInfo->count(), 0);
        EXPECT_TRUE(info.CloseButton->isDefault());
        info.Button2->click();
        return QDialog::Accepted;
    });
    Trigger("ProgrammerStatus");
    const QString version = QString::fromStdString(window->FI.FileVersion);
    EXPECT_FALSE(version.isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              InformationClipboardText(version, "Firmware 0373", {}));
    EXPECT_EQ(LastLine(), "Status: Operation Complete - 00:00");
}

TEST_F(InformationDialogTest, InformationLinesAreListedInOrder) {
    TFISPStat dialog;
    QStringList listed;
    prompter.ExpectDialog([&](QDialog&) {
        for (int i = 0; i < dialog.AddInfo->count(); ++i) listed << dialog.AddInfo->item(i)->text();
        return QDialog::Accepted;
    });
    dialog.ShowInfo(prompter, "1.2", "3.4", {"first", "second"});
    EXPECT_EQ(dialog.SoftRev->text(), "1.2");
    EXPECT_EQ(listed, (QStringList{"first", "second"}));
}

}  // namespace
}  // namespace telvari::test
