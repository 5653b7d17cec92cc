#include <bitset>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Device.h"
#include "core/Exceptions.h"
#include "programmers/jtag/AvrJtag.h"
#include "programmers/jtag/SmartJTAG.h"
#include "programmers/protocol/ProgrammerHost.h"
#include "programmers/protocol/UsbProgrammerSteps.h"

namespace telvari {

namespace {

constexpr const char* NotResponding = "Target device not responding, check power, leads & ISP speed in Setup";

std::string Hex(const char* format, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

void TSmartJTAG::EnterProgMode() {
    ApplyTargetPower();
    AVRJTAG().EnterProgMode();
    AVRJTAG().InProgMode = true;
    InProgMode = true;
}

void TSmartJTAG::LeaveProgMode() {
    if (InProgMode) {
        AVRJTAG().LeaveProgMode();
        AVRJTAG().InProgMode = false;
        TargetPowerOff();
    }
    InProgMode = false;
}

void TSmartJTAG::ReadSignature(std::string& sig) {
    sig.clear();
    for (std::uint8_t index = 0; index < 3; ++index) sig += Hex("%02X", AVRJTAG().ReadSignatureByte(index));
}

void TSmartJTAG::ConnectTarget() {
    std::string sig;
    ConnectTargetEx(true, sig);
}

void TSmartJTAG::ConnectTargetEx(bool askSwap, std::string& sig) {
    if (InAutoProgram) {
        EnterProgMode();
        return;
    }
    // A failed reply through the AVR JTAG object ends programming mode just as
    // one through this object does, so the next connect enters it afresh.
    if (!AVRJTAG().InProgMode) InProgMode = false;
    const bool resumed = InProgMode;
    const auto enter = [this] {
        if (!InProgMode) {
            try {
                EnterProgMode();
            } catch (const ETargetNotFound&) {
                CheckTargetVoltage();
                throw EISPException(NotResponding, HardwareName,
                                    "This may be due a bad connection or ISP Speed too fast in Setup");
            }
        }
        try {
            CheckTargetVoltage();
        } catch (const EISPException&) {
            // One more try on a fresh link; now any failure reaches the caller.
            if (IsOpen) CloseProgrammer();
            OpenProgrammer();
            EnterProgMode();
            CheckTargetVoltage();
        }
        ErrorSignalOff();
    };
    const TSignatureRead readSignature = SignatureOf(*this);
    const TDevice& device = SelectedDevice();
    enter();
    std::string read = ReadSessionSignature(*this, resumed, enter, readSignature);
    LastSignature = read;
    if (read == "0D0D0D" || read == "000000") {
        CloseProgrammer();
        OpenProgrammer();
    }
    if (read == "000102")
        throw EISPException("Device Lockbits set READING: " + read + " instead of signature bytes", HardwareName,
                            "The device may have its lockbits set, or there is a problem with reset and the device "
                            "is not entering ISP correctly");
    if (read == "FFFFFF")
        throw EISPException("Device not Detected READING: " + read + " instead of signature bytes", HardwareName,
                            "Faulty device or JTAGEN Fuse not set. Check connections, device type and fuses");
    if (askSwap) JudgeOtherSignature(*this, device, read, readSignature);
    sig = read;
}

void TSmartJTAG::ReadJTAGID(std::string& id) {
    TAVRJTAG& jtag = AVRJTAG();
    const auto code = static_cast<std::uint32_t>(std::bitset<32>(jtag.ReadIDCode()).to_ulong());
    jtag.Version = static_cast<std::uint8_t>(code >> 28);
    jtag.PartNumber = static_cast<std::uint16_t>(code >> 12);
    jtag.ManufacturerId = static_cast<std::uint16_t>((code >> 1) & 0x7FF);
    id = std::string(" Rev-") + static_cast<char>('A' + jtag.Version) + ": PartNo-" + Hex("%04X", jtag.PartNumber) +
         ": Man.ID-" + Hex("%03X", jtag.ManufacturerId);
    Host->AddStatusLine(id);
}

void TSmartJTAG::ShowInformation(const std::string& fileVersion) {
    std::string firmware = "Unknown Hardware not available";
    std::vector<std::string> lines;
    bool linkFailed = false;
    bool notResponding = false;
    try {
        ConnectTarget();
    } catch (const EISPException&) {
        lines.push_back("*Communications to Programmer Failed");
        linkFailed = true;
    } catch (const ETargetNotFound&) {
        notResponding = true;
    }
    lines.push_back("======== General Information =======");
    if (!linkFailed) {
        firmware = ReadProgrammerVersions(*this, lines);
        const TDevice& device = SelectedDevice();
        lines.push_back("Device Selected: " + device.Name);
        if (notResponding) {
            lines.push_back("*Target device not responding");
        } else {
            std::string sig;
            ReadSignature(sig);
            if (device.HasSignature(sig)) {
                lines.push_back("Target Device Signature: " + sig + " (OK)");
            } else {
                lines.push_back("Signature Read " + sig + " Not Recognised");
                lines.push_back("Correct Sig: " + device.GetSignatureText());
            }
        }
    }
    Host->ShowInformation(fileVersion, firmware, lines);
}

}  // namespace telvari
