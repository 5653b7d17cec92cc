#include "programmers/protocol/UpdiTpiSteps.h"

#include <array>

#include "core/Device.h"
#include "core/Exceptions.h"
#include "programmers/isp/SmartUSB.h"
#include "programmers/protocol/ProgrammerGlobals.h"

namespace telvari {

namespace {

constexpr std::uint8_t GeneratorProbe = 0xA3;
constexpr std::uint8_t GeneratorFitted = 0x8D;
constexpr const char* NoVoltage = "Target Voltage not detected! Enable Power in Setup";

}  // namespace

void CheckTargetVoltageByReply(TSmartUSB& link) {
    if (ProgrammerGlobals().PowerSetting != 0) return;
    link.WriteBytes(std::array<std::uint8_t, 1>{'r'});
    const std::uint8_t answer = link.ReadByte();
    if (answer == ReplyOk) return;
    if (answer == ReplyFailed) {
        link.ReadByte();
        link.InProgMode = false;
        throw EISPException(NoVoltage, link.HardwareName, "Enable Power in Setup or Check Target is Powered");
    }
    // Whatever else came must not be taken for the answer to the next command.
    link.PurgeReceive();
    throw EISPException(NoVoltage, link.HardwareName, "**Check Target is Powered or Enable Power in Setup");
}

bool ProbeGenerator(TSmartUSB& link) {
    link.WriteCommand(GeneratorProbe);
    const std::uint8_t answer = link.ReadByte();
    link.CheckReply();
    if (answer != GeneratorFitted) link.Pulse12V = false;
    return answer == GeneratorFitted;
}

void EnterForConnect(TSmartUSB& link, const bool& locked, const char* noTargetHint) {
    if (link.InProgMode) {
        link.CheckTargetVoltage();
        return;
    }
    try {
        link.EnterProgMode();
    } catch (const ETargetNotFound&) {
        if (locked)
            throw EISPException("Target Device is Locked. Use Erase to clear lockbits", link.HardwareName,
                                "Only Erase Function and Auto Program Erase work on locked device");
        throw EISPException("No Target: Check Connections and Reset Programmer", link.HardwareName, noTargetHint);
    }
}

bool ChipAnswers(TSmartUSB& link) {
    std::string sig;
    try {
        link.ReadSignature(sig);
    } catch (const ETargetNotFound&) {
        // A garbled or locked answer is no answer of the chip in the session
        // either; the connect that follows reports what is wrong.
        return false;
    }
    // Every "?" reply ends programming mode.
    return link.InProgMode && link.Device && link.Device->HasSignature(sig);
}

TUpdiSetupValues RunUpdiSetup(TSmartUSB& link) {
    TProgrammerGlobals& globals = ProgrammerGlobals();
    TUpdiSetupValues values;
    values.HardwareName = link.HardwareName;
    values.Has12VGenerator = link.Has12VGenerator;
    values.ClockIndex = link.UpdiClock;
    values.PowerIndex = globals.PowerSetting;
    values.UsbLatencyText = std::to_string(globals.UsbLatency);
    values.Pulse12V = link.Pulse12V;
    if (!link.Host->ExecuteUpdiSetup(values)) throw EAbort();
    link.UpdiClock = values.ClockIndex;
    globals.PowerSetting = values.PowerIndex;
    link.Pulse12V = values.Pulse12V && values.Box12VEnabled;
    return values;
}

void ReopenIfLinkChanged(TSmartUSB& link, const TUpdiSetupValues& values) {
    if (values.LatencyChanged || values.ClockChanged || values.PowerChanged) {
        link.CloseProgrammer();
        link.OpenProgrammer();
    }
}

}  // namespace telvari
