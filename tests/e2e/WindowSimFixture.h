#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QByteArray>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cctype>
#include <memory>
#include <string>

#include "core/Device.h"
#include "core/TempDir.h"
#include "programmers/bridge/UsbBridge.h"
#include "programmers/protocol/Hardware.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "programmers/timing/Clock.h"
#include "sim/bridge/SimBridge.h"
#include "sim/isp/IspFirmware.h"
#include "sim/isp/IspTargets.h"
#include "ui/window/MainWindow.h"
#include "ui/window/QtPrompter.h"
#include "ui/window/QtTestApp.h"
#include "ui/window/ScriptedPrompter.h"

namespace telvari::test {

// The main window with the real USB ISP driver, talking to a simulated
// programmer whose target is an ATmega328.
class WindowSim : public ::testing::Test {
protected:
    void SetUp() override {
        QtTestApp();
        ResetUsbBridge();
        ResetProgrammerGlobals();
        ResetHardwareRegistry();
        RegisterProgrammerKinds();
        SetClock(&clock);
        firmware = std::make_shared<sim::TIspFirmware>(sim::TargetSpecFromDevice(*sim::FindSimDevice("ATmega328")));
        firmware->SetSelfPowered(true);
        bus.AddProgrammer("QT000001", firmware);
        SetBridgeBackend(&bus);
        window = std::make_unique<TMainWindow>(prompter, dir.Path());
        // The last run of the program chose the simulated target's device.
        window->Settings->SetValue("ENVIRONMENT", "LASTDEVICE", "ATmega328", 1);
        window->Settings->Save(std::string(RegistryBaseKey) + "\\GLOBAL", false, 1);
        window->RunCommand([this] { window->Initialize(StartArguments()); });
    }
    // Another simulated programmer on the bus, with an ATmega328 of its own as its
    // target; the window finds it at the next Reset.
    std::shared_ptr<sim::TIspFirmware> AddProgrammer(const char* serial) {
        auto programmer =
            std::make_shared<sim::TIspFirmware>(sim::TargetSpecFromDevice(*sim::FindSimDevice("ATmega328")));
        programmer->SetSelfPowered(true);
        bus.AddProgrammer(serial, programmer);
        return programmer;
    }
    // The program's command line after its name.
    virtual std::vector<std::string> StartArguments() const { return {}; }
    void TearDown() override {
        window.reset();
        ResetUsbBridge();
        ResetProgrammerGlobals();
        ResetHardwareRegistry();
        SetClock(nullptr);
        EXPECT_TRUE(prompter.Done());
    }
    QString LastLine() const { return window->StatusList()->item(window->StatusList()->count() - 1)->text(); }
    QStringList LinesFrom(int first) const {
        QStringList lines;
        for (int i = first; i < window->StatusList()->count(); ++i) lines << window->StatusList()->item(i)->text();
        return lines;
    }
    std::vector<std::uint8_t>& TargetFlash() { return firmware->Target().Flash(); }
    // The program starts again with the program's own prompter, so that its boxes
    // and dialogs really open, shown, and finds its programmer free.
    void StartAgainWith(TQtPrompter& qtPrompter, const std::vector<std::string>& arguments = {}) {
        window->Deinitialize();
        window.reset();
        window = std::make_unique<TMainWindow>(qtPrompter, dir.Path());
        qtPrompter.SetParent(window.get());
        window->RunCommand([this, &arguments] { window->Initialize(arguments); });
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    TempDir dir;
    TVirtualClock clock{1000};
    sim::TSimBridge bus;
    std::shared_ptr<sim::TIspFirmware> firmware;
    TScriptedPrompter prompter;
    std::unique_ptr<TMainWindow> window;
};

// The name of a parameterised test whose parameter has a Name: its letters and digits.
struct TNameFromParam {
    template <class TParam>
    std::string operator()(const ::testing::TestParamInfo<TParam>& info) const {
        std::string name;
        for (const char c : std::string(info.param.Name))
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        return name;
    }
};

// The window on the simulated programmer, with the ELF loader's temporary files
// in the test's folder rather than the user's.
class ElfWindowSim : public WindowSim {
protected:
    void SetUp() override {
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir.File("data home")));
        WindowSim::SetUp();
    }
    void TearDown() override {
        WindowSim::TearDown();
        qunsetenv("XDG_DATA_HOME");
    }

    // Puts a fresh, powered target of the device behind the kind's simulated
    // firmware on the bus and changes the window to it as the operator does:
    // picks the kind, whose connect offers to swap to the device found, or the
    // device of the kind in use.
    template <typename TFirmware, auto Spec>
    std::shared_ptr<TFirmware> ChangeTo(const std::string& kind, std::uint16_t mask, const std::string& device) {
        auto target = std::make_shared<TFirmware>(Spec(*DeviceList().FindByName(device)));
        target->SetSelfPowered(true);
        bus.Device(0).Firmware = target;
        QComboBox* box = window->DeviceSelector();
        std::string item = device;
        if (window->Programmer->HardwareName != kind) {
            if (DeviceList().FirstForMode(mask)->Name != device) prompter.ExpectSwap(true, false);
            box = window->HardwareSelector();
            item = kind;
        }
        box->setCurrentText(QString::fromStdString(item));
        emit box->activated(box->currentIndex());
        EXPECT_EQ(window->Project->Device->Name, device);
        EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
        return target;
    }
};

}  // namespace telvari::test
