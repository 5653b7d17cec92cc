#include <string>

#include "core/Exceptions.h"
#include "programmers/bridge/UsbBridge.h"
#include "programmers/isp/SmartUSB.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "programmers/protocol/ProgrammerHost.h"
#include "programmers/protocol/UsbProgrammerSteps.h"
#include "programmers/timing/Clock.h"

namespace telvari {

namespace {

constexpr std::uint16_t IdentificationTimeout = 16;
constexpr std::size_t IdentificationLength = 9;
constexpr const char* NotResponding = "ISP is not responding, check your communications settings";

void WaitMs(int ms) { Clock().WaitMicroseconds(std::int64_t{ms} * 1000); }

}  // namespace

bool TSmartUSB::OpenProgrammer() {
    if (IsOpen) CloseProgrammer();
    std::string expected;
    GetExpectedID(expected);
    LoadSettings();
    InProgMode = false;
    ChooseProgrammer();

    OpenChosenProgrammer(*this, LastBridgeStatus);
    SetUpBridge();

    std::string id;
    try {
        id = Identify();
    } catch (const EAbortOp&) {
        throw;
    } catch (const Exception&) {
        // Whatever went wrong, the operator's remedy is the same.
        throw EISPException("Programmer Error - Unplug Programmer to Reset", HardwareName,
                            "If problem persists close software. Increase USB Latency in Setup");
    }
    if (id != expected && id != CommonProgrammerId) {
        Host->ShowMessage(TMessageIcon::Warning, "TELVARI Programmer not found.\r\nAnother USB device has been found");
        throw EISPException(NotResponding, HardwareName,
                            "Firmware communications could not be established, try a firmware update using "
                            "Help->Firmware Update");
    }

    SetLinkType();
    CheckFirmwareVersion();
    if (HardwareName == "MORVEX ISP" || HardwareName == "MORVEX JTAG") {
        try {
            CheckPinShorts();
        } catch (const EAbortOp&) {
            throw;
        } catch (const Exception& e) {
            // A short does not stop the open; the operator still learns of it.
            Host->AddStatusLine(e.Message());
        }
    }
    Has12VGenerator = false;
    return true;
}

void TSmartUSB::ChooseProgrammer() {
    PortState = 0;
    ChooseUsbProgrammer(*this);
}

void TSmartUSB::ResetBridge() {
    TUsbBridgeState& bridge = UsbBridge();
    LastBridgeStatus = SetFTBitMode(UsbBitModeMask, BRIDGE_MODE_RESET);
    SendReset();
    LastBridgeStatus = SetFTBitMode(UsbBitModeMask, BRIDGE_MODE_ASYNC_BITBANG);
    // A low pulse on the reset line of the programmer's own controller.
    WriteByte(0x00);
    WaitMs(50);
    WriteByte(0xFF);
    LastBridgeStatus = SetFTBitMode(UsbBitModeMask, BRIDGE_MODE_RESET);
    WaitMs(50);
    LastBridgeStatus = ResetFTDevice();
    bridge.UsbBaudRate = UsbProgrammerBaudRate;
    LastBridgeStatus = SetFTBaudRate();
}

void TSmartUSB::ResetProgrammerHardware() { ResetBridge(); }

void TSmartUSB::SetUpBridge() {
    ResetBridge();
    LastBridgeStatus = SetFTLatencyTimer(static_cast<std::uint8_t>(ProgrammerGlobals().UsbLatency));
    LastBridgeStatus = SetFTUSBParameters(UsbTransferSize, UsbTransferSize);
    LastBridgeStatus = PurgeFTTransmit();
    WaitMs(10);
    SendSync();
}

std::string TSmartUSB::Identify() {
    WriteCommand('S');
    TProgrammerGlobals& globals = ProgrammerGlobals();
    if (globals.ReplyTimeout == 0) globals.ReplyTimeout = IdentificationTimeout;
    // The nine characters and the reply byte.
    WaitForFTQueue(
        std::int64_t{globals.ReplyTimeout} * MicrosecondsPerEighth,
        [](std::uint32_t queued) { return queued == IdentificationLength + 1; }, [this] { RaiseTimeout(false); }, Host);
    const std::uint32_t got = ReadFTDevice(IdentificationLength);
    Receiver.Restart();
    const auto begin = UsbBridge().UsbInBuffer.begin();
    std::string id(begin, begin + got);
    CheckReply();
    return id;
}

void TSmartUSB::CloseProgrammer() {
    GetFTDeviceCount();
    const std::uint32_t count = UsbBridge().UsbDeviceCount;
    Host->DebugLog(" FT_Device_Count=" + std::to_string(count));
    if (count >= 1) {
        LastBridgeStatus = CloseFTDevice();
        if (LastBridgeStatus == BRIDGE_OK || LastBridgeStatus == BRIDGE_DEVICE_NOT_OPENED) {
            IsOpen = false;
            InProgMode = false;
        }
        Host->DebugLog("USB device is closed with result=" + std::to_string(LastBridgeStatus));
    }
    SaveSettings();
}

}  // namespace telvari
