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
    TCheckSumBox* box_;
};

}  // namespace telvari
