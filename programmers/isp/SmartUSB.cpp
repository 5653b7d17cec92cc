#include "programmers/isp/SmartUSB.h"

#include <cstdio>

#include "core/Exceptions.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "programmers/protocol/ProgrammerHost.h"
#include "programmers/protocol/UsbProgrammerSteps.h"

namespace telvari {

namespace {

struct TPinShort {
    std::uint8_t Code;
    const char* Message;
};

constexpr TPinShort PinShorts[] = {
    {'1', "MOSI pin shorted to GND Detected!"}, {'2', "MOSI pin shorted to Vcc Detected!"},
    {'3', "RESET pin shorted to GND Detected!"}, {'4', "RESET pin shorted to Vcc Detected!"},
    {'5', "SCK pin shorted to GND Detected!"},   {'6', "SCK pin shorted to Vcc Detected!"},
};

}  // namespace

TSmartUSB::TSmartUSB() { SetUsbLinkDefaults(*this); }

std::unique_ptr<TISPProgrammer> CreateDIDUVIProgrammer() { return std::make_unique<TSmartUSB>(); }

void TSmartUSB::SendReset() {
    WriteCommand('R');
    Receiver.Restart();
}

void TSmartUSB::SendSync() {
    WriteCommand('+');
    Receiver.Restart();
}

void TSmartUSB::SetLinkType() { ProgrammerGlobals().LinkType = LinkUsbIsp; }

void TSmartUSB::SendParameters(bool slow) { SendParametersWith(slow, UsbClockTable); }

void TSmartUSB::ApplyTargetPower() { SendTargetPower(*this, true); }

void TSmartUSB::TargetPowerOff() { SendTargetPower(*this, false); }

void TSmartUSB::CheckTargetVoltage() {
    if (!TargetVoltageMissing(*this)) return;
    InProgMode = false;
    throw EISPException("Target Voltage not detected! Enable Power in Setup", HardwareName,
                        "Check Target is Powered or Enable Power Out in Setup");
}

void TSmartUSB::CheckPinShorts() {
    if (!Host->ViewOption(TViewOption::HardwareDiagnostics)) return;
    Send({'Z'});
    if (ReadByte() != ReplyFailed) return;
    const std::uint8_t code = ReadByte();
    for (const TPinShort& pinShort : PinShorts)
        if (pinShort.Code == code) throw EISPException(pinShort.Message, HardwareName, "");
}

void TSmartUSB::TestCommand() {
    ConnectTarget();
    Send({'Z'});
    const std::uint8_t value = ReadByte();
    // A second byte follows 'A', and the code follows "?"; left unread, it would
    // be taken as the reply to the next command.
    if (value == 'A' || value == ReplyFailed) ReadByte();
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value);
    Host->ShowMessage(TMessageIcon::Information, std::string("Return Value=") + text);
}

}  // namespace telvari
