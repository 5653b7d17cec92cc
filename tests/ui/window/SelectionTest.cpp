#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>
#include <functional>

#include "core/TextHelpers.h"
#include "fuses/forms/ClassicFuseForm.h"
#include "fuses/forms/UpdiFusesForm.h"
#include "ui/window/QuickSearchForm.h"
#include "ui/window/WindowFixture.h"

namespace telvari::test {
namespace {

// The first device of the list with the mode and feature element (or without it).
const TDevice* FindDevice(std::uint16_t mode, unsigned element, bool present = true) {
    const TDeviceList& list = DeviceList();
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TDevice& device = list.GetItem(i);
        if ((device.ModeMask & mode) && device.HasFeature(mode, element) == present) return &device;
    }
    return nullptr;
}

class Selection : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Start();
        Target().Calls.clear();
    }
    void ChooseDevice(const std::string& name) {
        window->DeviceSelector()->setCurrentText(QString::fromStdString(name));
        emit window->DeviceSelector()->activated(window->DeviceSelector()->currentIndex());
    }
    void ChooseKind(const std::string& name) {
        window->HardwareSelector()->setCurrentText(QString::fromStdString(name));
        emit window->HardwareSelector()->activated(window->HardwareSelector()->currentIndex());
    }
    bool TabShown(TMemory memory) const {
        return window->Tabs()->isTabVisible(window->Tabs()->indexOf(window->Tab(memory)));
    }
};

TEST_F(Selection, DeviceChangeReplacesTheProgrammerAndReports) {
    window->ProjectFileName = "/p/b.prj";
    window->FlashFileName = "a.hex";
    window->StatusList()->clear();
    ChooseDevice("ATtiny85");
    ASSERT_EQ(window->Project->Device->Name, "ATtiny85");
    EXPECT_EQ(window->Programmer->Device, window->Project->Device);
    EXPECT_TRUE(window->DeviceChanged);
    EXPECT_EQ(Target().Calls.front(), "CloseProgrammer");
    EXPECT_EQ(StatusLines(), (QStringList{"Attempting to switch to Device:ATtiny85 Hardware:MORVEX ISP",
                                          "ISP Initialized; Detected Device: ATmega328 with Signature: 1E950F - 00:00"}));
    EXPECT_EQ(Hint(), "HINT: If the device signatures are incorrect please first check the speed in setup screen");
    EXPECT_TRUE(window->ProjectFileName.empty());
    EXPECT_TRUE(window->FlashFileName.empty());
    EXPECT_EQ(window->windowTitle(), "TELVARI");
    EXPECT_EQ(window->Settings->GetString("ENVIRONMENT", "LASTHARDWARE", ""), "MORVEX ISP");
}

// Every way of selecting drops the project and the Flash file from the caption,
// also when the Flash page was already the one shown.
TEST_F(Selection, EverySelectionClearsTheCaption) {
    const struct {
        const char* Way;
        std::function<void()> Select;
    } ways[] = {
        {"device selector", [this] { ChooseDevice("ATtiny85"); }},
        {"kind selector", [this] { ChooseKind("MORVEX UPDI"); }},
        {"Quick Find",
         [this] {
             prompter.ExpectDialog([](QDialog& dialog) {
                 auto& form = static_cast<TQuickSearchForm&>(dialog);
                 form.QuickSearch()->setText("ATmega128");
                 form.QuickSearchChange();
                 return int(QDialog::Accepted);
             });
             Trigger("Quickfind");
         }},
        {"swap dialog",
         [this] {
             Target().SwapSignature = "1E930B";
             prompter.ExpectSwap(true, false);
             Trigger("ResetIt");
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.Way);
        const std::string before = window->Project->Device->Name;
        window->Tabs()->setCurrentWidget(window->Tab(TMemory::Flash));
        window->ProjectFileName = "/w/b.prj";
        window->Project->Flash.FileName = "/w/a.hex";
        window->FlashTabShow();
        ASSERT_EQ(window->windowTitle(), "TELVARI - Flash: a.hex - Project: b.prj");
        way.Select();
        EXPECT_NE(window->Project->Device->Name, before);
        EXPECT_EQ(window->windowTitle(), "TELVARI");
    }
}

TEST_F(Selection, SameKindAndDeviceDoesNothing) {
    const TISPProgrammer* old = window->Programmer.get();
    ChooseDevice(window->Project->Device->Name);
    EXPECT_EQ(window->Programmer.get(), old);
    EXPECT_TRUE(Target().Calls.empty());
}

TEST_F(Selection, KindChangeShowsTheTabsOfTheKind) {
    const TDevice* bootRow = FindDevice(ModeUpdi, 46);
    ASSERT_NE(bootRow, nullptr);
    ChooseKind("MORVEX UPDI");
    ChooseDevice(bootRow->Name);
    EXPECT_EQ(window->Project->Device, bootRow);
    EXPECT_TRUE(TabShown(TMemory::BootRow));
    EXPECT_EQ(window->Project->BootRow.GetSize(), 64u);
    EXPECT_TRUE(TabShown(TMemory::UserRow));
    EXPECT_GT(window->Project->UserRow.GetSize(), 0u);
    EXPECT_EQ(window->Action("ProgramFuses")->text(), "Fuses/Lockbits");
    EXPECT_FALSE(window->Action("HardwareDiagnostics1")->isEnabled());
    EXPECT_EQ(Hint(), "HINT: Normal UPDI entry set not 12V");

    ChooseKind("MORVEX ISP");
    EXPECT_FALSE(TabShown(TMemory::UserRow));
    EXPECT_FALSE(TabShown(TMemory::BootRow));
    EXPECT_EQ(window->Project->UserRow.GetSize(), 0u);
    EXPECT_EQ(window->Action("ProgramFuses")->text(), "Fuses");
    EXPECT_TRUE(window->Action("HardwareDiagnostics1")->isEnabled());
    // The UPDI device is not an ISP device: the kind's first device is taken.
    EXPECT_EQ(window->Project->Device, DeviceList().FirstForMode(ModeIsp));
    EXPECT_EQ(Target().Calls.back(), "ConnectTargetEx");
}

TEST_F(Selection, LeavingJtagForIspWarnsAboutPowerCycling) {
    ChooseKind("MORVEX JTAG");
    EXPECT_EQ(window->Programmer->HardwareName, "MORVEX JTAG");
    prompter.Expect(TScriptedPrompter::TKind::Message);
    ChooseKind("MORVEX ISP");
    EXPECT_TRUE(prompter.Shown.back().Text.startsWith("When swapping between the JTAG Programmer and Serial Programmer, "));
    EXPECT_EQ(window->Programmer->HardwareName, "MORVEX ISP");
}

TEST_F(Selection, UserRowCommandsRunForTheUpdiKind) {
    const TDevice* device = FindDevice(ModeUpdi, 46);
    ASSERT_NE(device, nullptr);
    ChooseKind("MORVEX UPDI");
    ChooseDevice(device->Name);
    Target().Calls.clear();
    window->Project->UserRow.SetValue(0, 1);
    for (const char* name : {"ProgramUser", "ReadUser", "VerifyUser", "ProgramBootrow", "readbootrow", "VerifyBootrow"})
        Trigger(name);
    EXPECT_EQ(Target().Calls, (std::vector<std::string>{"ProgramUserRow", "ReadUserRow", "VerifyUserRow",
                                                        "ProgramBootRow", "ReadBootRow", "VerifyBootRow"}));
    EXPECT_EQ(Hint(), "HINT:  ");
}

TEST_F(Selection, HostsTheFuseEditorOfTheKind) {
    auto* classic = qobject_cast<TClassicFuseForm*>(window->FuseForm);
    ASSERT_NE(classic, nullptr);
    EXPECT_EQ(window->UpdiFuseForm, nullptr);
    EXPECT_TRUE(classic->isVisibleTo(window->FuseHost()));

    // A chosen device shows its factory defaults.
    ChooseDevice("ATmega328");
    classic = qobject_cast<TClassicFuseForm*>(window->FuseForm);
    ASSERT_NE(classic, nullptr);
    const TDeviceOptions* options = window->Project->Device->OptionsForMode(ModeIsp);
    EXPECT_EQ(classic->GetLowFuse(), options->LowFuse->Default);
    EXPECT_EQ(classic->GetHighFuse(), options->HighFuse->Default);
    EXPECT_EQ(window->Action("ReadFuses")->text(), "Fuses");

    // Shutdown hands the editor's values to the programmer.
    classic->SetLowFuse(options->LowFuse->WriteLayout, "01010010");
    window->StoreFuseEditorValues();
    EXPECT_EQ(window->Programmer->LastLowFuse, BinStrToByte(classic->GetLowFuse()));

    ChooseKind("MORVEX UPDI");
    EXPECT_EQ(window->FuseForm, nullptr);
    EXPECT_NE(qobject_cast<TUpdiFusesForm*>(window->UpdiFuseForm), nullptr);
    EXPECT_EQ(window->Action("ReadFuses")->text(), "Fuses/Lockbits");
    EXPECT_EQ(window->FuseHost()->findChildren<TFuseEditorForm*>().size(), 1);
}

TEST_F(Selection, TwelveVoltEntryForUpdiDevicesWithAGenerator) {
    const TDevice* device = FindDevice(ModeUpdi, 39);
    ASSERT_NE(device, nullptr);
    ChooseKind("MORVEX UPDI");
    ChooseDevice(device->Name);
    QAction* entry = window->Action("Action12v");
    window->UpdateActions();
    EXPECT_FALSE(entry->isEnabled()) << "no generator answered yet";
    window->Programmer->Has12VGenerator = true;
    window->UpdateActions();
    ASSERT_TRUE(entry->isEnabled());
    EXPECT_FALSE(entry->isChecked());
    entry->trigger();
    EXPECT_TRUE(window->Programmer->Pulse12V);
    EXPECT_TRUE(entry->isChecked());
    EXPECT_TRUE(window->Settings->GetBool("MORVEX UPDI", "PULSE12V", false));
    window->StartOp("Busy", "");
    EXPECT_FALSE(entry->isEnabled());
    window->EndOp("", "");
}

TEST_F(Selection, DeviceSpecificSpeeds) {
    const TDevice* older = FindDevice(ModeIsp, 21);
    ASSERT_NE(older, nullptr);
    ChooseDevice("ATtiny85");
    window->StatusList()->clear();
    ChooseDevice(older->Name);
    EXPECT_EQ(ProgrammerGlobals().SckSlowdown, 1);
    EXPECT_EQ(StatusLines().size(), 2) << "the speed notice adds no line";
    ChooseDevice("ATtiny2313");
    EXPECT_EQ(ProgrammerGlobals().SckSlowdown, 5);
}

TEST_F(Selection, OlderDeviceNoticeShowsOrangeWithItsHint) {
    const TDevice* older = FindDevice(ModeIsp, 21);
    ASSERT_NE(older, nullptr);
    window->SkipConnect = true;
    window->RunCommand([&] { window->SelectHardwareAndDevice(older->Name, "MORVEX ISP"); });
    EXPECT_EQ(Hint(), "HINT: A slower speed has been selected because an older device was selected");
    EXPECT_EQ(window->LampName(), "orangeled1.jpg");
    EXPECT_TRUE(window->Busy()) << "the caller ends the operation";
    window->EndOp("", "");
}

TEST_F(Selection, DeviceNameFromSignature) {
    EXPECT_EQ(window->DeviceNameFromSignature("1E950F"), "ATmega328");
    EXPECT_EQ(window->DeviceNameFromSignature("123456"), "Unknown");
    EXPECT_EQ(window->DeviceNameFromSignature(""), "Unknown");
}

TEST_F(Selection, SwapEndsTheCommandThatAskedAndIsCarriedOutAfterIt) {
    Target().SwapSignature = "1E930B";  // ATtiny85
    prompter.ExpectSwap(true, false);
    window->StatusList()->clear();
    Trigger("ResetIt");
    EXPECT_EQ(prompter.Shown.back().Text, "ATtiny85 detected.\r\n\r\nWould you like to swap to this device?");
    ASSERT_EQ(window->Project->Device->Name, "ATtiny85");
    // The connect that asked went no further: nothing reports the chip found as
    // the device it is not.
    EXPECT_EQ(StatusLines().mid(0, 2),
              (QStringList{"Reset: Resetting ISP", "Attempting to switch to Device:ATtiny85 Hardware:MORVEX ISP"}));
    EXPECT_EQ(LastLine(), "ISP Initialized; Detected Device: ATtiny85 with Signature: 1E930B - 00:00");
    EXPECT_TRUE(window->DeviceChanged);
}

TEST_F(Selection, SwapAnswersThatChangeNothing) {
    Target().SwapSignature = "FFFFFF";
    prompter.ExpectSwap(true, false);
    const TDevice* device = window->Project->Device;
    Trigger("ResetIt");
    EXPECT_EQ(window->Project->Device, device);

    Target().SwapSignature = "1E930B";
    prompter.ExpectSwap(false, true);
    Trigger("ResetIt");
    EXPECT_EQ(window->Project->Device, device);
    EXPECT_FALSE(window->ViewOption(TViewOption::SignatureCheck));
    // No more questions once "Dont Ask Again" is checked.
    Target().SwapSignature = "1E930B";
    Trigger("ResetIt");
    window->Action("SignatureCheck1")->trigger();
    EXPECT_FALSE(window->DontAskAgain);
}

TEST_F(Selection, FailingConnectionRevertsToTheLastOne) {
    window->Host().SetConnections({"QT000001", "QT000002"});
    window->Host().SelectConnection(0);
    int opens = 0;
    bool lockedWhileReopening = false;
    Target().Fail["OpenProgrammer"] = [&] {
        if (++opens == 1) throw EISPException("ISP is not responding, check your communications settings", "", "");
        lockedWhileReopening = window->Busy() && !window->Action("ProgramFlash")->isEnabled();
    };
    window->StatusList()->clear();
    window->ConnectionSelector()->setCurrentIndex(1);
    emit window->ConnectionSelector()->activated(1);
    EXPECT_EQ(window->ConnectionSelector()->currentIndex(), 0);
    EXPECT_EQ(StatusLines(), (QStringList{"Swapping Programmer", "Reverting to last connection",
                                          "ISP Initialized; Detected Device: ATmega328 with Signature: 1E950F - 00:00"}));
    EXPECT_EQ(opens, 2);
    EXPECT_TRUE(lockedWhileReopening) << "the failed first attempt does not unlock the window";
    EXPECT_FALSE(window->Busy());
}

TEST_F(Selection, QuickFindListsMatchesAndSelects) {
    prompter.ExpectDialog([](QDialog& dialog) {
        auto& form = static_cast<TQuickSearchForm&>(dialog);
        form.QuickSearch()->setText("mega8");
        form.QuickSearchChange();
        for (int i = 0; i < form.PossibleDevices()->count(); ++i)
            EXPECT_TRUE(form.PossibleDevices()->itemText(i).toUpper().contains("MEGA8"));
        EXPECT_GT(form.PossibleDevices()->count(), 1);
        EXPECT_EQ(form.CountLabel()->text(), "Possible Devices: " + QString::number(form.PossibleDevices()->count()));
        form.QuickSearch()->setText("ATtiny85");
        form.QuickSearchChange();
        EXPECT_TRUE(form.JtagBox()->isHidden());
        return int(QDialog::Accepted);
    });
    Trigger("Quickfind");
    EXPECT_EQ(window->Project->Device->Name, "ATtiny85");
    EXPECT_EQ(LastLine(), "Device Selected : ATtiny85 - 00:00");
    EXPECT_FALSE(window->Busy());
}

// The operator types each text in turn over the last one, ticks "JTAG Mode"
// when told to and presses OK; the box is read after the dialog has closed.
void QuickFindTyping(TScriptedPrompter& prompter, const QStringList& texts, bool jtag) {
    prompter.ExpectDialog([texts, jtag](QDialog& dialog) {
        auto& form = static_cast<TQuickSearchForm&>(dialog);
        form.show();
        for (const QString& text : texts) {
            QTest::keyClick(form.QuickSearch(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(form.QuickSearch(), text);
        }
        QCheckBox* box = form.JtagBox();
        if (jtag) {
            EXPECT_TRUE(box->isVisible());
            QStyleOptionButton option;
            option.initFrom(box);
            const QPoint indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
            QTest::mouseClick(box, Qt::LeftButton, {}, indicator);
            EXPECT_TRUE(box->isChecked());
        }
        QTest::mouseClick(form.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        EXPECT_FALSE(form.isVisible());
        return form.result();
    });
}

// A device the current kind programs keeps it; "JTAG Mode" asks for that kind.
TEST_F(Selection, QuickFindSelectsOnTheKindTheJtagBoxGives) {
    const struct {
        bool Jtag;
        const char* Kind;
    } cases[] = {{false, "MORVEX ISP"}, {true, "MORVEX JTAG"}, {false, "MORVEX JTAG"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Kind) + (c.Jtag ? ", JTAG Mode" : ""));
        QuickFindTyping(prompter, {"ATmega128"}, c.Jtag);
        Trigger("Quickfind");
        EXPECT_EQ(window->Programmer->HardwareName, c.Kind);
        EXPECT_EQ(window->Project->Device->Name, "ATmega128");
        EXPECT_EQ(LastLine(), "Device Selected : ATmega128 - 00:00");
    }
}

// OK on the device and kind in use, or with no device in the list, changes
// nothing: the image read from the chip stays, and so does the programmer.
TEST_F(Selection, QuickFindOnTheDeviceInUseOrOnNoDeviceChangesNothing) {
    const struct {
        const char* Name;
        const char* Kind;
        const char* Device;
        QStringList Typed;
        bool Jtag;
        bool NoDevice;
    } cases[] = {
        {"the device in use", "MORVEX ISP", "ATmega328", {"ATmega328"}, false, false},
        {"its signature, which names no device", "MORVEX ISP", "ATmega328", {"1E950F"}, false, true},
        {"a device, then nothing", "MORVEX ISP", "ATmega328", {"ATtiny13", "zzzz"}, false, true},
        {"JTAG's device without JTAG Mode", "MORVEX JTAG", "ATmega128", {"ATmega128"}, false, false},
        {"JTAG's device with JTAG Mode", "MORVEX JTAG", "ATmega128", {"ATmega128"}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        window->ChangeDevice(c.Device, c.Kind);
        window->EndOp("", "");
        window->Image(TMemory::Flash).SetValue(0, 0x12);
        const std::uint32_t programmers = window->ProgrammersMade();
        QuickFindTyping(prompter, c.Typed, c.Jtag);
        if (c.NoDevice) prompter.Expect(TScriptedPrompter::TKind::Message);
        Trigger("Quickfind");
        if (c.NoDevice) {
            EXPECT_EQ(prompter.Shown.back().Text, "No Device Selected");
        }
        EXPECT_EQ(window->ProgrammersMade(), programmers);
        EXPECT_EQ(window->Programmer->HardwareName, c.Kind);
        EXPECT_EQ(window->Project->Device->Name, c.Device);
        EXPECT_EQ(window->Image(TMemory::Flash).GetValue(0), 0x12);
        EXPECT_EQ(LastLine(), QString("Device Selected : ") + c.Device + " - 00:00");
        EXPECT_FALSE(window->Busy());
    }
}

TEST_F(Selection, QuickFindShowsTheJtagBoxForJtagDevices) {
    const TDevice* jtag = nullptr;
    const TDeviceList& list = DeviceList();
    for (std::size_t i = 0; i < list.Count() && !jtag; ++i)
        if ((list.GetItem(i).ModeMask & ModeJtag) && (list.GetItem(i).ModeMask & ModeIsp)) jtag = &list.GetItem(i);
    ASSERT_NE(jtag, nullptr);
    TQuickSearchForm form(nullptr);
    form.QuickSearch()->setText(QString::fromStdString(jtag->Name));
    form.QuickSearchChange();
    form.show();
    EXPECT_TRUE(form.JtagBox()->isVisible());
}

}  // namespace
}  // namespace telvari::test
