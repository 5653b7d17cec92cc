#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <functional>
#include <set>

#include "app/AutoProgramOptions.h"
#include "core/Device.h"
#include "e2e/PlugAndProgSim.h"
#include "ui/dialogs/AutoProgramDialog.h"

namespace telvari::test {
namespace {

// Auto-program options kept from work with another device, used with a device
// that lacks some of their steps: what the options dialog offers and what F5 runs
// must agree.
class AutoProgramStepsSim : public PlugAndProgSim {
protected:
    void Store(const std::set<int>& items) {
        for (int i = 0; i < AutoProgramItemCount; ++i)
            window->Settings->SetValue("AUTOPROGRAM", std::to_string(i), items.contains(i), 1);
        window->Settings->SetValue("PROJECT", "Version", 2, 1);
    }
};

TEST_F(AutoProgramStepsSim, StepsTheDeviceLacksAreNeitherOfferedNorRun) {
    // What each device lacks, by its data sheet: the User Row and the Boot Row
    // belong to UPDI devices, and of those only some have a Boot Row; UPDI
    // devices keep their lock in a fuse and calibrate their oscillator themselves;
    // the ATtiny10 has no EEPROM.
    const struct {
        TDeviceOnBus Target;
        std::set<int> NotOffered;
        std::set<int> NotRun;
    } cases[] = {
        {Atmega328, {apUserRow, apBootRow}, {}},
        {Attiny10, {apUserRow, apBootRow}, {apReadEEPROM, apProgramEEPROM, apVerifyEEPROM}},
        {Atmega128, {apUserRow, apBootRow}, {}},
        {Attiny1614, {apCalibration, apBootRow, apLockBits}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Target.Device);
        Select(c.Target);
        std::set<int> lacking = c.NotOffered;
        lacking.insert(c.NotRun.begin(), c.NotRun.end());
        // Something to program, so that a step that does run has no empty image to stop at.
        for (const TMemory memory : {TMemory::Flash, TMemory::EEPROM, TMemory::UserRow, TMemory::BootRow})
            if (window->Image(memory).GetSize() > 0) window->Image(memory).SetValue(0, 0x12);

        // Offered: by the options command.
        Store(lacking);
        prompter.ExpectDialog([&c](QDialog& shown) {
            auto& dialog = dynamic_cast<TAutoProgramDialog&>(shown);
            for (int i = 0; i < AutoProgramItemCount; ++i) {
                const bool offered = !c.NotOffered.contains(i);
                EXPECT_EQ(dialog.ItemEnabled(i), offered) << "item " << i;
                if (!offered) EXPECT_EQ(dialog.Items->item(i)->checkState(), Qt::Unchecked) << "item " << i;
            }
            return QDialog::Rejected;
        });
        window->Action("AutoProgramOptions")->trigger();
        EXPECT_TRUE(prompter.Done());

        // Run: the stored options name only steps the device lacks, so the run has
        // nothing to do.
        Store(lacking);
        const int first = window->StatusList()->count();
        window->Action("AutoProgram")->trigger();
        const QStringList lines = LinesFrom(first);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.first(), "Auto Programming Device");
        EXPECT_TRUE(lines.back().startsWith("Auto Program: Complete (")) << lines.join("\n").toStdString();
        EXPECT_EQ(lines.size(), 2) << lines.join("\n").toStdString();
    }
}

// The User Row and Boot Row files of a UPDI device stay remembered when the
// kind or device changes. A device without the row neither offers its reload nor
// reloads it in F5 or F8, which go on to program the Flash file loaded since.
TEST_F(AutoProgramStepsSim, ReloadsPassOverTheMemoriesTheDeviceLacks) {
    using TKind = TScriptedPrompter::TKind;
    const auto load = [this](const char* action, const std::string& file) {
        prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(file));
        window->Action(action)->trigger();
        ASSERT_EQ(window->LampName(), "greenled1.jpg") << action << ": " << LastLine().toStdString();
    };
    const std::string user = dir.File("user.hex");
    const std::string boot = dir.File("boot.hex");
    const std::string flash = dir.File("flash.hex");
    WriteBytes(user, ":0200000055AAFF\r\n:00000001FF\r\n");
    WriteBytes(boot, ":02000000A55AFF\r\n:00000001FF\r\n");
    WriteBytes(flash, ":10000000000102030405060708090A0B0C0D0E0F78\r\n:00000001FF\r\n");
    Select({"MORVEX UPDI", 256, "AVR16EB32", Updi});
    load("LoadUser", user);
    load("LoadBootrow", boot);

    const std::pair<TMemory, const char*> reloads[] = {{TMemory::Flash, "ReloadFlash"},
                                                       {TMemory::EEPROM, "ReloadEEPROM"},
                                                       {TMemory::UserRow, "reloaduser"},
                                                       {TMemory::BootRow, "ReloadBootrow"}};
    // By their data sheets: the rows belong to UPDI devices, the Boot Row only to
    // some of those, and the ATtiny10 has no EEPROM.
    const struct {
        TDeviceOnBus Target;
        std::set<TMemory> Lacking;
        // The ISP connection finds a faster speed than the one the AVR EB chose, and says so.
        bool SpeedAnnounced;
    } cases[] = {
        {Atmega328, {TMemory::UserRow, TMemory::BootRow}, true},
        {Attiny10, {TMemory::EEPROM, TMemory::UserRow, TMemory::BootRow}, false},
        {Atmega128, {TMemory::UserRow, TMemory::BootRow}, false},
        {Attiny1614, {TMemory::BootRow}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Target.Device);
        if (c.SpeedAnnounced) prompter.Expect(TKind::Message);
        Select(c.Target);
        load("LoadFlash", flash);
        ASSERT_EQ(window->UserRowFileName, user) << "the User Row file is no longer remembered";
        // Every memory but the EEPROM has a file now.
        window->UpdateActions();
        for (const auto& [memory, action] : reloads)
            EXPECT_EQ(window->Action(action)->isEnabled(), memory != TMemory::EEPROM && !c.Lacking.contains(memory))
                << action;

        Store({apReloadFiles, apErase, apProgramFlash, apVerifyFlash});
        int first = window->StatusList()->count();
        window->Action("AutoProgram")->trigger();
        EXPECT_TRUE(LastLine().startsWith("Auto Program: Complete (")) << LinesFrom(first).join("\n").toStdString();
        EXPECT_EQ(window->Image(TMemory::Flash).GetValue(15), 0x0F);

        polls = 0;
        first = window->StatusList()->count();
        Run(1);
        EXPECT_EQ(LinesFrom(first).filter("Auto Program: Complete (").size(), 1)
            << LinesFrom(first).join("\n").toStdString();
        EXPECT_TRUE(LinesFrom(first).filter("Warning").isEmpty()) << LinesFrom(first).join("\n").toStdString();
    }
}

}  // namespace
}  // namespace telvari::test
