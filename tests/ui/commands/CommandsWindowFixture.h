#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <memory>

#include "app/CommandsFakeProgrammer.h"
#include "core/Device.h"
#include "core/TempDir.h"
#include "programmers/protocol/Hardware.h"
#include "programmers/timing/Clock.h"
#include "ui/commands/CommandsScriptedPrompter.h"
#include "ui/window/MainWindow.h"
#include "ui/window/QtTestApp.h"

namespace telvari::test {

// A main window whose programmer kinds all make the fake programmer; selection
// does not connect.
class CommandsWindowFixture : public ::testing::Test {
protected:
    TVirtualClock clock;
    TempDir dir;
    CommandsScriptedPrompter prompter;
    std::unique_ptr<TMainWindow> window;

    void SetUp() override {
        // Operations end with their elapsed time; on the real clock a busy machine
        // could make it read 00:01.
        SetClock(&clock);
        QtTestApp();
        ResetHardwareRegistry();
        for (const auto& [name, mask] : {std::pair<const char*, std::uint16_t>{"MORVEX ISP", ModeIsp},
                                         {"MORVEX UPDI", ModeUpdi}, {"MORVEX TPI", ModeTpi}, {"MORVEX JTAG", ModeJtag}}) {
            RegisterHardware(name, static_cast<std::int16_t>(mask),
                             [] { return std::make_unique<CommandsFakeProgrammer>(); }, true);
        }
        window = std::make_unique<TMainWindow>(prompter, dir.Path() / "config");
        window->Project = std::make_unique<TVorlaProject>();
        window->SkipConnect = true;
    }
    void TearDown() override {
        window.reset();
        ResetHardwareRegistry();
        SetClock(nullptr);
    }

    // The fuse editor takes the device's defaults.
    void Select(const char* device, const char* kind) {
        window->ChangeDevice(device, kind);
        window->EndOp("", "");
    }
    CommandsFakeProgrammer& Programmer() { return static_cast<CommandsFakeProgrammer&>(*window->Programmer); }
    bool Enabled(const char* action) {
        window->UpdateActions();
        return window->Action(action)->isEnabled();
    }
    void Trigger(const char* action) { window->Action(action)->trigger(); }
    std::string LastStatusLine() const {
        const int count = window->StatusList()->count();
        return count ? window->StatusList()->item(count - 1)->text().toStdString() : "";
    }
};

}  // namespace telvari::test
