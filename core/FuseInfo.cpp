#include "core/FuseInfo.h"

namespace telvari {

namespace {

constexpr std::string_view ClockSettings = "Startup Timer & Clock Settings Fuse";
constexpr std::string_view BodLevel =
    "Used to set on-chip brownout voltage, also used to set startup times on some devices";
constexpr std::string_view BootSize = "Selects the size of the boot flash section.";
constexpr std::string_view StartupTime = "Selects the start-up time after reset.";
constexpr std::string_view LockBit = "Lock Bit.";
constexpr std::string_view BatteryLowLevel = "Battery-low detection level.";
constexpr std::string_view BodSleepMode = "Brown-out detector mode while the device sleeps.";
constexpr std::string_view BodActiveMode = "Brown-out detector mode while the device is active.";
constexpr std::string_view UlpFrequency = "Ultra low power oscillator frequency.";
constexpr std::string_view WatchdogPeriod = "Watchdog time-out period after reset.";
constexpr std::string_view WatchdogWindow = "Watchdog closed window period after reset.";

constexpr TFuseInfoList Legend{{
    {'A', "CKSEL0", ClockSettings},
    {'B', "CKSEL1", ClockSettings},
    {'C', "CKSEL2", ClockSettings},
    {'D', "RSTDISBL",
     "Used to select pin 1 function as either I/O or RESET.  Note: Setting Reset pin to I/O will disable "
     "further low voltage programming"},
    {'F', "CKSEL3", ClockSettings},
    {'G', "OCDEN", "On-Chip Debug Enable"},
    {'H', "BODEN", "Brown-out Detector Enable"},
    {'I', "BODLEVEL", BodLevel},
    {'J', "INTCAP", "Internal capacitors on the crystal pins."},
    {'K', "SPIEN", "Used to enable disable the In-System Programming capability."},
    {'L', "RCEN", "Selects the internal RC oscillator as clock source."},
    {'M', "FSTRT", "Selects a short start-up time."},
    {'N', "BOOTRST", "Reset jumps to the boot loader instead of address 0."},
    {'O', "BOOTSZ0", BootSize},
    {'P', "BOOTSZ1", BootSize},
    {'Q', "EESAVE", "Allows EEPROM data to remain after chip erase."},
    {'R', "SUT0", StartupTime},
    {'S', "SUT1", StartupTime},
    {'T', "LB1", LockBit},
    {'U', "LB2", LockBit},
    {'V', "LB3", LockBit},
    {'W', "LB4", LockBit},
    {'X', "LB5", LockBit},
    {'Y', "LB6", LockBit},
    {'Z', "JTAGEN", "JTAG Enable"},
    {'!', "CKOPT", "Oscillator options: full rail-to-rail swing of the crystal oscillator."},
    {'$', "M103C", "ATmega103 compatibility mode."},
    {'+', "WDTON", "Watchdog Timer always on"},
    {'a', "S8515C", "AT90S8515 compatibility mode."},
    {'b', "S8535C", "AT90S8535 compatibility mode."},
    {'c', "PLLCK", "Uses the PLL as system clock."},
    {'d', "M161C", "ATmega161 compatibility mode."},
    {'e', "CKDIV8", "Divide Clock by 8"},
    {'f', "CKOUT", "Outputs the system clock on the clock output pin."},
    {'g', "BODLEVEL0", BodLevel},
    {'h', "BODLEVEL1", BodLevel},
    {'i', "BODLEVEL2", BodLevel},
    {'j', "SPMEN", "Self-programming enable."},
    {'k', "DWEN", "debugWire Enable"},
    {'l', "PSC2RB", "PSC2 reset behaviour."},
    {'m', "PSC1RB", "PSC1 reset behaviour."},
    {'n', "PSC0RB", "PSC0 reset behaviour."},
    {'o', "PSCRV", "PSC output reset value."},
    {'p', "HWBE", "Hardware boot enable."},
    {'r', "PCCRB", "PSC reset behaviour."},
    {'s', "PCCRVA", "PSC output A reset value."},
    {'t', "PCCRVB", "PSC output B reset value."},
    {'u', "BODPD1", BodSleepMode},
    {'v', "BODPD0", BodSleepMode},
    {'w', "BODACT1", BodActiveMode},
    {'x', "BODACT0", BodActiveMode},
    {'y', "ULPOSCSEL2", UlpFrequency},
    {'z', "ULPOSCSEL1", UlpFrequency},
    {'%', "ULPOSCSEL0", UlpFrequency},
    {'(', "TOSCSEL", "Timer oscillator pin selection."},
    {')', "DVDSON", "Digital voltage domain always on."},
    {'*', "WDLOCK", "Watchdog configuration lock."},
    {'/', "BLBAT1", BatteryLowLevel},
    {'-', "BLBAT0", BatteryLowLevel},
    {'9', "WDPER3", WatchdogPeriod},
    {'8', "WDPER2", WatchdogPeriod},
    {'7', "WDPER1", WatchdogPeriod},
    {'6', "WDPER0", WatchdogPeriod},
    {'5', "WDWPER3", WatchdogWindow},
    {'4', "WDWPER2", WatchdogWindow},
    {'3', "WDWPER1", WatchdogWindow},
    {'2', "WDWPER0", WatchdogWindow},
    {'[', "FDACT5", "Clock failure detection action."},
    {']', "FDACT4", "Clock failure detection action."},
    {'^', "CFD", "Disable Clock Failure Detection"},
}};

}  // namespace

const TFuseInfoList& FuseInfoList() { return Legend; }

const TFuseInfo* FindFuseInfo(char letter) {
    for (const TFuseInfo& info : Legend)
        if (info.Letter == letter) return &info;
    return nullptr;
}

}  // namespace telvari
