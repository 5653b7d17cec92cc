#include "programmers/protocol/UsbProgrammerSteps.h"

#include <charconv>
#include <cstdio>
#include <utility>
#include <random>
#include <vector>

#include "core/Device.h"
#include "core/Exceptions.h"
#include "programmers/bridge/UsbBridge.h"
#include "programmers/isp/SmartUSB.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "programmers/protocol/ProgrammerScan.h"
#include "programmers/timing/Clock.h"

namespace telvari {

namespace {

constexpr int LastSelectableEntry = 125;
constexpr std::uint32_t LastSlot = UsbSerialSlots - 1;

// Offers the device the signature names; false when it names the selected
// device or none.
bool OfferNamedDevice(TSmartParallel& programmer, const TDevice& device, const std::string& sig) {
    const std::string name = programmer.Host->DeviceNameFromSignature(sig);
    if (name == device.Name || name == "Unknown") return false;
    // A Yes ends this call: the window switches devices only once the command
    // is over, since switching frees this programmer.
    programmer.Host->OfferDeviceSwap(name + " detected." + "\r\n\r\n" + "Would you like to swap to this device?", sig);
    return true;
}

}  // namespace

void ChooseUsbProgrammer(TSmartParallel& programmer) {
    TProgrammerHost& host = *programmer.Host;
    TProgrammerGlobals& globals = ProgrammerGlobals();
    TUsbBridgeState& bridge = UsbBridge();
    const std::string& name = programmer.HardwareName;
    std::uint16_t& portIndex = programmer.PortIndex;
    const int selected = host.ConnectionIndex();
    if (selected >= 0 && selected <= LastSelectableEntry) portIndex = static_cast<std::uint16_t>(selected);
    std::string previous = host.ConnectionText();

    // Several instances started together must not reach for the same programmer at once.
    std::minstd_rand random(static_cast<std::uint32_t>(Clock().NowMicroseconds()));
    Clock().WaitMicroseconds(std::int64_t{std::uniform_int_distribution<int>(0, 499)(random)} * 1000);

    bridge.UsbReportErrors = false;
    GetFTDeviceCount();
    if (bridge.UsbDeviceCount == 0) throw EISPException("No USB devices found!", name, "Plug in Programmer");

    if (portIndex > LastSlot) portIndex = 0;
    const TProgrammerScan scan = ScanForProgrammers();
    globals.UsbSerials = scan.Serials;
    std::vector<std::string> entries;
    for (const std::string& serial : globals.UsbSerials)
        if (!serial.empty()) entries.push_back(serial);
    host.SetConnections(entries);

    // PortIndex counts box entries, so that bridges of other products standing
    // before or between the programmers cannot shift the choice.
    if (previous.empty() && portIndex < entries.size()) previous = entries[portIndex];
    for (std::size_t k = 0; k < entries.size(); ++k)
        if (entries[k] == previous) portIndex = static_cast<std::uint16_t>(k);
    if (entries.empty()) {
        if (scan.AccessDenied) throw NoPermission(name);
        throw EISPException("No more USB devices available! Unplug and plug in USB lead", name,
                            "Check Programmer is plugged in or unplug and plug in");
    }
    if (portIndex >= entries.size()) portIndex = static_cast<std::uint16_t>(entries.size() - 1);
    host.SelectConnection(portIndex);
}

void OpenChosenProgrammer(TSmartParallel& programmer, std::uint32_t& lastBridgeStatus) {
    const TBridgeStatus status = Open_USB_Device_By_Serial_Number(programmer.Host->ConnectionText());
    if (status == BRIDGE_ACCESS_DENIED) {
        programmer.IsOpen = false;
        throw NoPermission(programmer.HardwareName);
    }
    if (status != BRIDGE_OK) {
        programmer.Host->ShowMessage(TMessageIcon::Warning, "Programmer in Use or bad USB connection\r\nReplug device");
        lastBridgeStatus = CloseFTDevice();
        programmer.IsOpen = false;
        throw EISPException("ISP is not responding, check your communications settings", programmer.HardwareName,
                            "USB Problem");
    }
    programmer.IsOpen = true;
}

void SendTargetPower(TSmartParallel& link, bool on) {
    // By PowerSetting; any other setting leaves the power off.
    constexpr std::uint8_t Levels[] = {PowerLevelOff, PowerLevel5V, PowerLevel3V3};
    const std::uint8_t setting = ProgrammerGlobals().PowerSetting;
    const std::uint8_t level = on && setting < std::size(Levels) ? Levels[setting] : PowerLevelOff;
    link.WriteBytes(std::vector<std::uint8_t>{'q', level});
    link.CheckReply();
}

bool TargetVoltageMissing(TSmartParallel& link) {
    link.WriteBytes(std::vector<std::uint8_t>{'r'});
    return link.ReadByte() == ReplyFailed && link.ReadByte() == '-';
}

TSignatureRead SignatureOf(TISPProgrammer& programmer) {
    return [&programmer] {
        std::string sig;
        programmer.ReadSignature(sig);
        return sig;
    };
}

std::string ReadSessionSignature(TSmartParallel& link, bool resumed, const std::function<void()>& enter,
                                 const TSignatureRead& read) {
    if (resumed) {
        try {
            std::string sig = read();
            if (sig.size() == 6 && TSmartUSB::SignatureKnown(sig)) return sig;
        } catch (const ETargetNotFound&) {
            // No signature at all is what a chip out of programming mode answers;
            // entered afresh it is read again, and a failure then is the connect's.
        }
        link.LeaveProgMode();
        enter();
    }
    return read();
}

void JudgeOtherSignature(TSmartParallel& programmer, const TDevice& device, std::string& sig,
                         const TSignatureRead& readAgain) {
    if (!device.HasSignature(sig)) OfferSwapOrReenter(programmer, device, sig, readAgain);
}

void OfferSwapOrReenter(TSmartParallel& programmer, const TDevice& device, std::string& sig,
                        const TSignatureRead& readAgain) {
    if (OfferNamedDevice(programmer, device, sig)) return;
    programmer.CheckTargetVoltage();
    programmer.LeaveProgMode();
    programmer.EnterProgMode();
    if (device.HasSignature(sig)) return;
    // A chip that was out of programming mode answers only now: what it answers
    // is the signature, and another device it names is offered as any other.
    sig = readAgain();
    if (!device.HasSignature(sig)) OfferNamedDevice(programmer, device, sig);
}

void SetUsbLinkDefaults(TSmartParallel& programmer) {
    programmer.UsbLink = true;
    programmer.HasInformation = true;
    programmer.HasOptions = true;
    programmer.InProgMode = false;
    programmer.DataOutPin = 5;
    programmer.ClockPin = 7;
    programmer.HandshakePin = 3;
    programmer.DataInPin = 6;
    programmer.EnablePin = 4;
    programmer.ResetPin = 0;
    programmer.FlashTimeOverride = 0;
    programmer.EepromTimeOverride = 0;
}

std::string ReadProgrammerVersions(TSmartParallel& link, std::vector<std::string>& lines) {
    std::string id;
    link.CommandRead('S', 9, id);
    lines.push_back("Programmer ID: " + id);
    // Each version command answers two bytes and one more that is not judged.
    const auto version = [&link](std::uint8_t command) {
        link.WriteBytes(std::vector<std::uint8_t>{command});
        const std::uint8_t major = link.ReadByte();
        const std::uint8_t minor = link.ReadByte();
        link.ReadByte();
        return std::pair{major, minor};
    };
    const auto [hardwareMajor, hardwareMinor] = version('v');
    lines.push_back("Hardware Version: " + std::to_string(hardwareMajor) + "." + std::to_string(hardwareMinor));
    const auto [firmwareMajor, firmwareMinor] = version('V');
    char minor[3];
    std::snprintf(minor, sizeof minor, "%02X", firmwareMinor);
    return std::to_string(firmwareMajor) + "." + minor;
}

TIspSetupValues IspSetupValuesOf(const TSmartParallel& programmer) {
    const TProgrammerGlobals& globals = ProgrammerGlobals();
    TIspSetupValues values;
    values.LinkType = globals.LinkType;
    if (programmer.Device) {
        values.DeviceFlashDelay = static_cast<std::uint8_t>(programmer.Device->FlashDelay);
        values.DeviceEepromDelay = static_cast<std::uint8_t>(programmer.Device->EepromDelay);
    }
    values.PortIndex = programmer.PortIndex;
    values.SpeedIndex = globals.SckSlowdown;
    values.FlashTime = programmer.FlashTimeOverride;
    values.EepromTime = programmer.EepromTimeOverride;
    values.ResetDelay = globals.ResetDelay;
    values.PartialWrite = globals.PartialWrite;
    values.UsbLatencyText = std::to_string(globals.UsbLatency);
    values.PlugAndProgDelay = globals.PlugAndProgDelay;
    values.AutoSpeed = programmer.SpeedSearchPending;
    values.PowerIndex = globals.PowerSetting;
    return values;
}

void TakeUsbLatency(TProgrammerHost& host, const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        host.ShowMessage(TMessageIcon::Error, "USB latency must be a number. Value not changed");
    else
        ProgrammerGlobals().UsbLatency = value;
}

}  // namespace telvari
