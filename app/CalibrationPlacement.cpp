#include "app/CalibrationPlacement.h"

#include <string>

#include "core/Device.h"
#include "core/Project.h"
#include "core/Settings.h"
#include "core/TextHelpers.h"
#include "programmers/protocol/ISPProgrammer.h"

namespace telvari {

namespace {

const char* const Section = "Calibration";

// Feature elements of the device options.
constexpr unsigned OneCalibrationByte = 6;
constexpr unsigned FourCalibrationBytes = 15;

bool PlacesBytes(int mode) {
    return mode >= TCalibrationLocation::EndOfFlash && mode <= TCalibrationLocation::LoadImmediate;
}

void PlaceLoadImmediate(TISPProgrammer& programmer, TVorlaProject& project, std::uint32_t location) {
    const std::uint8_t value = programmer.ReadCalibrationByte();
    project.Flash.SetValue(location, value & 0x0F);
    project.Flash.SetValue(location + 1, static_cast<std::uint8_t>(0xE0 | (value >> 4)));
}

}  // namespace

TCalibrationLocation ReadCalibrationLocation(const TISPSettings& settings) {
    return {settings.GetInt(Section, "Located", 0), settings.GetInt(Section, "Location", -1)};
}

void StoreCalibrationLocation(TISPSettings& settings, const TCalibrationLocation& where) {
    settings.SetValue(Section, "Located", where.Mode, 0);
    settings.SetValue(Section, "Location", where.Location, 0);
}

bool PlaceCalibrationBytes(TISPProgrammer& programmer, TVorlaProject& project, std::uint16_t modeMask,
                           TCalibrationLocation where) {
    const TDevice& device = *project.Device;
    if (PlacesBytes(where.Mode)) {
        // Without these checks the bytes would land at the start of Flash, over the reset vector.
        if (where.Location < 0) return false;
        if (where.InEeprom() && device.EepromSize == 0) return false;
    }
    THexList& image = where.InEeprom() ? project.EEPROM : project.Flash;
    const bool bytesPlaced = where.Mode >= TCalibrationLocation::EndOfFlash && where.Mode <= TCalibrationLocation::CustomEeprom;
    int location = where.Location;

    if (device.HasFeature(modeMask, FourCalibrationBytes)) {
        std::string hex;
        programmer.ReadCalibrationBytes(4, hex);
        const int count = static_cast<int>(hex.size() / 2);
        if (location < count - 1) location = count - 1;
        if (bytesPlaced) {
            for (int i = 0; i < count; ++i)
                image.SetValue(static_cast<std::uint32_t>(location - count + 1 + i), HexPairToByte(hex.substr(2 * i, 2)));
        } else if (where.Mode == TCalibrationLocation::LoadImmediate) {
            PlaceLoadImmediate(programmer, project, static_cast<std::uint32_t>(location));
        }
    }
    if (device.HasFeature(modeMask, OneCalibrationByte)) {
        if (bytesPlaced) {
            image.SetValue(static_cast<std::uint32_t>(location), programmer.ReadCalibrationByte());
        } else if (where.Mode == TCalibrationLocation::LoadImmediate) {
            PlaceLoadImmediate(programmer, project, static_cast<std::uint32_t>(location));
        }
    }
    return true;
}

}  // namespace telvari
