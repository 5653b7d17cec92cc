#include "programmers/parallel/ParallelLink.h"

#include "core/Device.h"
#include "core/Exceptions.h"
#include "programmers/parallel/LptAccess.h"
#include "programmers/parallel/ParallelPort.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "programmers/protocol/ProgrammerHost.h"
#include "programmers/protocol/ReplyTable.h"
#include "programmers/timing/Clock.h"

namespace telvari {

namespace {

constexpr const char* TimedOut = "ISP timed out: try a different programming speed in setup";
constexpr std::int64_t ReadyTimeoutUs = 2000000;
constexpr std::int64_t HandshakeReturnTimeoutUs = 1000000;
constexpr std::int32_t WritePollLimit = 65535;
constexpr std::uint8_t EchoByte = '*';
constexpr int IdentificationLength = 9;

}  // namespace

TParallelLink::TParallelLink() {
    UsbLink = false;
    HasInformation = true;
    HasOptions = true;
    InProgMode = false;
    InAutoProgram = false;
    DataOutPin = 16;
    ClockPin = 14;
    HandshakePin = 10;
    DataInPin = 11;
    EnablePin = 17;
    ResetPin = 1;
    FlashTimeOverride = 0;
    EepromTimeOverride = 0;
}

void TParallelLink::Fail(const char* message) const { throw EISPException(message, HardwareName, ""); }

bool TParallelLink::PollHandshake(bool level, std::int32_t limit) {
    TParallelPort& port = LptAccess();
    for (std::int32_t i = 0; i < limit; ++i)
        if (port.GetPin(HandshakePin) == level) return true;
    return false;
}

bool TParallelLink::WaitReady() {
    TParallelPort& port = LptAccess();
    TClock& clock = Clock();
    const std::int64_t start = clock.NowMicroseconds();
    while (!port.GetPin(HandshakePin)) {
        Host->ProcessMessages();
        if (clock.NowMicroseconds() - start >= ReadyTimeoutUs) Fail(TimedOut);
    }
    return !port.GetPin(DataInPin);
}

void TParallelLink::WriteByte(std::uint8_t value) {
    // The programmer takes a byte only with handshake and data-in both high.
    if (WaitReady()) Fail(TimedOut);
    TParallelPort& port = LptAccess();
    TClock& clock = Clock();
    std::uint8_t echo = 0;
    for (int bit = 7; bit >= 0; --bit) {
        port.SetPin(EnablePin, false);
        port.SetPin(ClockPin, false);
        port.SetPin(DataOutPin, (value >> bit & 1) != 0);
        port.SetPin(ClockPin, true);
        if (!PollHandshake(false, WritePollLimit)) Fail(TimedOut);
        echo = static_cast<std::uint8_t>(echo << 1 | (port.GetPin(DataInPin) ? 1 : 0));
        port.SetPin(ClockPin, false);
        const std::int64_t start = clock.NowMicroseconds();
        while (!port.GetPin(HandshakePin))
            if (clock.NowMicroseconds() - start >= HandshakeReturnTimeoutUs) Fail(TimedOut);
    }
    if (echo != EchoByte) Fail(CommunicationFailed);
}

std::uint8_t TParallelLink::ReadByte() {
    // The programmer offers a byte with handshake high and data-in low.
    if (!WaitReady()) Fail(CommunicationFailed);
    TParallelPort& port = LptAccess();
    std::uint8_t value = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (!PollHandshake(true, ReadPollLimit)) Fail(CommunicationFailed);
        port.SetPin(ClockPin, true);
        if (!PollHandshake(false, ReadPollLimit)) Fail(CommunicationFailed);
        value = static_cast<std::uint8_t>(value << 1 | (port.GetPin(DataInPin) ? 1 : 0));
        port.SetPin(ClockPin, false);
    }
    return value;
}

void TParallelLink::ReadBlock(std::span<std::uint8_t> dest, std::uint8_t cmd, int offset, int count, std::uint8_t) {
    WriteCommand(cmd);
    WriteByte(static_cast<std::uint8_t>(count));
    WriteByte(static_cast<std::uint8_t>(count >> 8));
    for (int i = 0; i < count; ++i) dest[static_cast<std::size_t>(offset + i)] = ReadByte();
    CheckReply();
}

void TParallelLink::PowerUp() {
    TParallelPort& port = LptAccess();
    TClock& clock = Clock();
    for (int pin = 1; pin <= 17; ++pin) port.SetPin(pin, false);
    for (int pin = 2; pin <= 9; ++pin) port.SetPin(pin, true);
    clock.WaitMicroseconds(300000);
    port.SetPin(ClockPin, false);
    port.SetPin(EnablePin, false);
    port.SetPin(ResetPin, false);
    clock.WaitMicroseconds(500000);
    port.SetPin(ResetPin, true);
    clock.WaitMicroseconds(500000);
}

bool TParallelLink::OpenProgrammer() {
    TParallelPort& port = LptAccess();
    if (port.PortCount() == 0) return false;
    port.Activate();
    if (!port.Active()) Fail("LPT port not found or in use by another program");
    std::string expected;
    GetExpectedID(expected);
    LoadSettings();
    InProgMode = false;
    if (PortIndex > 2) PortIndex = 0;
    port.SelectPort(PortIndex + 1);
    if (port.BaseAddress() == 0) throw EBadPort("Bad Port");

    PowerUp();
    // The reset restarted the firmware, so it knows no address bank.
    AddressBank = -1;
    // The programmer announces itself after the reset, without a command.
    std::string id;
    for (int i = 0; i < IdentificationLength; ++i) id.push_back(static_cast<char>(ReadByte()));
    if (id != expected && id != CommonProgrammerId) {
        Host->ShowMessage(TMessageIcon::Warning,
                          "You have appear to have selected the wrong programmer from the \r\nprogrammer pull down "
                          "menu.  Please check your settings and re-try.");
        Fail("ISP is not responding, check your communications settings");
    }
    CheckFirmwareVersion();
    SendParameters(false);
    ProgrammerGlobals().LinkType = LinkParallel;
    return true;
}

void TParallelLink::CloseProgrammer() {
    TParallelPort& port = LptAccess();
    port.SetPin(ResetPin, false);
    port.SetPin(EnablePin, false);
    port.Deactivate();
    SaveSettings();
    InProgMode = false;
}

void TParallelLink::EnterProgMode() {
    WriteCommand('P');
    CheckReply();
    InProgMode = true;
}

void TParallelLink::LeaveProgMode() {
    if (InProgMode) {
        WriteCommand('p');
        CheckReply();
    }
    InProgMode = false;
}

void TParallelLink::ReadSignature(std::string& sig) {
    sig.clear();
    if (!InProgMode) ConnectTarget();
    SendParameters(true);
    WriteCommand('s');
    static constexpr char Digits[] = "0123456789ABCDEF";
    for (int i = 0; i < 3; ++i) {
        const std::uint8_t b = ReadByte();
        sig.push_back(Digits[b >> 4]);
        sig.push_back(Digits[b & 0x0F]);
    }
    CheckReply();
    SendParameters(false);
}

void TParallelLink::ConnectTarget() {
    std::string scratch;
    ConnectTargetEx(true, scratch);
}

void TParallelLink::EnterAndIdentify() {
    if (!InProgMode) EnterProgMode();
    std::string sig;
    ReadSignature(sig);
    if (SelectedDevice().HasSignature(sig)) return;
    LeaveProgMode();
    EnterProgMode();
    // The second read stands whatever it gives.
    ReadSignature(sig);
}

void TParallelLink::ConnectTargetEx(bool, std::string&) {
    try {
        SendParameters(false);
        EnterAndIdentify();
    } catch (const EISPException&) {
        // One recovery: the programmer restarts with a fresh open.
        CloseProgrammer();
        OpenProgrammer();
        EnterAndIdentify();
    }
}

}  // namespace telvari
