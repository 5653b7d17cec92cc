#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace telvari {

// The small stay-on-top window of the plug-and-program mode. Its modal result is
// the mode's cancel flag: 1 while the mode runs, 2 once Cancel was pressed.
class TPlugnprog : public QWidget {
    Q_OBJECT

public:
    static constexpr int mrRunning = 1;
    static constexpr int mrCancel = 2;

    explicit TPlugnprog(QWidget* owner);

    int ModalResult = 0;
    QLabel* Label1 = nullptr;
    QLabel* DeviceID = nullptr;
    QLabel* Operation = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Button1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace telvari
