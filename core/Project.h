#pragma once

#include <string>

#include "core/Device.h"
#include "core/HexList.h"

namespace telvari {

// The four memory images of the current target and the selected device.
class TVorlaProject {
public:
    THexList Flash;
    THexList EEPROM;
    THexList UserRow;
    THexList BootRow;
    // Not owned; none until SetDevice is first called.
    const TDevice* Device = nullptr;

    // Sizes and clears the images for the device. A device without Flash or
    // EEPROM leaves that image (and for EEPROM the User Row) as it was.
    void SetDevice(const TDevice& device);

    const std::string& GetFlashFileName() const { return Flash.FileName; }
    const std::string& GetEEPROMFileName() const { return EEPROM.FileName; }
    const std::string& GetUserRowFileName() const { return UserRow.FileName; }
};

}  // namespace telvari
