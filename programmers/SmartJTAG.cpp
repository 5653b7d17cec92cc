#include "programmers/SmartJTAG.h"

#include <iterator>

#include "core/Exceptions.h"
#include "programmers/AvrJtag.h"
#include "programmers/ProgrammerGlobals.h"
#include "programmers/SmartUSB.h"

namespace telvari {

TSmartJTAG::TSmartJTAG() {
    UsbLink = true;
    InProgMode = false;
    DataOutPin = 5;
    ClockPin = 7;
    HandshakePin = 3;
    DataInPin = 6;
    EnablePin = 4;
    ResetPin = 0;
    FlashTimeOverride = 0;
    EepromTimeOverride = 0;
    HasOptions = true;
    HasInformation = true;
}

std::unique_ptr<TISPProgrammer> CreateUSBJTAGProgrammer() {
    ResetAVRJTAG();
    return std::make_unique<TSmartJTAG>();
}

void TSmartJTAG::SendReset() {
    WriteCommand('R');
    Receiver.Restart();
}

void TSmartJTAG::SendSync() {
    WriteCommand('+');
    Receiver.Restart();
}

void TSmartJTAG::ApplyTargetPower() {
    // By PowerSetting; any other setting leaves the power off.
    constexpr std::uint8_t Levels[] = {PowerLevelOff, PowerLevel5V, PowerLevel3V3};
    const std::uint8_t setting = ProgrammerGlobals().PowerSetting;
    Send({'q', setting < std::size(Levels) ? Levels[setting] : PowerLevelOff});
    CheckReply();
}

void TSmartJTAG::TargetPowerOff() {
    Send({'q', PowerLevelOff});
    CheckReply();
}

void TSmartJTAG::CheckTargetVoltage() {
    Send({'r'});
    if (ReadByte() != ReplyFailed) return;
    if (ReadByte() != '-') return;
    InProgMode = false;
    throw EISPException("Target Voltage not detected!", HardwareName, "Enable Power in Setup or Power Target");
}

}  // namespace telvari
