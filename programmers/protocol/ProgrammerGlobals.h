#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace telvari {

// The active link, as each driver's open sets it.
enum : std::int32_t {
    LinkNone = 0,
    LinkParallel = 2,
    LinkUsbIsp = 3,
    LinkUsbJtag = 4,
    LinkUpdi = 7,
    LinkTpi = 8,
};

inline constexpr std::size_t UsbSerialSlots = 127;

// The bridge's latency timer takes 1 to 255 ms.
inline constexpr std::int32_t MinUsbLatency = 1;
inline constexpr std::int32_t MaxUsbLatency = 255;
// A stored latency as the bridge is given it and the setup dialogs show it: the
// nearest one the bridge takes, where settings kept from before hold any number.
std::int32_t UsableUsbLatency(std::int64_t latency);

// Programmer values shared by the drivers, the selection, plug-and-program and
// the setup dialogs; one set for the whole process.
struct TProgrammerGlobals {
    std::int32_t LinkType = LinkNone;
    // ISP speed index, 0 the fastest.
    std::uint8_t SckSlowdown = 0;
    // Reply wait in eighths of a second; 0 lets the waiting operation choose.
    std::uint16_t ReplyTimeout = 0;
    std::uint16_t ResetDelay = 0;
    // EEPROM blocks and bytes that are all 0xFF are neither written nor verified.
    bool PartialWrite = true;
    std::int32_t UsbLatency = 5;
    std::int32_t PlugAndProgDelay = 250;
    // 0 off, 1 the level 0xFF, 2 the level 0xA9.
    std::uint8_t PowerSetting = 0;
    // Serial number of the programmer at each bridge index; empty where none.
    std::array<std::string, UsbSerialSlots> UsbSerials;
};

TProgrammerGlobals& ProgrammerGlobals();
void ResetProgrammerGlobals();

}  // namespace telvari
