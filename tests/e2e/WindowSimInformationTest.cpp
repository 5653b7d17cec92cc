#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "e2e/WindowSimFixture.h"
#include "ui/dialogs/InformationDialog.h"

namespace telvari::test {
namespace {

// The USB ISP driver fills the information dialog from the simulated programmer,
// and Copy to Clipboard hands on exactly what the dialog shows.
TEST_F(WindowSim, ProgrammerInformationShowsWhatTheProgrammerReports) {
    QStringList listed;
    QString firmware;
    QString software;
    QGuiApplication::clipboard()->clear();
    prompter.ExpectDialog([&](QDialog& dialog) {
        auto& info = dynamic_cast<TFISPStat&>(dialog);
        software = info.SoftRev->text();
        firmware = info.FirmRev->text();
        for (int i = 0; i < info.AddInfo->count(); ++i) listed << info.AddInfo->item(i)->text();
        info.Button2->click();
        return QDialog::Accepted;
    });
    window->Action("ProgrammerStatus")->trigger();
    EXPECT_EQ(software.toStdString(), window->FI.FileVersion);
    EXPECT_EQ(firmware, "3.73");
    ASSERT_GE(listed.size(), 3);
    EXPECT_EQ(listed.first(), "======== General Information =======");
    EXPECT_TRUE(listed.contains("Device Selected: ATmega328"));
    EXPECT_TRUE(listed.contains("Target Device Signature: 1E950F (OK)"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), InformationClipboardText(software, firmware, listed));
    EXPECT_EQ(LastLine(), "Status: Operation Complete - 00:00");
}

}  // namespace
}  // namespace telvari::test
