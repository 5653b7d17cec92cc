#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QStringList>
#include <memory>

#include "app/FakeProgrammer.h"
#include "core/TempDir.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "programmers/timing/Clock.h"
#include "ui/window/MainWindow.h"
#include "ui/window/QtTestApp.h"
#include "ui/window/ScriptedPrompter.h"

namespace telvari::test {

// A main window over fake programmers, its settings in a fresh folder, time on a
// virtual clock and every prompt scripted.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        QtTestApp();
        TFakeProgrammer::RegisterKinds();
        TFakeTarget::Get() = TFakeTarget{};
        ResetProgrammerGlobals();
        SetClock(&clock);
        window = std::make_unique<TMainWindow>(prompter, dir.Path());
    }
    void TearDown() override {
        window.reset();
        SetClock(nullptr);
        EXPECT_TRUE(prompter.Done()) << "a scripted prompt was not asked";
    }

    void Start(const std::vector<std::string>& arguments = {}) {
        window->RunCommand([this, arguments] { window->Initialize(arguments); });
    }
    void Trigger(const char* name) { window->Action(name)->trigger(); }
    QStringList StatusLines() const {
        QStringList lines;
        for (int i = 0; i < window->StatusList()->count(); ++i) lines << window->StatusList()->item(i)->text();
        return lines;
    }
    QString LastLine() const {
        const int n = window->StatusList()->count();
        return n ? window->StatusList()->item(n - 1)->text() : QString();
    }
    // The status line as shown, without the elapsed time of a success.
    std::string Status() const { return window->StatusText; }
    QString Hint() const { return window->HintLabel()->text(); }
    static TFakeTarget& Target() { return TFakeTarget::Get(); }

    TempDir dir;
    TVirtualClock clock{10};
    TScriptedPrompter prompter;
    std::unique_ptr<TMainWindow> window;
};

}  // namespace telvari::test
