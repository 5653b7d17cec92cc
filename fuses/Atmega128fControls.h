#pragma once

#include <string>

#include "fuses/FamilyControls.h"

namespace telvari {

inline constexpr const char* SpienNote =
    "The SPIEN fuse is not programmable in Serial ISP mode and so has been removed from the fuse options display";
inline constexpr const char* DwenQuestion =
    "Are you sure you want to program the DWEN FUSE?\r\n\r\nIf you continue you will not be able to program the "
    "device again in serial \r\nprogramming mode and will need a JTAG Emulator.\r\nClick No to program fuses without "
    "setting DWEN";
inline constexpr const char* DwenWarning =
    "Are you sure you want to program the DWEN FUSE?\r\n\r\nIf you continue you will not be able to program the "
    "device again in serial \r\nprogramming mode and will have to use JTAG.";

// The controls of the editor of most classic devices: general options, clock and
// start-up, brown-out and boot section on one tab, the lock and boot-lock modes
// on the other.
struct TAtmega128fControls {
    // Tab "Lockbits & Boot Options"
    TFamilyChoice LB{true, true,
                     {"Mode 1 (No Features Enabled)", "Mode 2 (No Program of Flash,EEPROM or fuses)",
                      "Mode 3 (No Program/verify of flash/eeprom or fuses)"},
                     0};
    TFamilyChoice BootBlockB0{false, true,
                              {"Mode 1 (No Features Enabled)", "Mode 2 (No SPM writes to Application Area)",
                               "Mode 3 (No SPM/LPM read/writes to Application Area)",
                               "Mode 4 (No LPM reads from Application Area)"},
                              0};
    TFamilyChoice BootBlockB1{false, true,
                              {"Mode 1 (No Features Enabled)", "Mode 2 (No SPM writes to Boot loader)",
                               "Mode 3 (No SPM/LPM read/writes to Boot loader)", "Mode 4 (No LPM reads from Boot loader)"},
                              0};
    TFamilyChoice BootSize{false, true,
                           {"128 Words - 2 Pages", "256 Words - 4 Pages", "512 Words - 8 Pages", "1024 Words - 16 Pages"},
                           0};
    TFamilyChoice ResetVector{false, true, {"Application", "Boot Block"}, 0};
    // Tab "Fuses"
    TFamilyCheckList GeneralOptions;
    TFamilyCheckList SutList;
    TFamilyChoice BodLevel{false, true, {"2.7V (Fuse Clear)", "4.0V (Fuse Set)"}, 0};
    TFamilyChoice BODdetlevel{false, true,
                              {"111 : BOD Disabled", "110 : 1.8", "101 : 2.7", "100 : 4.3", "011 : 2.3"}, 0};
    TFamilyChoice BodPD{false, true, {"Sample", "Enabled", "Disabled"}, -1};
    TFamilyChoice bodAct{false, true, {"Sample", "Enabled", "Disabled"}, -1};
    TFamilyChoice ULPFrequency{false, true,
                               {"111 : 32KHz", "110 : 64KHz", "101 : 128KHz", "100 : 256KHz", "011 : 512KHz"}, 0};
    // Clock group: the device's clock lines and the CKSEL bits they stand for.
    TFamilyChoice ClockSource;
    TFamilyCheckList CKSEL;
    std::string ClockGroupTitle = "Clock Sources";
    std::string ClockSourceLabel = "Device Clock Select:";
    std::string CkselLabel = "CKSEL:";
    std::string MessageLab;
};

}  // namespace telvari
