#include <string>

#include "core/Exceptions.h"
#include "programmers/bridge/UsbBridge.h"
#include "programmers/isp/SmartUSB.h"
#include "programmers/jtag/SmartJTAG.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "programmers/protocol/ProgrammerHost.h"
#include "programmers/protocol/UsbProgrammerSteps.h"
#include "programmers/timing/Clock.h"

namespace telvari {

namespace {

constexpr const char* NotResponding = "ISP is not responding, check your communications settings";
constexpr int IdentificationLength = 9;
constexpr int ProbeAnswerLength = 3;

void WaitMs(int ms) { Clock().WaitMicroseconds(std::int64_t{ms} * 1000); }

}  // namespace

bool TSmartJTAG::OpenProgrammer() {
    if (IsOpen) CloseProgrammer();
    std::string expected;
    GetExpectedID(expected);
    LoadSettings();
    InProgMode = false;
    ChooseUsbProgrammer(*this);
    OpenChosenProgrammer(*this, LastBridgeStatus);
    // A new session starts with nothing left over from the last one.
    PendingCount = 0;
    Receiver.Restart();
    ResetBridge();
    LastBridgeStatus = SetFTLatencyTimer(static_cast<std::uint8_t>(ProgrammerGlobals().UsbLatency));
    LastBridgeStatus = PurgeFTTransmit();
    WaitMs(10);
    SendSync();
    if (LastBridgeStatus == BRIDGE_DEVICE_NOT_FOUND)
        throw EISPException("USB device was not found", HardwareName, "Plug in Programmer");

    ProbeLink();
    WaitMs(50);
    SendSync();
    WaitMs(50);
    Identify(expected);

    ProgrammerGlobals().LinkType = LinkUsbJtag;
    CheckFirmwareVersion();
    SendParameters(false);
    std::string id;
    ReadJTAGID(id);
    Send({'0'});
    CheckReply();
    return true;
}

void TSmartJTAG::ResetBridge() {
    TUsbBridgeState& bridge = UsbBridge();
    LastBridgeStatus = SetFTBitMode(UsbBitModeMask, BRIDGE_MODE_RESET);
    SendReset();
    // The 'R' leaves while the bridge is still in serial mode, as the USB ISP
    // open sends it; the pulse below is written from the head of the transmit
    // buffer, where a pending 'R' would be overwritten and sent later as 0xFF.
    Flush();
    LastBridgeStatus = SetFTBitMode(UsbBitModeMask, BRIDGE_MODE_ASYNC_BITBANG);
    // A low pulse on the reset line of the programmer's own controller.
    bridge.UsbOutBuffer[0] = 0x00;
    WriteFTDevice(1);
    WaitMs(50);
    bridge.UsbOutBuffer[0] = 0xFF;
    WriteFTDevice(1);
    LastBridgeStatus = SetFTBitMode(UsbBitModeMask, BRIDGE_MODE_RESET);
    WaitMs(50);
    LastBridgeStatus = ResetFTDevice();
    bridge.UsbBaudRate = UsbProgrammerBaudRate;
    LastBridgeStatus = SetFTBaudRate();
}

void TSmartJTAG::ResetProgrammerHardware() {
    ResetBridge();
    LastBridgeStatus = SetFTLatencyTimer(static_cast<std::uint8_t>(ProgrammerGlobals().UsbLatency));
    Send({'0'});
    CheckReply();
}

void TSmartJTAG::ProbeLink() {
    try {
        std::string answer;
        Receiver.Restart();
        CommandRead('#', ProbeAnswerLength, answer);
        if (answer[2] == '#') return;
        Receiver.Restart();
        LastBridgeStatus = PurgeFTTransmit();
        CommandRead('*', ProbeAnswerLength, answer);
        if (answer[2] != '*') throw EISPException(NotResponding, HardwareName, "");
        ProgrammerGlobals().LinkType = LinkUsbJtag;
        CheckFirmwareVersion();
    } catch (const EISPException&) {
        throw EISPException(NotResponding, HardwareName, "Disconnect/Reconnect target AVR");
    }
}

void TSmartJTAG::Identify(const std::string& expected) {
    std::string id;
    CommandRead('S', IdentificationLength, id);
    if (id == expected || id == CommonProgrammerId) return;
    Host->ShowMessage(TMessageIcon::Warning,
                      "You have appear to have selected the wrong programmer from the \r\nprogrammer pull down "
                      "menu.  Please check your settings and re-try.");
    throw EISPException(NotResponding, HardwareName, "");
}

void TSmartJTAG::CloseProgrammer() {
    GetFTDeviceCount();
    if (UsbBridge().UsbDeviceCount > 0 && IsOpen) {
        LastBridgeStatus = CloseFTDevice();
        if (LastBridgeStatus == BRIDGE_OK || LastBridgeStatus == BRIDGE_DEVICE_NOT_OPENED) {
            IsOpen = false;
            InProgMode = false;
        }
    }
    SaveSettings();
}

}  // namespace telvari
