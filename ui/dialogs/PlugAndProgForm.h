#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace telvari {

// The small stay-on-top window of the plug-and-program mode. Its modal result is
// the mode's cancel flag: 1 while the mode runs, 2 once Cancel was pressed or the
// window was asked to close, 0 outside the mode.
class TPlugnprog : public QWidget {
    Q_OBJECT

public:
    static constexpr int mrNone = 0;
    static constexpr int mrRunning = 1;
    static constexpr int mrCancel = 2;

    explicit TPlugnprog(QWidget* owner);

    int ModalResult = mrNone;
    QLabel* Label1 = nullptr;
    QLabel* DeviceID = nullptr;
    QLabel* Operation = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Button1 = nullptr;

protected:
    // The window manager's close button is a Cancel: the window stays until the
    // mode has finished the board in hand and hides it.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

}  // namespace telvari
