#include "app/AutoProgramOptions.h"

#include <algorithm>

#include "app/SerialNumbering.h"
#include "core/Device.h"
#include "core/Settings.h"
#include "programmers/protocol/ProgrammerGlobals.h"

namespace telvari {

namespace {

constexpr std::string_view Section = "AUTOPROGRAM";

// Feature elements the items depend on.
constexpr unsigned LowFuse = 2;
constexpr unsigned OneCalibrationByte = 6;
constexpr unsigned CalibrationBytes = 15;
constexpr unsigned UpdiFuseBlock = 27;
constexpr unsigned BootRow = 46;

// The older layout's key of each item; empty where the older layout has none.
constexpr std::array<std::string_view, AutoProgramItemCount> OldKeys = {
    "0", "", "1", "2", "10", "9", "3", "4", "5", "6", "7", "8", "11", "", ""};

std::string Key(int item) { return std::to_string(item); }

// A step that programs a memory, and the memory's name in the status.
struct TMemoryStep {
    std::size_t Step;
    const char* Name;
};
constexpr TMemoryStep UserRowStep{apUserRow, "User Row"};
// The rows plug-and-program leaves to auto program.
constexpr std::array<TMemoryStep, 2> PlugAndProgLeavesOut = {UserRowStep, TMemoryStep{apBootRow, "Boot Row"}};

// Looks up a name list by index; an index outside the list names nothing.
template <std::size_t N>
std::string Named(const std::array<const char*, N>& names, int index) {
    return index >= 0 && index < static_cast<int>(N) ? names[static_cast<std::size_t>(index)] : "";
}

}  // namespace

const std::array<std::string, AutoProgramItemCount>& AutoProgramCaptions() {
    static const std::array<std::string, AutoProgramItemCount> captions = {
        "Reload Files",          "Program fuses first",     "Read EEPROM",
        "Erase Device",          "Copy RC Calibration Byte", "Increment Serial Number",
        "Program Flash Memory",  "Flash Verification",      "Program EEPROM Memory",
        "EEPROM Verification",   "User Row Program/Verify", "Bootrow Program/Verify",
        "Program Fuses",         "Program Lockbits",        "Run"};
    return captions;
}

TAutoProgramChecks LoadAutoProgramOptions(const TISPSettings& settings) {
    TAutoProgramChecks checks{};
    for (int i = 0; i < AutoProgramItemCount; ++i) checks[static_cast<std::size_t>(i)] = settings.GetBool(Section, Key(i), false);
    return checks;
}

void SaveAutoProgramOptions(TISPSettings& settings, const TAutoProgramChecks& checks) {
    for (int i = 0; i < AutoProgramItemCount; ++i) settings.SetValue(Section, Key(i), checks[static_cast<std::size_t>(i)], 1);
}

TAutoProgramChecks LoadAutoProgramOptionsByVersion(const TISPSettings& settings) {
    if (settings.GetInt("PROJECT", "Version", 1) == 2) return LoadAutoProgramOptions(settings);
    TAutoProgramChecks checks{};
    for (std::size_t i = 0; i < OldKeys.size(); ++i)
        checks[i] = !OldKeys[i].empty() && settings.GetBool(Section, OldKeys[i], false);
    return checks;
}

TAutoProgramChecks AutoProgramAvailable(const TDevice& device, std::uint16_t mask) {
    const auto has = [&](unsigned element) { return device.HasFeature(mask, element); };
    TAutoProgramChecks available;
    available.fill(true);
    available[apFusesFirst] = has(LowFuse);
    available[apCalibration] = has(OneCalibrationByte) || has(CalibrationBytes);
    available[apUserRow] = has(UpdiFuseBlock);
    available[apBootRow] = has(UpdiFuseBlock) && has(BootRow);
    available[apProgramFuses] = has(LowFuse);
    available[apLockBits] = !has(UpdiFuseBlock);
    return available;
}

TAutoProgramChecks AutoProgramSteps(const TAutoProgramChecks& checks, const TDevice& device, std::uint16_t mask) {
    TAutoProgramChecks steps = AutoProgramAvailable(device, mask);
    if (device.EepromSize == 0) steps[apReadEEPROM] = steps[apProgramEEPROM] = steps[apVerifyEEPROM] = false;
    for (std::size_t i = 0; i < steps.size(); ++i) steps[i] = steps[i] && checks[i];
    return steps;
}

TAutoProgramChecks PlugAndProgSteps(TAutoProgramChecks steps) {
    for (const TMemoryStep& row : PlugAndProgLeavesOut) steps[row.Step] = false;
    return steps;
}

TAutoProgramReport AutoProgramRefusal(const TAutoProgramChecks& steps, int serialMode) {
    if (std::ranges::none_of(steps, [](bool step) { return step; }))
        return {"No Auto Program steps selected", "Choose the steps in Auto Program Options"};
    if (!steps[apSerialNumber]) return {};
    const struct {
        int Mode;
        TMemoryStep Memory;
    } serialMemories[] = {
        {snFlash, {apProgramFlash, "Flash"}}, {snEeprom, {apProgramEEPROM, "EEPROM"}}, {snUserRow, UserRowStep}};
    for (const auto& memory : serialMemories)
        if (memory.Mode == serialMode && !steps[memory.Memory.Step])
            return {std::string("Serial Number in ") + memory.Memory.Name + " would not be programmed",
                    "Store the serial number in a memory this run programs"};
    return {};
}

TAutoProgramReport PlugAndProgOmission(const TAutoProgramChecks& steps) {
    std::string rows;
    for (const TMemoryStep& row : PlugAndProgLeavesOut)
        if (steps[row.Step]) rows += (rows.empty() ? "" : " and ") + std::string(row.Name);
    if (rows.empty()) return {};
    return {rows + " not programmed in this mode", "Auto Program programs the " + rows};
}

TAutoProgramSpeedLines AutoProgramSpeedLines(std::int32_t linkType, int sckSlowdown, int updiClock) {
    static constexpr std::array<const char*, 8> IspSpeeds = {
        "Fastest  > 1MHz", "Fast 500KHz", "Medium Fast 250KHz", "Medium 200KHz",
        "Medium Slow 125KHz", "Slow 30KHz", "Very Slow 8KHz", "Slowest 4KHz"};
    static constexpr std::array<const char*, 4> TpiClocks = {"230400", "115200", "57600", "19200"};
    static constexpr std::array<const char*, 4> UpdiClocks = {"1MHz", "500KHz", "200KHz", "100KHz"};
    switch (linkType) {
    case LinkUsbIsp:
        return {"ISP Speed is " + Named(IspSpeeds, sckSlowdown),
                "You should change this (SETUP button) if youget verify errors or device will not connect, or "
                "select Auto Speed Set in Setup.",
                "Program Fuses First may allow a faster programming speed to be used or allow EESAVE fuse to be "
                "set. AVR devices must be Erased before Program."};
    case LinkUsbJtag:
        return {"Programmer speed is fixed on JTAG interface", "", ""};
    case LinkTpi:
        return {"TPI clock speed is " + Named(TpiClocks, updiClock), "", ""};
    default:
        return {"UPDI clock speed is " + Named(UpdiClocks, updiClock), "", ""};
    }
}

}  // namespace telvari
