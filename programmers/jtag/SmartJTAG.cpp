#include "programmers/jtag/SmartJTAG.h"

#include "core/Exceptions.h"
#include "programmers/jtag/AvrJtag.h"
#include "programmers/protocol/UsbProgrammerSteps.h"

namespace telvari {

TSmartJTAG::TSmartJTAG() { SetUsbLinkDefaults(*this); }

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

void TSmartJTAG::ApplyTargetPower() { SendTargetPower(*this, true); }

void TSmartJTAG::TargetPowerOff() { SendTargetPower(*this, false); }

void TSmartJTAG::CheckTargetVoltage() {
    if (!TargetVoltageMissing(*this)) return;
    InProgMode = false;
    throw EISPException("Target Voltage not detected!", HardwareName, "Enable Power in Setup or Power Target");
}

}  // namespace telvari
