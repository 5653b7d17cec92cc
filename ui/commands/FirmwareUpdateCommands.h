#pragma once

#include <QObject>
#include <QString>

namespace telvari {

class TMainWindow;
class TUpdateForm;

// The Firmware Update command: the main window lets go of its programmer, the
// update dialog rewrites the programmer's controller, and the window selects
// and connects its programmer again.
class TFirmwareUpdateCommands : public QObject {
    Q_OBJECT

public:
    // Connects the action and the window's firmware-update hook; the window owns the object.
    explicit TFirmwareUpdateCommands(TMainWindow& window);

    // Where the update file lies: the program's folder.
    QString ProgramFolder;

    bool FirmwareUpdateUpdate() const;
    // fromAction: the operator chose the command, rather than a version mismatch asking for it.
    void FirmwareUpdate1Click(bool fromAction);
    // Made when first needed: most sessions never update the firmware.
    TUpdateForm& Form();

private:
    // The update file's base name from the current programmer; empty when its kind has none.
    std::string FirmwareFileName() const;
    void RunDialog();

    TMainWindow& window_;
    TUpdateForm* form_ = nullptr;
};

}  // namespace telvari
