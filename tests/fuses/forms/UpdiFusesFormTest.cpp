#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "DialogDriver.h"
#include "fuses/DeviceCases.h"
#include "fuses/ScriptedPrompts.h"
#include "fuses/UpdiFuseTexts.h"
#include "fuses/forms/ClassicFuseForm.h"
#include "fuses/forms/EditHexForm.h"
#include "fuses/forms/FuseEditorFactory.h"
#include "fuses/forms/HexByteEdit.h"
#include "fuses/forms/HostFusePrompts.h"
#include "fuses/forms/UpdiFusesForm.h"
#include "programmers/protocol/ISPProgrammer.h"
#include "programmers/protocol/ProgrammerHost.h"

using namespace telvari;
using namespace telvari::test;

namespace {

struct UpdiFormFixture {
    explicit UpdiFormFixture(const std::string& device) {
        const TDevice& d = DeviceNamed(device);
        form.reset(qobject_cast<TUpdiFusesForm*>(
            CreateFuseEditor(d.UpdiFuseEditor, {d, ModeUpdi, &programmer, &prompts}, nullptr)));
    }

    template <typename Widget>
    Widget* Find(const char* name) {
        auto* widget = form->findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void Choose(const char* name, int item) {
        auto* box = Find<QComboBox>(name);
        box->setCurrentIndex(item);
        emit box->activated(item);
    }
    QString Label(const char* name) { return Find<QLabel>(name)->text(); }
    // The operator opens Edit HEX and works the dialog.
    void EditHex(std::function<void(QDialog&)> steps) {
        form->SetDialogRunner(DrivenBy(std::move(steps)));
        form->show();
        QTest::mouseClick(Find<QPushButton>("editHexButton"), Qt::LeftButton);
    }

    TISPProgrammer programmer;
    TScriptedPrompts prompts;
    std::unique_ptr<TUpdiFusesForm> form;
};

}  // namespace

TEST(FuseEditorFactory, UpdiKindGivesTheUpdiFormAndEveryClassicKindTheClassicForm) {
    const TDevice& device = DeviceNamed("ATmega328");
    for (TFuseEditorKind kind : {TFuseEditorKind::BaseFuseForm, TFuseEditorKind::Atmega128f,
                                 TFuseEditorKind::F8535tiny22, TFuseEditorKind::Ftiny1011, TFuseEditorKind::Ftiny2,
                                 TFuseEditorKind::Fmega103, TFuseEditorKind::Fmega83163}) {
        std::unique_ptr<TFuseEditorForm> form(CreateFuseEditor(kind, {device, ModeIsp}, nullptr));
        EXPECT_NE(qobject_cast<TClassicFuseForm*>(form.get()), nullptr) << static_cast<int>(kind);
    }
    std::unique_ptr<TFuseEditorForm> updi(
        CreateFuseEditor(TFuseEditorKind::UpdiFusesForm, {DeviceNamed("ATtiny1614"), ModeUpdi}, nullptr));
    EXPECT_NE(qobject_cast<TUpdiFusesForm*>(updi.get()), nullptr);
}

TEST(UpdiFusesForm, ShowsARecordAndHandsItBack) {
    UpdiFormFixture f("ATtiny1614");
    TUpdiFuseValues fuses;
    fuses[0] = 0x53;
    fuses[1] = 0x80;
    fuses[7] = 0x20;
    fuses[10] = 0x3A;
    f.form->LoadFromRecord(fuses);
    EXPECT_EQ(f.Find<QComboBox>("WdtTimeout")->currentIndex(), 3);
    EXPECT_EQ(f.Find<QComboBox>("WDWindow")->currentIndex(), 5);
    EXPECT_EQ(f.Find<QComboBox>("BODdetlevel")->currentText(), "100 : 3.30V");
    EXPECT_TRUE(f.Find<QCheckBox>("lockbit")->isChecked());
    EXPECT_EQ(f.Label("fuse0Val"), "0x53");
    EXPECT_EQ(f.Label("lockbitsVal"), "0x3A");
    EXPECT_EQ(f.Find<THexByteEdit>("fuse7_append")->text(), "20");
    EXPECT_FALSE(f.Find<QListWidget>("fuse04")->isHidden());

    TUpdiFuseValues out;
    f.form->UpdiFusesToRecord(out);
    EXPECT_EQ(out[0], 0x53);
    EXPECT_EQ(out[9], 0xFF);
    EXPECT_EQ(out[10], 0x3A);
    EXPECT_EQ(f.form->UpdiFuseSummary(), "0x538000000000002000" "3A");
}

TEST(UpdiFusesForm, OperatorChangesReachTheProgrammersFuseImage) {
    UpdiFormFixture f("ATtiny1614");
    f.form->LoadDefaults();
    f.Choose("WdtTimeout", 4);
    EXPECT_EQ(f.programmer.UpdiFuses[0], 0x04);
    EXPECT_EQ(f.Label("fuse0Val"), "0x04");

    f.Find<QListWidget>("fuse04")->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(f.programmer.UpdiFuses[4], 0x80);

    f.Find<THexByteEdit>("fuse8_bootend")->selectAll();
    QTest::keyClicks(f.Find<THexByteEdit>("fuse8_bootend"), "1f");
    EXPECT_EQ(f.programmer.UpdiFuses[8], 0x1F);
    EXPECT_EQ(f.form->FuseText(8), "1F");

    f.Find<QCheckBox>("lockbit")->click();
    EXPECT_EQ(f.programmer.UpdiFuses[10], 0x3A);
    EXPECT_EQ(f.Label("lockbitsVal"), "0x3A");
}

TEST(UpdiFusesForm, RefusedUpdiPinChangePutsTheListBack) {
    UpdiFormFixture f("AVR64DD28");
    f.prompts.Warnings = true;
    TUpdiFuseValues fuses;
    fuses[5] = 0x10;
    fuses[10] = 0xC5;
    f.form->LoadFromRecord(fuses);
    f.prompts.Answers = {false};
    f.Choose("UpdiPinCFG", 0);
    EXPECT_EQ(f.Find<QComboBox>("UpdiPinCFG")->currentIndex(), 1);
    EXPECT_EQ(f.form->FuseText(5), "10");
    EXPECT_EQ(f.prompts.Questions.size(), 1u);
}

TEST(UpdiFusesForm, EditHexTakesTheEntriesOnCloseOnly) {
    UpdiFormFixture f("AVR128DA32");
    f.form->LoadDefaults();
    f.form->SetDialogRunner([](QDialog& dialog) {
        auto& hex = dynamic_cast<TeditHexForm&>(dialog);
        EXPECT_EQ(hex.windowTitle(), "Edit Fuses ");
        EXPECT_TRUE(hex.Entry(4)->isHidden());
        EXPECT_EQ(hex.Entry(5)->Value(), 0xC0u);
        hex.Entry(0)->SetValue(0x21);
        hex.Entry(5)->SetValue(0x04);
        hex.CloseClick();
        return hex.result() == QDialog::Accepted;
    });
    f.form->editHexButtonClick();
    EXPECT_EQ(f.form->FuseText(0), "21");
    EXPECT_EQ(f.form->FuseText(5), "00");
    EXPECT_EQ(f.programmer.UpdiFuses[0], 0x21);
    EXPECT_EQ(f.Find<QComboBox>("WdtTimeout")->currentIndex(), 1);

    f.form->SetDialogRunner([](QDialog& dialog) {
        dynamic_cast<TeditHexForm&>(dialog).Entry(0)->SetValue(0x33);
        return false;
    });
    f.form->editHexButtonClick();
    EXPECT_EQ(f.form->FuseText(0), "21");
}

// An emptied entry is no value the operator chose; an emptied FUSE05 would make
// the UPDI pin GPIO.
TEST(UpdiFusesForm, EditHexKeepsAnEmptiedEntry) {
    UpdiFormFixture f("ATtiny1614");
    f.prompts.Warnings = true;
    f.form->LoadDefaults();
    f.EditHex([](QDialog& dialog) {
        ClearField(FieldOf(dialog, "Fuse5Edit"));
        ClearField(FieldOf(dialog, "Fuse2Edit"));
        TypeInto(FieldOf(dialog, "Fuse0Edit"), "21");
        Press(dialog, "CloseButton");
    });
    EXPECT_EQ(f.form->FuseText(0), "21");
    EXPECT_EQ(f.form->FuseText(2), "02");
    EXPECT_EQ(f.form->FuseText(5), "F6");
    EXPECT_EQ(f.programmer.UpdiFuses[5], 0xF6);
    EXPECT_TRUE(f.prompts.Warned.empty());
    EXPECT_TRUE(f.prompts.Questions.empty());
}

// A fuse is one byte: the entries refuse a digit that would make more of it,
// so what an entry shows is what the fuse gets.
TEST(UpdiFusesForm, EditHexEntriesHoldOneByte) {
    UpdiFormFixture f("ATtiny1614");
    f.form->LoadDefaults();
    f.EditHex([](QDialog& dialog) {
        auto* entry = FieldOf(dialog, "Fuse0Edit");
        TypeInto(entry, "FF");
        EXPECT_EQ(entry->text(), "FF");
        TypeInto(entry, "100");
        EXPECT_EQ(entry->text(), "10");
        Press(dialog, "CloseButton");
    });
    EXPECT_EQ(f.form->FuseText(0), "10");
}

// Typed pin settings ask what the UPDI pin and RESET pin lists ask.
TEST(UpdiFusesForm, EditHexAsksBeforeThePinLeavesUpdi) {
    UpdiFormFixture tiny("ATtiny1614");
    tiny.prompts.Warnings = true;
    tiny.form->LoadDefaults();
    auto typeFuse5 = [](const char* text) {
        return [text](QDialog& dialog) {
            TypeInto(FieldOf(dialog, "Fuse5Edit"), text);
            Press(dialog, "CloseButton");
        };
    };
    tiny.EditHex(typeFuse5("F7"));
    EXPECT_TRUE(tiny.prompts.Warned.empty()) << "the RESET pin stays UPDI";
    tiny.EditHex(typeFuse5("F2"));
    EXPECT_EQ(tiny.prompts.Warned, std::vector<std::string>{LeaveUpdiWarning});
    EXPECT_EQ(tiny.form->FuseText(5), "F2");
    EXPECT_EQ(tiny.Find<QComboBox>("rstPinCfg")->currentText(), "GPIO");

    struct Case {
        const char* Device;
        bool Answer;
        const char* Fuse5;
        int UpdiPinItem;
    };
    for (const Case& c : {Case{"AVR64DD28", false, "D0", 1}, Case{"AVR64DD28", true, "C0", 0},
                          Case{"AVR64EA48", false, "D0", 1}}) {
        SCOPED_TRACE(std::string(c.Device) + (c.Answer ? " Yes" : " No"));
        UpdiFormFixture f(c.Device);
        f.prompts.Warnings = true;
        f.form->LoadDefaults();
        f.prompts.Answers = {c.Answer};
        f.EditHex(typeFuse5("C0"));
        EXPECT_EQ(f.prompts.Questions, std::vector<std::string>{UpdiToGpioQuestion});
        EXPECT_EQ(f.form->FuseText(5), c.Fuse5);
        EXPECT_EQ(f.programmer.UpdiFuses[5], std::stoi(c.Fuse5, nullptr, 16));
        EXPECT_EQ(f.Find<QComboBox>("UpdiPinCFG")->currentIndex(), c.UpdiPinItem);
    }
}

TEST(UpdiFusesForm, ShowingRefreshesTextsTheLoaderWrote) {
    UpdiFormFixture f("ATtiny1614");
    f.form->SetFuseText(0, "FF");
    f.form->show();
    EXPECT_EQ(f.programmer.UpdiFuses[0], 0xBB);
    EXPECT_EQ(f.Label("Label29"), "ATtiny1614");
    f.form->SetFuseText(10, "12");
    f.form->ShowLockBits();
    EXPECT_TRUE(f.Find<QCheckBox>("lockbit")->isChecked());
}

TEST(HostFusePrompts, AsksTheWindowsHost) {
    TWindowlessHost host;
    THostFusePrompts prompts(host);
    EXPECT_FALSE(prompts.FuseWarnings());
    host.SetViewOption(TViewOption::FuseWarnings, true);
    EXPECT_TRUE(prompts.FuseWarnings());
    EXPECT_FALSE(prompts.ConfirmWarning("question"));
}
