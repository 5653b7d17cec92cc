#include <QMenu>
#include <QMenuBar>
#include <algorithm>

#include "tests/e2e/WindowSimFixture.h"
#include "ui/commands/SupportCommands.h"
#include "ui/hexview/HexWindow.h"

namespace telvari::test {
namespace {

using TKind = TScriptedPrompter::TKind;

class SupportSim : public WindowSim {
protected:
    void SetUp() override {
        WindowSim::SetUp();
        window->findChild<TSupportCommands*>()->Seed(11);
    }
    void Trigger(const char* name) { window->Action(name)->trigger(); }
    // Status lines carry the operation's time after the text.
    static bool Reported(const QStringList& lines, const char* text) {
        return std::any_of(lines.begin(), lines.end(), [text](const QString& line) { return line.startsWith(text); });
    }
};

TEST_F(SupportSim, MenuIsHiddenWithItsItemsInOrderAndNoShortcuts) {
    auto* support = window->menuBar()->findChild<QMenu*>("Support1");
    ASSERT_NE(support, nullptr);
    EXPECT_FALSE(support->menuAction()->isVisible());
    QStringList items;
    for (QAction* action : support->actions()) {
        if (QMenu* sub = action->menu()) {
            for (QAction* inner : sub->actions()) {
                items << sub->title() + " > " + inner->text();
                EXPECT_TRUE(inner->shortcut().isEmpty()) << inner->text().toStdString();
            }
        } else {
            items << action->text();
        }
    }
    EXPECT_EQ(items, (QStringList{"Generate Test Files > Random Data",
                                  "Generate Test Files > Generate Paged Test File",
                                  "Generate Test Files > Fill With X Pages of Data", "Build Tools > Encode File",
                                  "Build Tools > Copy device list to clipboard.", "Test Routines > Programming",
                                  "Test Routines > New 'Z' command", "USBconfig"}));
    // The items still run through their actions; the ATmega328 has 128-byte pages.
    EXPECT_TRUE(window->Action("PageFile")->isEnabled());
}

TEST_F(SupportSim, FillWithPagesFillsThatManyPagesAndAllEeprom) {
    prompter.ExpectFile(TKind::Input, "3");
    Trigger("FillWithXPagesofData1");
    const THexList& flash = window->Image(TMemory::Flash);
    EXPECT_NE(flash.GetValue(383), 0xFF);
    EXPECT_EQ(flash.GetValue(384), 0xFF);
    EXPECT_EQ(flash.GetUsedSize(), 384u);
    const THexList& eeprom = window->Image(TMemory::EEPROM);
    EXPECT_NE(eeprom.GetValue(eeprom.GetSize() - 1), 0xFF);
    EXPECT_NE(eeprom.GetValue(0), 0xFF);

    prompter.ExpectFile(TKind::Input, "100000");
    Trigger("FillWithXPagesofData1");
    EXPECT_EQ(flash.GetUsedSize(), flash.GetSize());
}

TEST_F(SupportSim, FillWithPagesRefusesTextThatIsNoNumberAndCancelDoesNothing) {
    prompter.ExpectFile(TKind::Input, "3x");
    prompter.Expect(TKind::Message);
    Trigger("FillWithXPagesofData1");
    EXPECT_EQ(prompter.Shown.back().Text, "Please enter a decimal numer");
    prompter.Expect(TKind::Input, false);
    Trigger("FillWithXPagesofData1");
    EXPECT_EQ(window->Image(TMemory::Flash).GetUsedSize(), 0u);
    EXPECT_EQ(window->Image(TMemory::EEPROM).GetUsedSize(), 0u);
}

TEST_F(SupportSim, RandomDataAndPagedFileFillTheImages) {
    Trigger("RandomData1");
    EXPECT_EQ(window->Image(TMemory::Flash).GetUsedSize(), window->Image(TMemory::Flash).GetSize());
    EXPECT_EQ(window->Image(TMemory::EEPROM).GetUsedSize(), window->Image(TMemory::EEPROM).GetSize());
    window->ClearView(TMemory::Flash);
    Trigger("PageFile");
    const THexList& flash = window->Image(TMemory::Flash);
    EXPECT_EQ(flash.GetValue(129), 0x01);
    EXPECT_EQ(flash.GetValue(254), 0xDD);
    EXPECT_EQ(flash.GetValue(130), 0xFF);
}

TEST_F(SupportSim, SelfTestPassesOnAWorkingTarget) {
    const int first = window->StatusList()->count();
    Trigger("Programming1");
    const QStringList lines = LinesFrom(first);
    for (const char* text :
         {"Prep1: Complete", "Prep2: Complete",
          "Prep3: Complete - 0 patterns failed, total of 0 bytes of invalid data",
          "Prep4: Complete - total of 0 bytes of invalid data",
          "Prep5: Complete - 0 patterns failed, total of 0 bytes of invalid data",
          "Prep6: Complete - total of 0 bytes of invalid data", "Prep7: Complete - 0 tries failed"})
        EXPECT_TRUE(Reported(lines, text)) << text;
    EXPECT_TRUE(LastLine().startsWith("Prep7: Complete - 0 tries failed"));
    EXPECT_FALSE(window->Busy());
    // The last stage erased the Flash and wrote the last random EEPROM image.
    EXPECT_EQ(TargetFlash()[100], 0xFF);
    EXPECT_EQ(firmware->Target().Eeprom()[100], window->Image(TMemory::EEPROM).GetValue(100));
}

}  // namespace
}  // namespace telvari::test
