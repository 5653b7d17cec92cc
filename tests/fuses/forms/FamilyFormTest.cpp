#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "DialogDriver.h"
#include "core/TextHelpers.h"
#include "fuses/DeviceCases.h"
#include "fuses/FamilyFuseBits.h"
#include "fuses/FuseBitString.h"
#include "fuses/ScriptedPrompts.h"
#include "fuses/forms/Atmega128fForm.h"
#include "fuses/forms/F8535tiny22Form.h"
#include "fuses/forms/Fmega103Form.h"
#include "fuses/forms/Fmega83163Form.h"
#include "fuses/forms/Ftiny1011Form.h"
#include "fuses/forms/FuseEditorFactory.h"

using namespace telvari;
using namespace telvari::test;

namespace {

bool IsFamily(TFuseEditorKind kind) {
    return kind != TFuseEditorKind::BaseFuseForm && kind != TFuseEditorKind::UpdiFusesForm;
}

// The editor as the window builds it for a device and programmer kind, filled with the given bytes.
struct TFilledEditor {
    std::unique_ptr<TClassicFuseForm> Form;
    TClassicLayouts Layouts;
};

TFilledEditor NewEditor(const TDevice& device, std::uint16_t mask, TFusePrompts* prompts = nullptr) {
    TFuseEditorForm* form = CreateFuseEditor(device.FuseEditor, {device, mask, nullptr, prompts}, nullptr);
    auto* classic = qobject_cast<TClassicFuseForm*>(form);
    EXPECT_NE(classic, nullptr);
    classic->SetBootSizeTexts(device.BootSizeHelp);
    classic->SetClockSourceTexts(device.ClockHelp);
    classic->SetBodLevelTexts(device.BodLevelHelp);
    return {std::unique_ptr<TClassicFuseForm>(classic), ClassicLayouts(device, mask)};
}

using TBitsOf = std::function<std::string(const std::string& fuseTemplate)>;

// Low, extended, high and lock, each through its write layout, as the window fills a new editor.
void Fill(TFilledEditor& editor, const TBitsOf& bitsOf) {
    TClassicFuseForm& form = *editor.Form;
    const TClassicLayouts& l = editor.Layouts;
    if (l.Low) form.SetLowFuse(l.Low->WriteLayout, bitsOf(l.Low->WriteLayout));
    if (l.Ext) form.SetExtFuse(l.Ext->WriteLayout, bitsOf(l.Ext->WriteLayout));
    if (l.High) form.SetHighFuse(l.High->WriteLayout, bitsOf(l.High->WriteLayout));
    if (l.Lock) form.SetLockBits(l.Lock->WriteLayout, bitsOf(l.Lock->WriteLayout));
}

// An encoding carries the template's fixed digits, whatever the decoded bits held there.
std::string WithFixedDigits(const std::string& fuseTemplate, std::string bits) {
    for (std::size_t i = 0; i < bits.size() && i < fuseTemplate.size(); ++i)
        if (!IsFuseLetter(fuseTemplate[i])) bits[i] = fuseTemplate[i];
    return bits;
}

void ExpectEncodes(TFilledEditor& editor, const TBitsOf& decoded) {
    const TBitsOf bitsOf = [&decoded](const std::string& t) { return WithFixedDigits(t, decoded(t)); };
    TClassicFuseForm& form = *editor.Form;
    const TClassicLayouts& l = editor.Layouts;
    if (l.Low) EXPECT_EQ(form.GetLowFuse(), bitsOf(l.Low->WriteLayout)) << "low " << l.Low->WriteLayout;
    if (l.Ext) EXPECT_EQ(form.GetExtFuse(), bitsOf(l.Ext->WriteLayout)) << "ext " << l.Ext->WriteLayout;
    if (l.High) EXPECT_EQ(form.GetHighFuse(), bitsOf(l.High->WriteLayout)) << "high " << l.High->WriteLayout;
    if (l.Lock) EXPECT_EQ(form.GetLockByte(), BinStrToByte(bitsOf(l.Lock->WriteLayout))) << l.Lock->WriteLayout;
}

// Every letter unprogrammed except SPIEN, which the editors never switch off, and the given letter.
std::string Programming(const std::string& fuseTemplate, char programmed) {
    return EncodeLetters(fuseTemplate, [programmed](char letter) -> std::optional<char> {
        return letter == 'K' || letter == programmed ? '0' : '1';
    });
}

struct TFamilyRecord {
    const TDevice* Device;
    std::uint16_t Mask;
};

std::vector<TFamilyRecord> FamilyRecords() {
    std::vector<TFamilyRecord> records;
    const TDeviceList& list = DeviceList();
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TDevice& device = list.GetItem(i);
        if (!IsFamily(device.FuseEditor)) continue;
        for (const TDeviceOptions& record : device.Options)
            if (record.ModeMask != 0) records.push_back({&device, record.ModeMask});
    }
    return records;
}

std::string Letters(const TClassicLayouts& l) {
    std::string letters;
    for (const TFuseOptions* byte : {l.Low, l.Ext, l.High, l.Lock})
        if (byte != nullptr)
            for (char c : byte->WriteLayout)
                if (IsFuseLetter(c) && letters.find(c) == std::string::npos) letters += c;
    return letters;
}

QStringList Items(QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

QStringList Lines(const std::string& text) {
    QStringList lines;
    for (const std::string& line : ChoiceLines(text)) lines << QString::fromStdString(line);
    return lines;
}

QString LabelText(TFilledEditor& editor, const char* name) { return editor.Form->findChild<QLabel*>(name)->text(); }

// The operator presses one of the editor's buttons.
void PressOn(TFilledEditor& editor, const char* button) {
    editor.Form->show();
    QTest::mouseClick(editor.Form->findChild<QPushButton*>(button), Qt::LeftButton);
}

// A radio button takes clicks on its circle and text only, not on the row's empty end.
void ClickRadio(QRadioButton* button) {
    const int middle = button->height() / 2;
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(middle, middle));
}

QRadioButton* RadioItem(TFilledEditor& editor, const char* group, const char* text) {
    for (QRadioButton* button : editor.Form->findChild<QGroupBox*>(group)->findChildren<QRadioButton*>())
        if (button->text() == text) return button;
    ADD_FAILURE() << group << " has no item " << text;
    return nullptr;
}

template <typename Form>
Form& As(TFilledEditor& editor) {
    auto* form = dynamic_cast<Form*>(editor.Form.get());
    EXPECT_NE(form, nullptr);
    return *form;
}

}  // namespace

TEST(FamilyFuseForms, FactoryGivesEachFamilyItsEditor) {
    struct Case {
        const char* Device;
        const std::type_info& Form;
    };
    for (const Case& c : {Case{"ATmega328", typeid(TAtmega128fForm)}, Case{"ATtiny10", typeid(TAtmega128fForm)},
                          Case{"ATmega163", typeid(TFmega83163Form)}, Case{"ATtiny15", typeid(TFtiny1011Form)},
                          Case{"AT90S4433", typeid(TFtiny2Form)}, Case{"AT90S8535", typeid(TF8535tiny22Form)},
                          Case{"ATmega103", typeid(TFmega103Form)}, Case{"AT90S1200", typeid(TClassicFuseForm)}}) {
        const TDevice& device = DeviceNamed(c.Device);
        std::unique_ptr<TFuseEditorForm> form(CreateFuseEditor(device.FuseEditor, {device, ModeIsp}, nullptr));
        EXPECT_EQ(typeid(*form), c.Form) << c.Device;
    }
}

// Defaults, all bits unprogrammed and each letter programmed alone read back as
// they went in, for every device and programmer kind of every family editor.
TEST(FamilyFuseForms, EveryFamilyDeviceDecodesAndEncodesItsValuesUnchanged) {
    for (const TFamilyRecord& r : FamilyRecords()) {
        SCOPED_TRACE(r.Device->Name + "/" + std::to_string(r.Mask));
        TFilledEditor editor = NewEditor(*r.Device, r.Mask);
        std::vector<std::pair<std::string, TBitsOf>> values;
        const TClassicLayouts& l = editor.Layouts;
        values.emplace_back("defaults", [&l](const std::string& t) {
            for (const TFuseOptions* byte : {l.Low, l.Ext, l.High, l.Lock})
                if (byte != nullptr && byte->WriteLayout == t) return byte->Default;
            return std::string();
        });
        values.emplace_back("unprogrammed", [](const std::string& t) { return Programming(t, '1'); });
        // LB2 programmed alone is no lock mode, and a brown-out list shorter than
        // five lines has no line for BODLEVEL2 programmed alone.
        const bool shortBodList = ChoiceLines(r.Device->BodLevelHelp).size() < 5;
        for (char letter : Letters(l))
            if (letter != LockLetterLB2 && !(letter == 'i' && shortBodList))
                values.emplace_back(std::string("programmed ") + letter,
                                    [letter](const std::string& t) { return Programming(t, letter); });
        for (const auto& [name, bitsOf] : values) {
            SCOPED_TRACE(name);
            Fill(editor, bitsOf);
            ExpectEncodes(editor, bitsOf);
        }
    }
}

TEST(FamilyFuseForms, ChoiceListsShowTheDevicesTexts) {
    for (const TFamilyRecord& r : FamilyRecords()) {
        const TDevice& d = *r.Device;
        SCOPED_TRACE(d.Name);
        TFilledEditor editor = NewEditor(d, r.Mask);
        struct List {
            const char* Name;
            const std::string& Help;
        };
        for (const List& list : {List{"BootSize", d.BootSizeHelp}, List{"ClockSource", d.ClockHelp},
                                 List{"BODdetlevel", d.BodLevelHelp}}) {
            auto* box = editor.Form->findChild<QComboBox*>(list.Name);
            if (box == nullptr || list.Help.empty()) continue;
            EXPECT_EQ(Items(box), Lines(list.Help)) << list.Name;
        }
    }
}

TEST(FamilyFuseForms, Atmega328ShowsItsOptionsAndTheControlsItsLettersName) {
    TFilledEditor editor = NewEditor(DeviceNamed("ATmega328"), ModeIsp);
    editor.Form->DefaultsButton1Click();
    QListWidget* options = editor.Form->findChild<QListWidget*>("GeneralOptions");
    QStringList texts;
    for (int i = 0; i < options->count(); ++i) texts << options->item(i)->text();
    EXPECT_EQ(texts, (QStringList{"Enable Divide clock by 8 (CKDIV8)", "Enable Clock Output (CKOUT)",
                                  "Enable debugWire (DWEN)", "Watchdog Always On (WDTON)",
                                  "EEPROM memory is preserved after Chip Erase (EESAVE)",
                                  "RESET Pin is I/O (RSTDISBL)"}));
    EXPECT_EQ(options->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(editor.Form->findChild<QLabel*>("MessageLab")->text().toStdString(), SpienNote);
    auto shown = [&](const char* name) { return !editor.Form->findChild<QWidget*>(name)->isHidden(); };
    EXPECT_TRUE(shown("BODdetlevel"));
    EXPECT_TRUE(shown("BootSize"));
    EXPECT_TRUE(shown("ResetVector"));
    EXPECT_FALSE(shown("BodPD"));
    EXPECT_FALSE(shown("ULPFrequency"));
    EXPECT_FALSE(shown("SecuritySelector"));
    EXPECT_EQ(editor.Form->findChild<QComboBox*>("ClockSource")->currentText(),
              "0010 : Calibrated Internal RC Oscillator 7.3 - 8.1 MHz");
    EXPECT_EQ(editor.Form->findChild<QLabel*>("Label17")->text(), "Low Fuse: 0x62");
    EXPECT_EQ(editor.Form->findChild<QLabel*>("Label20")->text(), "Lock Bits: 0xFF");

    // Unchecking CKDIV8 and choosing the 128kHz oscillator reach the low byte and its summary.
    options->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(editor.Form->findChild<QLabel*>("Label17")->text(), "Low Fuse: 0xE2");
    auto* clock = editor.Form->findChild<QComboBox*>("ClockSource");
    clock->setCurrentIndex(2);
    emit clock->activated(2);
    EXPECT_EQ(editor.Form->GetLowFuse(), "11100011");
    EXPECT_EQ(editor.Form->findChild<QLabel*>("Label17")->text(), "Low Fuse: 0xE3");
}

TEST(FamilyFuseForms, TpiKindShowsNoClockOrStartUpSelection) {
    TFilledEditor editor = NewEditor(DeviceNamed("ATtiny10"), ModeTpi);
    editor.Form->DefaultsButton1Click();
    for (const char* name : {"ClockSource", "CKSEL", "SutList", "Label8"})
        EXPECT_TRUE(editor.Form->findChild<QWidget*>(name)->isHidden()) << name;
    EXPECT_EQ(editor.Form->findChild<QGroupBox*>("ClockGroup")->title(), "");
    EXPECT_EQ(editor.Form->findChild<QLabel*>("Label13")->text(), "");

    TFilledEditor isp = NewEditor(DeviceNamed("ATmega328"), ModeIsp);
    isp.Form->DefaultsButton1Click();
    EXPECT_FALSE(isp.Form->findChild<QWidget*>("ClockSource")->isHidden());
    EXPECT_EQ(isp.Form->findChild<QGroupBox*>("ClockGroup")->title(), "Clock Sources");
}

TEST(FamilyFuseForms, ProgrammingRstdisblOrDwenAsksWhileTheWarningsAreOn) {
    TScriptedPrompts prompts;
    TFilledEditor editor = NewEditor(DeviceNamed("ATmega328"), ModeIsp, &prompts);
    editor.Form->DefaultsButton1Click();
    QListWidget* options = editor.Form->findChild<QListWidget*>("GeneralOptions");

    // Checking DWEN warns whatever the option says.
    options->item(2)->setCheckState(Qt::Checked);
    ASSERT_EQ(prompts.Warned.size(), 1u);
    EXPECT_EQ(prompts.Warned[0], DwenWarning);
    EXPECT_EQ(editor.Form->GetHighFuse(), "10011001");

    prompts.Warnings = true;
    prompts.Answers = {false, true};
    options->item(5)->setCheckState(Qt::Checked);
    EXPECT_EQ(prompts.Questions, (std::vector<std::string>{RstdisblQuestion, DwenQuestion}));
    EXPECT_EQ(options->item(5)->checkState(), Qt::Unchecked) << "No unchecks RSTDISBL";
    EXPECT_EQ(options->item(2)->checkState(), Qt::Checked);
    EXPECT_EQ(editor.Form->findChild<QLabel*>("Label18")->text(), "High Fuse: 0x99");
    EXPECT_TRUE(prompts.Answers.empty());
}

// The USB chips with debugWIRE keep RSTDISBL and DWEN in the top of the high byte:
// their defaults leave both unprogrammed and programming either asks first.
TEST(FamilyFuseForms, DebugWireUsbChipsAskBeforeTheirResetPinGoes) {
    for (const char* name : {"AT90USB82", "AT90USB162", "ATmega8U2"}) {
        SCOPED_TRACE(name);
        TScriptedPrompts prompts;
        TFilledEditor editor = NewEditor(DeviceNamed(name), ModeIsp, &prompts);
        editor.Form->DefaultsButton1Click();
        EXPECT_EQ(editor.Form->GetLowFuse(), "01011110");
        EXPECT_EQ(editor.Form->GetHighFuse(), "11011001");
        EXPECT_EQ(editor.Form->GetExtFuse(), "11110100");

        QListWidget* options = editor.Form->findChild<QListWidget*>("GeneralOptions");
        const auto item = [options](const char* text) {
            const QList<QListWidgetItem*> found = options->findItems(text, Qt::MatchExactly);
            return found.size() == 1 ? found.front() : nullptr;
        };
        ASSERT_NE(item("RESET Pin is I/O (RSTDISBL)"), nullptr);
        ASSERT_NE(item("Enable debugWire (DWEN)"), nullptr);
        EXPECT_EQ(item("Enable JTAG (JTAGEN)"), nullptr);
        prompts.Warnings = true;
        prompts.Answers = {false};
        item("RESET Pin is I/O (RSTDISBL)")->setCheckState(Qt::Checked);
        EXPECT_EQ(prompts.Questions, std::vector<std::string>{RstdisblQuestion});
        EXPECT_EQ(editor.Form->GetHighFuse(), "11011001");
    }
}

// Hand-edited project files may carry anything: no family editor raises, and
// encoding hands out only what its template allows.
TEST(FamilyFuseForms, MalformedBitsOrTemplatesNeverRaise) {
    for (const TFamilyRecord& r : FamilyRecords()) {
        SCOPED_TRACE(r.Device->Name);
        TFilledEditor editor = NewEditor(*r.Device, r.Mask);
        for (const char* bits : {"", "garbage", "0101", "1111111100"}) {
            EXPECT_NO_THROW(Fill(editor, [bits](const std::string&) { return std::string(bits); }));
            EXPECT_NO_THROW(SetFormLockBits(*editor.Form, bits, "xxYXWVUT"));
            EXPECT_NO_THROW(editor.Form->myClick());
            EXPECT_EQ(editor.Form->GetLockByte(), 0xFF) << bits;
        }
        TClassicFuseForm& form = *editor.Form;
        EXPECT_NO_THROW(form.SetLowFuse("", "01100010"));
        EXPECT_NO_THROW(form.SetLockBits("", "11111100"));
        EXPECT_EQ(form.GetLowFuse(), "");
        EXPECT_EQ(form.GetLockByte(), 0xFF);
    }
}

// An emptied field of the Edit Hex dialog is no value the operator chose: its
// byte keeps what it had, and the fields typed into still count.
TEST(FamilyFuseForms, EditHexKeepsTheByteOfAnEmptiedField) {
    struct Case {
        const char* Device;
        const char* Emptied;
    };
    for (const Case& c : {Case{"ATmega328", "LockEdit2"}, Case{"ATmega328", "LowEdit2"}, Case{"AT90S1200", "LockEdit2"},
                          Case{"ATtiny12", "LockEdit2"}, Case{"ATtiny12", "LowEdit2"}}) {
        SCOPED_TRACE(std::string(c.Device) + " " + c.Emptied);
        TFilledEditor editor = NewEditor(DeviceNamed(c.Device), ModeIsp);
        editor.Form->DefaultsButton1Click();
        const std::string low = editor.Layouts.Low != nullptr ? editor.Form->GetLowFuse() : "";
        editor.Form->SetDialogRunner(DrivenBy([&c](QDialog& dialog) {
            ClearField(FieldOf(dialog, c.Emptied));
            Press(dialog, "okButton1");
        }));
        PressOn(editor, "EditHexButton");
        EXPECT_EQ(editor.Form->GetLockByte(), 0xFF);
        EXPECT_EQ(LabelText(editor, "Label20"), "Lock Bits: 0xFF");
        if (editor.Layouts.Low != nullptr) EXPECT_EQ(editor.Form->GetLowFuse(), low);
    }

    TFilledEditor editor = NewEditor(DeviceNamed("ATmega328"), ModeIsp);
    editor.Form->DefaultsButton1Click();
    editor.Form->SetDialogRunner(DrivenBy([](QDialog& dialog) {
        TypeInto(FieldOf(dialog, "LowEdit2"), "e2");
        ClearField(FieldOf(dialog, "LockEdit2"));
        Press(dialog, "okButton1");
    }));
    PressOn(editor, "EditHexButton");
    EXPECT_EQ(LabelText(editor, "Label17"), "Low Fuse: 0xE2");
    EXPECT_EQ(LabelText(editor, "Label20"), "Lock Bits: 0xFF");
}

// Serial programming is how the program reaches these chips: SPIEN cannot be
// switched off, not by its box and not through Edit Hex.
TEST(FamilyFuseForms, Tiny1011EditorsKeepSpienProgrammed) {
    for (const char* device : {"ATtiny12", "ATtiny15"}) {
        SCOPED_TRACE(device);
        TFilledEditor editor = NewEditor(DeviceNamed(device), ModeIsp);
        editor.Form->DefaultsButton1Click();
        auto* spien = editor.Form->findChild<QCheckBox*>("SPIEN");
        EXPECT_FALSE(spien->isHidden());
        EXPECT_FALSE(spien->isEnabled());
        EXPECT_TRUE(spien->isChecked());
        editor.Form->SetDialogRunner(DrivenBy([](QDialog& dialog) {
            TypeInto(FieldOf(dialog, "LowEdit2"), "FF");
            Press(dialog, "okButton1");
        }));
        PressOn(editor, "EditHexButton");
        EXPECT_EQ(editor.Form->GetLowFuse(), "11011111");
        EXPECT_EQ(LabelText(editor, "Label17"), "Low Fuse: 0xDF");
        EXPECT_TRUE(spien->isChecked());
    }
}

TEST(FamilyFuseForms, Tiny1011AsksBeforeProgrammingRstdisbl) {
    TScriptedPrompts prompts;
    TFilledEditor editor = NewEditor(DeviceNamed("ATtiny15"), ModeIsp, &prompts);
    editor.Form->DefaultsButton1Click();
    editor.Form->show();
    QRadioButton* pinIsIo = RadioItem(editor, "ResetDisable", "Pin 1 is IO");
    QRadioButton* pinIsReset = RadioItem(editor, "ResetDisable", "Pin 1 is Reset");
    ASSERT_TRUE(pinIsIo && pinIsReset);

    ClickRadio(pinIsIo);
    EXPECT_EQ(editor.Form->GetLowFuse(), "11001100") << "no question while the warnings are off";

    // Each encoding asks, as "Program Fuses" reads the editor.
    prompts.Warnings = true;
    prompts.Answers = {false};
    EXPECT_EQ(editor.Form->GetLowFuse(), "11011100");
    EXPECT_EQ(prompts.Questions, std::vector<std::string>{RstdisblQuestion});
    EXPECT_TRUE(pinIsReset->isChecked()) << "No selects the reset pin again";

    ClickRadio(pinIsIo);
    prompts.Answers = {true};
    editor.Form->myClick();
    EXPECT_EQ(LabelText(editor, "Label17"), "Low Fuse: 0xCC");
    EXPECT_EQ(prompts.Questions.size(), 2u);
    EXPECT_TRUE(pinIsIo->isChecked());
}

TEST(FamilyFuseForms, DefaultsButtonLoadsTheDatasheetFactoryValues) {
    struct Case {
        const char* Device;
        const char* Low;
        const char* High;
    };
    for (const Case& c : {Case{"ATmega163", "Low Fuse: 0xF2", "High Fuse: 0xFF"},
                          Case{"ATtiny2313", "Low Fuse: 0x64", "High Fuse: 0xDF"},
                          Case{"ATtiny4313", "Low Fuse: 0x64", "High Fuse: 0xDF"},
                          Case{"ATtiny828", "Low Fuse: 0x6E", "High Fuse: 0xDF"}}) {
        SCOPED_TRACE(c.Device);
        TFilledEditor editor = NewEditor(DeviceNamed(c.Device), ModeIsp);
        PressOn(editor, "DefaultsButton1");
        EXPECT_EQ(LabelText(editor, "Label17"), c.Low);
        EXPECT_EQ(LabelText(editor, "Label18"), c.High);
    }
}

// The heading over the editor says a checked box is a programmed bit, set to 0;
// the clock-select boxes follow it, and choosing a clock line writes its CKSEL
// value as before. Factory CKSEL from the datasheets: ATtiny12 and ATmega163
// 0010 (internal RC oscillator), ATtiny15 00.
TEST(FamilyFuseForms, CkselBoxesAreCheckedForProgrammedBits) {
    struct Case {
        const char* Device;
        const char* Factory;
        std::vector<Qt::CheckState> FactoryBoxes;  // CKSEL0 first
        int OtherLine;
        const char* OtherBits;
        std::vector<Qt::CheckState> OtherBoxes;
    };
    constexpr Qt::CheckState On = Qt::Checked;
    constexpr Qt::CheckState Off = Qt::Unchecked;
    for (const Case& c : {Case{"ATtiny12", "11010010", {On, Off, On, On}, 3, "11010011", {Off, Off, On, On}},
                          Case{"ATtiny15", "11011100", {On, On}, 1, "11011101", {Off, On}},
                          Case{"ATmega163", "11110010", {On, Off, On, On}, 3, "11110011", {Off, Off, On, On}}}) {
        SCOPED_TRACE(c.Device);
        TFilledEditor editor = NewEditor(DeviceNamed(c.Device), ModeIsp);
        TClassicFuseForm& form = *editor.Form;
        form.SetLowFuse(editor.Layouts.Low->WriteLayout, c.Factory);
        form.show();
        EXPECT_EQ(LabelText(editor, "Label9"), "A checked box indicates that the fuse is programmed (Set to logical 0)");
        auto* cksel = form.findChild<QListWidget*>("CKSEL");
        auto* clock = form.findChild<QComboBox*>("ClockSource");
        const auto boxes = [cksel] {
            std::vector<Qt::CheckState> states;
            for (int i = 0; i < cksel->count(); ++i) states.push_back(cksel->item(i)->checkState());
            return states;
        };
        EXPECT_EQ(boxes(), c.FactoryBoxes);
        EXPECT_EQ(form.GetLowFuse(), c.Factory);

        const int factoryLine = clock->currentIndex();
        clock->setCurrentIndex(c.OtherLine);
        emit clock->activated(c.OtherLine);
        EXPECT_EQ(form.GetLowFuse(), c.OtherBits);
        EXPECT_EQ(boxes(), c.OtherBoxes);
        clock->setCurrentIndex(factoryLine);
        emit clock->activated(factoryLine);
        EXPECT_EQ(form.GetLowFuse(), c.Factory);
        EXPECT_EQ(boxes(), c.FactoryBoxes);
    }
}
