#pragma once

#include <QObject>

namespace telvari {

class TCheckSumBox;
class TMainWindow;

// View > "CRC Checksums": the checksum dialog over the images the Flash and
// EEPROM views show.
class TChecksumCommands : public QObject {
    Q_OBJECT

public:
    // Makes the dialog and connects the action; the window owns the object.
    explicit TChecksumCommands(TMainWindow& window);

    void ViewCheckSumExecute();

private:
    TMainWindow& window_;
    // Made when first opened, then kept with what it last showed.
    TCheckSumBox* box_ = nullptr;
};

}  // namespace telvari
