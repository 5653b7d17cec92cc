#pragma once

#include <cstdint>

namespace telvari {

class TISPProgrammer;
class TISPSettings;
class TVorlaProject;

// Where the oscillator calibration bytes go in the memory images. Location is
// the address of the last byte; -1 means none was chosen yet.
struct TCalibrationLocation {
    enum TMode : int {
        NotChosen = 0,
        EndOfFlash = 1,
        EndOfEeprom = 2,
        CustomFlash = 3,
        CustomEeprom = 4,
        // The byte as the operand of "ldi r16" in Flash; stored by projects, never offered.
        LoadImmediate = 5,
    };
    int Mode = NotChosen;
    int Location = -1;

    bool InEeprom() const { return Mode == EndOfEeprom || Mode == CustomEeprom; }
};

// Kept with the open project's settings.
TCalibrationLocation ReadCalibrationLocation(const TISPSettings& settings);
void StoreCalibrationLocation(TISPSettings& settings, const TCalibrationLocation& where);

// Reads the device's calibration byte or bytes from the target and writes them
// into the image the mode names, ending at Location. A mode that places bytes
// but has no address to place them at (no location chosen, or an EEPROM mode on
// a device without EEPROM) reads and writes nothing and gives false; an address
// outside the image raises the image's range error.
bool PlaceCalibrationBytes(TISPProgrammer& programmer, TVorlaProject& project, std::uint16_t modeMask,
                           TCalibrationLocation where);

}  // namespace telvari
