#pragma once

#include <string>
#include <vector>

namespace telvari {

// The fixed item lists and texts of the UPDI fuse editor.
const std::vector<std::string>& WatchdogPeriodItems();
const std::vector<std::string>& BodActiveItems();
const std::vector<std::string>& BodSleepItems();
const std::vector<std::string>& Fuse04Items();
const std::vector<std::string>& CrcSourceItems();
const std::vector<std::string>& TimeoutDisableItems();
const std::vector<std::string>& UpdiPinItems();
const std::vector<std::string>& StartUpTimeItems();
const std::vector<std::string>& SupplyConfigItems();

std::vector<std::string> BodLevelItems(bool dxLayout, bool threeLevels);
std::vector<std::string> ResetPinItems(bool oneBit, bool dxLayout, bool alternateUpdi);

inline constexpr const char* UpdiToGpioQuestion =
    "Setting UPDI to GPIO requires 12V on Reset to enter UPDI \rYou need HVP module fitted for this\r\rDo you "
    "still want to change it?";
inline constexpr const char* LeaveUpdiWarning = "Changing from UPDI means 12V pulse is required to re-enter UPDI mode";
// The same warning where the operator has not seen it yet and can still refuse.
inline constexpr const char* LeaveUpdiQuestion =
    "Changing from UPDI means 12V pulse is required to re-enter UPDI mode\r\rDo you still want to change it?";

// The AVR Dx/Ex lock word: the datasheets' no-lock key, and the one other key
// this editor writes for a locked device.
inline constexpr const char* DxUnlockedWord = "5CC5C55C";
inline constexpr const char* DxLockedWord = "A33A3AA3";
inline constexpr const char* DxLockHint =
    "The device is unlocked only with the key 0x5CC5C55C; any other value locks it";

}  // namespace telvari
