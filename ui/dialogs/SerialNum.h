#pragma once

#include <QDialog>
#include <cstdint>
#include <optional>
#include <string>

#include "programmers/protocol/ProgrammerHost.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace telvari {

class THexEdit;
class TMainWindow;

// "Serial Number Generation": the running serial number that auto program and
// plug-and-program write into every device. One instance lives as long as the
// window and is shown modeless; its controls hold the values the programmer
// kinds and projects keep.
class TSerialNum : public QDialog {
    Q_OBJECT

public:
    // Connects the window's "Serial Numbers" command and its serial-number hooks.
    explicit TSerialNum(TMainWindow& window);

    // The four kept values; a mode or size index the lists do not hold selects none.
    TSerialNumberValues Values() const;
    void SetValues(const TSerialNumberValues& values);

    // Rebuilds the mode list for the current programmer kind, with no mode selected.
    void init();
    // The menu command: shows the dialog, or brings it to the front.
    void SeialNumbers1Click();

    // OK: saves the programmer's settings, writes the number into its image, shows
    // that image and closes. When the values are refused the reason is shown and
    // the dialog stays open.
    void Button2Click();
    // Cancel: closes; typed values stay.
    void Button1Click();
    // Clear: numbering disabled, both numbers 0.
    void Button3Click();

    // The increment step of auto program and plug-and-program: the next number
    // written as OK writes it. When the next number cannot be written the number
    // stays, nothing is written, and the reason, shown to the operator, comes
    // back; empty when it was written.
    std::string IncrementSerialNumber();
    // Takes an increment back: the number lowered by one and written again.
    void RollBackSerialNumber();
    // The last number the increments gave to a board since the open project was
    // loaded or saved; none when they gave none. Numbers given are never given
    // again: the project keeps this count whatever else of it is dropped.
    std::optional<std::uint32_t> LastGiven() const { return lastGiven_; }
    // The project file holds the count now.
    void ForgetGiven();

    QRadioButton* ModeButton(int index) const;
    int ModeCount() const;

    QGroupBox* rgSerialNumMode;
    QGroupBox* rgSerialNumSize;
    QRadioButton* SizeButtons[3];
    QLabel* Label1;
    THexEdit* heCurrentSerial;
    QLabel* Label2;
    THexEdit* heSerialLocation;
    QGroupBox* RadioGroup1;
    QRadioButton* BaseButtons[4];
    QPushButton* Button1;
    QPushButton* Button3;
    QPushButton* Button2;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rgSerialNumModeClick();
    void RadioGroup1Click(int index);

    TMainWindow& window_;
    QVBoxLayout* modeLayout_;
    QButtonGroup* modes_;
    QButtonGroup* sizes_;
    std::optional<std::uint32_t> lastGiven_;
    // What lastGiven_ was before the last increment, which a take-back restores.
    std::optional<std::uint32_t> givenBefore_;
};

}  // namespace telvari
