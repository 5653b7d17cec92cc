#pragma once

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <set>
#include <string>

#include "app/AutoProgramOptions.h"
#include "e2e/PlugAndProgSim.h"
#include "ui/dialogs/AutoProgramDialog.h"

namespace telvari::test {

// Auto program and plug-and-program on the simulated programmer, with a target
// of any kind's device on the bus.
class KindRunSim : public PlugAndProgSim {
protected:
    // The operator lets the board on the bus run and puts a fresh one of the
    // device there, of the kind given.
    TTarget ChangeBoard(const TDeviceOnBus& kind, const std::string& device) {
        window->Action("DeviceRun")->trigger();
        TTarget board = kind.Make(*DeviceList().FindByName(device));
        Attach(board);
        return board;
    }
    // F5, or F8 with that many boards.
    void StartRun(bool plugAndProg, int boards = 1) {
        if (!plugAndProg) return Press(Qt::Key_F5);
        polls = 0;
        plugged = false;
        Run(boards, [this] { Press(Qt::Key_F8); });
    }
    void Store(const std::set<int>& items) {
        for (int i = 0; i < AutoProgramItemCount; ++i)
            window->Settings->SetValue("AUTOPROGRAM", std::to_string(i), items.contains(i), 1);
        window->Settings->SetValue("PROJECT", "Version", 2, 1);
    }
    // The steps stored, or, with none stored, ticked in the options the next run
    // shows and confirmed with OK.
    void StoreOrChoose(const std::set<int>& items, bool inOptions) {
        if (!inOptions) return Store(items);
        Store({});
        prompter.ExpectDialog([items](QDialog& shown) {
            auto& dialog = dynamic_cast<TAutoProgramDialog&>(shown);
            for (const int item : items) dialog.Items->item(item)->setCheckState(Qt::Checked);
            dialog.OkButton->click();
            return dialog.result();
        });
    }
    // The operator presses the key in the shown window.
    void Press(Qt::Key key) {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), key);
    }
};

}  // namespace telvari::test
