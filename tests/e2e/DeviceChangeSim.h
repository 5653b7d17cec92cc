#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Device.h"
#include "e2e/WindowSimFixture.h"
#include "fuses/forms/UpdiFusesForm.h"
#include "sim/firmware/LinkFirmware.h"
#include "sim/updi/UpdiFirmware.h"
#include "sim/updi/UpdiTarget.h"
#include "ui/commands/AvrToolchain.h"
#include "ui/window/QuickSearchForm.h"

namespace telvari::test {

// A check box takes a click on its box, not on the row's empty end.
inline void ClickCheckBox(QCheckBox* box) {
    QStyleOptionButton option;
    option.initFrom(box);
    QTest::mouseClick(box, Qt::LeftButton, {},
                      box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center());
}

// An Intel HEX data record of the bytes at offset 0.
inline std::string DataRecord(const std::vector<int>& bytes) {
    char text[8];
    std::snprintf(text, sizeof text, ":%02X0000", static_cast<unsigned>(bytes.size()));
    std::string record = std::string(text) + "00";
    int sum = static_cast<int>(bytes.size());
    for (int byte : bytes) {
        std::snprintf(text, sizeof text, "%02X", byte);
        record += text;
        sum += byte;
    }
    std::snprintf(text, sizeof text, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return record + text;
}

// The window on the simulated programmer, whose target can be any device that
// any kind reaches.
class DeviceChangeSim : public ElfWindowSim {
protected:
    void Attach(const std::string& device) { bus.Device(0).Firmware = sim::MakeLinkFirmware(device); }
    std::shared_ptr<sim::TUpdiFirmware> AttachUpdi(const std::string& device) {
        auto updi = std::make_shared<sim::TUpdiFirmware>(sim::UpdiTargetSpecFromDevice(*DeviceList().FindByName(device)));
        updi->SetSelfPowered(true);
        bus.Device(0).Firmware = updi;
        return updi;
    }
    void Trigger(const char* action) { window->Action(action)->trigger(); }
    // The program ends and starts again with these global settings and arguments.
    void Restart(const std::string& global, const std::vector<std::string>& arguments = {}) {
        window->close();
        window.reset();
        ResetProgrammerGlobals();
        const std::filesystem::path file = dir.Path() / "Vorla" / "TELVARI" / "GLOBAL.ini";
        std::filesystem::create_directories(file.parent_path());
        WriteBytes(file.string(), global);
        window = std::make_unique<TMainWindow>(prompter, dir.Path());
        window->RunCommand([this, arguments] { window->Initialize(arguments); });
    }
    static std::string LastSelection(const std::string& kind, const std::string& device) {
        return "[ENVIRONMENT]\r\nLASTHARDWARE=" + kind + "\r\nLASTDEVICE=" + device + "\r\n";
    }

    // The operator opens Quick Find, types the name, ticks "JTAG Mode" when told
    // to and presses OK.
    void QuickFind(const std::string& name, bool jtag = false) {
        prompter.ExpectDialog([name, jtag](QDialog& dialog) {
            auto& form = static_cast<TQuickSearchForm&>(dialog);
            form.show();
            QTest::keyClicks(form.QuickSearch(), QString::fromStdString(name));
            EXPECT_EQ(form.PossibleDevices()->currentText().toStdString(), name);
            if (jtag) ClickCheckBox(form.JtagBox());
            QTest::mouseClick(form.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            return form.result();
        });
        Trigger("Quickfind");
    }
    void ChooseIn(QComboBox* box, const std::string& text) {
        box->setCurrentText(QString::fromStdString(text));
        emit box->activated(box->currentIndex());
    }

    TUpdiFusesForm* UpdiEditor() const { return qobject_cast<TUpdiFusesForm*>(window->UpdiFuseForm); }
    TUpdiFuseValues UpdiRecord() const {
        TUpdiFuseValues fuses;
        UpdiEditor()->UpdiFusesToRecord(fuses);
        return fuses;
    }
    QCheckBox* LockBox() const { return window->UpdiFuseForm->findChild<QCheckBox*>("lockbit"); }
    // The operator brings the fuse page to the front of the shown window.
    void ShowFuseTab() {
        window->show();
        window->Tabs()->setCurrentWidget(window->FuseTab());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void PressUpdiEditorButton(const char* text) {
        for (QPushButton* button : window->UpdiFuseForm->findChildren<QPushButton*>())
            if (button->text() == text) return QTest::mouseClick(button, Qt::LeftButton);
        ADD_FAILURE() << "no button " << text;
    }
    // What the fuse tab shows: the classic editor's summary row, or the UPDI
    // editor's bytes as Program Fuses reports them.
    std::string EditorBytes() const {
        if (UpdiEditor()) return UpdiEditor()->UpdiFuseSummary();
        QStringList labels;
        for (const char* name : {"Label17", "Label19", "Label18", "Label20"})
            labels << window->FuseForm->findChild<QLabel*>(name)->text();
        return labels.join(", ").toStdString();
    }

    // Fuse bytes that are no device's factory values, kept by every kind and by
    // the programmer at hand: an editor showing them was not given the defaults.
    void KeepStaleFuses() {
        for (const char* kind : {"MORVEX ISP", "MORVEX TPI", "MORVEX JTAG"})
            for (const char* key : {"LOWFUSE", "HIGHFUSE", "EXTFUSE", "LOCKBYTE"})
                window->Settings->SetValue(kind, key, 0, 1);
        for (std::size_t i = 0; i < UpdiFuseCount; ++i)
            window->Settings->SetValue("MORVEX UPDI", "FUSE" + std::to_string(i), i == UpdiLockFuse ? 0x3A : 0, 1);
        TISPProgrammer& programmer = *window->Programmer;
        programmer.LastLowFuse = programmer.LastHighFuse = programmer.LastExtFuse = programmer.LastLockByte = 0;
    }

    std::string BuildSignatureElf(const std::string& mmcu) {
        return BuildAvrElf(dir, mmcu + ".elf", std::string("#include <avr/signature.h>\n") + AvrIdleMain, mmcu);
    }
};

}  // namespace telvari::test
