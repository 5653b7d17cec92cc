#pragma once

// What the window benchmarks share: the offscreen application, a prompter that
// turns any question into a failed run, the status list's last line, and the
// main window started against a simulated programmer.

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>
#include <string>

#include "TimedSimBridge.h"
#include "core/Device.h"
#include "programmers/bridge/UsbBridge.h"
#include "programmers/protocol/Hardware.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "programmers/timing/Clock.h"
#include "sim/isp/IspFirmware.h"
#include "sim/isp/IspTargets.h"
#include "ui/window/MainWindow.h"
#include "ui/window/Prompter.h"

namespace telvari::bench {

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "telvari-bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
        return new QApplication(argc, argv);
    }();
    return *app;
}

// A run that asks anything has gone wrong: the question is refused, so the
// command ends red and the benchmark reports it.
class TRefusingPrompter final : public TPrompter {
public:
    void ShowMessage(TMessageIcon, const QString& text, const QString&) override { Refuse(text); }
    bool AskYesNo(TMessageIcon, const QString& text, const QString&, TDefaultButton) override { Refuse(text); }
    bool AskOkCancel(TMessageIcon, const QString& text, const QString&) override { Refuse(text); }
    TAnswer AskYesNoCancel(TMessageIcon, const QString& text, const QString&) override { Refuse(text); }
    QString OpenFileName(const QString& title, const QString&, int&, const QString&) override { Refuse(title); }
    QString SaveFileName(const QString& title, const QString&, int&, const QString&, const QString&) override {
        Refuse(title);
    }
    bool InputQuery(const QString& caption, const QString&, QString&) override { Refuse(caption); }
    TSwapAnswer AskDeviceSwap(const QString& message, bool) override { Refuse(message); }
    int ExecDialog(QDialog&) override { Refuse("dialog"); }

private:
    [[noreturn]] static void Refuse(const QString& text) {
        throw std::logic_error("unexpected question: " + text.toStdString());
    }
};

inline QString LastLine(const TMainWindow& window) {
    const QListWidget* list = window.StatusList();
    return list->count() ? list->item(list->count() - 1)->text() : QString();
}

// The main window, shown so that every repaint it asks for is painted, started
// with the ISP kind and `device` against one simulated programmer whose target
// is that device; the wire is paced on a virtual clock. The process-wide state
// it sets is put back when it goes.
class TSimWindowRig {
public:
    explicit TSimWindowRig(const TDevice& device)
        : firmware(std::make_shared<sim::TIspFirmware>(sim::TargetSpecFromDevice(device))) {
        App();
        SetClock(&clock);
        ResetUsbBridge();
        ResetProgrammerGlobals();
        ResetHardwareRegistry();
        RegisterProgrammerKinds();
        firmware->SetSelfPowered(true);
        bus.AddProgrammer("QT000001", firmware);
        SetBridgeBackend(&bridge);
        window = std::make_unique<TMainWindow>(prompter, dir.path().toStdString());
        window->Settings->SetValue("ENVIRONMENT", "LASTDEVICE", device.Name, 1);
        window->Settings->SetValue("ENVIRONMENT", "LASTHARDWARE", "MORVEX ISP", 1);
        window->Settings->Save(std::string(RegistryBaseKey) + "\\GLOBAL", false, 1);
        window->show();
        while (!window->Project || window->Busy() || window->StatusList()->count() == 0)
            QApplication::processEvents();
    }
    ~TSimWindowRig() {
        window.reset();
        ResetUsbBridge();
        ResetProgrammerGlobals();
        ResetHardwareRegistry();
        SetClock(nullptr);
    }
    TSimWindowRig(const TSimWindowRig&) = delete;
    TSimWindowRig& operator=(const TSimWindowRig&) = delete;

    // Whether the start-up found the target; else its last status line says why.
    bool Connected() const { return LastLine(*window).startsWith("ISP Initialized"); }

    TVirtualClock clock{1};
    sim::TSimBridge bus;
    TTimedSimBridge bridge{bus, clock};
    std::shared_ptr<sim::TIspFirmware> firmware;
    QTemporaryDir dir;
    TRefusingPrompter prompter;
    std::unique_ptr<TMainWindow> window;
};

}  // namespace telvari::bench
