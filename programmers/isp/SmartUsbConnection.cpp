#include <cctype>
#include <cstdio>

#include "core/Device.h"
#include "core/Exceptions.h"
#include "programmers/isp/SmartUSB.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "programmers/protocol/ProgrammerHost.h"
#include "programmers/protocol/ReplyTable.h"
#include "programmers/protocol/UsbProgrammerSteps.h"
#include "programmers/timing/Clock.h"

namespace telvari {

namespace {

constexpr const char* NotResponding = "Target device not responding, check power, leads & ISP speed in Setup";
constexpr std::uint8_t SlowestSearchedSpeed = 7;

std::string UpperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

bool TSmartUSB::SignatureKnown(const std::string& sig) {
    const TDeviceList& list = DeviceList();
    for (std::size_t i = 0; i < list.Count(); ++i)
        if (UpperCase(list.GetItem(i).GetSignatureText()).find(sig) != std::string::npos) return true;
    return false;
}

void TSmartUSB::EnterProgMode() {
    ApplyTargetPower();
    // Every entry searches for the fastest clock again on the next signature read.
    SpeedSearchPending = true;
    SendParameters(true);
    Send({'P'});
    CheckReply();
    InProgMode = true;
}

void TSmartUSB::LeaveProgMode() {
    if (InProgMode) {
        Send({'p'});
        CheckReply();
        TargetPowerOff();
    }
    InProgMode = false;
}

void TSmartUSB::ReadSignatureRaw(std::string& sig) {
    Send({'s'});
    char text[7];
    const std::uint8_t a = ReadByte();
    const std::uint8_t b = ReadByte();
    const std::uint8_t c = ReadByte();
    std::snprintf(text, sizeof text, "%02X%02X%02X", a, b, c);
    sig = text;
    CheckReply();
}

void TSmartUSB::ReEnterProgModeRaw() {
    ApplyTargetPower();
    Send({'P'});
    const std::uint8_t answer = ReadByte();
    if (answer == ReplyOk) {
        InProgMode = true;
    } else if (answer == ReplyFailed) {
        InProgMode = false;
        // A target that does not answer at this clock is what the search expects.
        if (ReadByte() != 'C') throw EISPException(CommunicationFailed, HardwareName, "");
    }
}

void TSmartUSB::SpeedSearch(std::string& sig) {
    TProgrammerGlobals& globals = ProgrammerGlobals();
    SendParameters(true);
    DoProgress(1, SlowestSearchedSpeed);
    std::string read;
    ReadSignatureRaw(read);
    if (!SignatureKnown(read)) throw ETargetNotFound(NotResponding, "Check Leads and Connections");
    sig = read;
    const std::uint8_t before = globals.SckSlowdown;
    for (std::uint8_t speed = 0; speed <= SlowestSearchedSpeed; ++speed) {
        DoProgress(speed, SlowestSearchedSpeed);
        globals.SckSlowdown = speed;
        SendParameters(false);
        ReadSignatureRaw(read);
        if (SignatureKnown(read)) {
            sig = read;
            // Speed 4 is kept as 3.
            globals.SckSlowdown = speed == 4 ? 3 : speed;
            if (globals.SckSlowdown != before && !InAutoProgram)
                Host->ShowMessage(TMessageIcon::Information,
                                  "ISP speed has been changed to " + std::to_string(globals.SckSlowdown));
            SpeedSearchPending = false;
            return;
        }
        LeaveProgMode();
        ReEnterProgModeRaw();
        Clock().WaitMicroseconds(100000);
    }
    throw ETargetNotFound(NotResponding, "Check Leads and Connections and speed in Setup");
}

void TSmartUSB::ReadSignature(std::string& sig) {
    if (SpeedSearchPending) {
        SpeedSearch(sig);
        return;
    }
    SendParameters(false);
    std::string read;
    ReadSignatureRaw(read);
    if (!SignatureKnown(read)) throw ETargetNotFound(NotResponding, "Check connections or slowdown speed in Setup");
    sig = read;
}

void TSmartUSB::ConnectTarget() {
    std::string sig;
    ConnectTargetEx(true, sig);
}

bool TSmartUSB::SessionAnswers() {
    std::string sig;
    try {
        ReadSignatureRaw(sig);
    } catch (const ETargetNotFound&) {
        // A refused read is a chip that does not answer either; the connect that
        // follows reports what is wrong.
        return false;
    }
    return SelectedDevice().HasSignature(sig);
}

void TSmartUSB::EnsureProgMode() {
    // An auto-program run connected its board when it began and holds it. Between
    // two operations by hand, or two boards, the board may have changed, which
    // only the chip itself tells.
    if (InProgMode && (InAutoProgram || SessionAnswers())) return;
    ConnectTarget();
}

void TSmartUSB::ConnectTargetEx(bool askSwap, std::string& sig) {
    const bool resumed = InProgMode;
    const auto enter = [this] {
        const bool checkVoltage = ProgrammerGlobals().PowerSetting == 0;
        if (InProgMode) {
            if (checkVoltage) CheckTargetVoltage();
            return;
        }
        try {
            if (checkVoltage) CheckTargetVoltage();
            EnterProgMode();
        } catch (const ETargetNotFound&) {
            throw EISPException(NotResponding, HardwareName,
                                "This may be due a bad connection or ISP Speed too fast in Setup");
        }
    };
    const TSignatureRead read = SignatureOf(*this);
    const TDevice& device = SelectedDevice();
    enter();
    sig = ReadSessionSignature(*this, resumed, enter, read);
    LastSignature = sig;
    if (askSwap) JudgeOtherSignature(*this, device, sig, read);
    LastSignature = sig;
}

void TSmartUSB::ShowInformation(const std::string& fileVersion) {
    constexpr const char* NoTarget = "*Target device not responding";
    std::vector<std::string> lines{"======== General Information ======="};
    const std::string firmware = ReadProgrammerVersions(*this, lines);

    bool notResponding = false;
    try {
        ConnectTarget();
    } catch (const EISPException&) {
        lines.push_back(NoTarget);
    } catch (const ETargetNotFound&) {
        notResponding = true;
    }
    const TDevice& device = SelectedDevice();
    lines.push_back("Device Selected: " + device.Name);
    if (notResponding) {
        lines.push_back(NoTarget);
    } else {
        std::string sig;
        try {
            ReadSignature(sig);
        } catch (const EAbortOp&) {
            throw;
        } catch (const Exception&) {
            // The dialog then shows no signature lines.
            sig.clear();
        }
        if (!sig.empty()) {
            if (device.HasSignature(sig)) {
                lines.push_back("Target Device Signature: " + sig + " (OK)");
            } else {
                lines.push_back("Correct " + device.Name + " Sig: " + device.GetSignatureText());
                lines.push_back("Signature Read " + sig + " " + Host->DeviceNameFromSignature(sig));
            }
        }
    }
    Host->ShowInformation(fileVersion, firmware, lines);
}

}  // namespace telvari
