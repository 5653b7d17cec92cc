#include "programmers/tpi/SmartTPI.h"

#include <algorithm>
#include <array>

#include "core/Exceptions.h"
#include "programmers/bridge/UsbBridge.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "programmers/protocol/UpdiTpiSteps.h"

namespace telvari {

namespace {

constexpr std::uint8_t Pulse12VOption = 0x02;
// Speed bytes of the clock command by clock index: 230400, 115200, 57600 and 19200 baud.
constexpr std::array<std::uint8_t, 4> SpeedBytes = {3, 8, 22, 81};
constexpr std::uint8_t DefaultClockIndex = 1;
constexpr std::uint16_t BlockReplyTimeout = 64;

std::uint8_t Low(int value) { return static_cast<std::uint8_t>(value); }
std::uint8_t High(int value) { return static_cast<std::uint8_t>(value >> 8); }

}  // namespace

std::unique_ptr<TISPProgrammer> CreateTPIProgrammer() { return std::make_unique<TSmartTPI>(); }

void TSmartTPI::SendEach(std::initializer_list<std::uint8_t> bytes) {
    TSmartParallel::WriteBytes(std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
}

void TSmartTPI::SetLinkType() { ProgrammerGlobals().LinkType = LinkTpi; }

void TSmartTPI::ResetProgrammerHardware() {
    TSmartUSB::ResetProgrammerHardware();
    ApplyTargetPower();
}

void TSmartTPI::CheckTargetVoltage() { CheckTargetVoltageByReply(*this); }

bool TSmartTPI::Probe12V() { return ProbeGenerator(*this); }

void TSmartTPI::SetClock() {
    const std::uint8_t speed = SpeedBytes[UpdiClock < SpeedBytes.size() ? UpdiClock : DefaultClockIndex];
    const std::uint8_t option = Pulse12V && Has12VGenerator ? Pulse12VOption : 0x00;
    SendEach({'x', speed, option});
    CheckReply();
    ErasePending = false;
}

void TSmartTPI::EnterProgMode() {
    ApplyTargetPower();
    CheckTargetVoltage();
    SetClock();
    SendEach({'<'});
    CheckReply();
    InProgMode = true;
}

void TSmartTPI::LeaveProgMode() {
    if (InProgMode) {
        SendEach({'>'});
        CheckReply();
        TargetPowerOff();
    }
    InProgMode = false;
}

void TSmartTPI::ReadBlock(std::span<std::uint8_t> dest, std::uint8_t cmd, int offset, int count, std::uint8_t) {
    const int address = TpiFlashAddress + offset;
    WriteBytes(std::array<std::uint8_t, 5>{cmd, Low(count), High(count), Low(address), High(address)});

    TProgrammerGlobals& globals = ProgrammerGlobals();
    if (globals.ReplyTimeout == 0 || UpdiClock == 3) globals.ReplyTimeout = BlockReplyTimeout;
    const std::int64_t limit = std::int64_t{globals.ReplyTimeout} * MicrosecondsPerEighth;
    const auto want = static_cast<std::uint32_t>(count) + 1;
    const auto timedOut = [this] {
        PurgeReceive();
        throw EISPException("UPDI timed out : use Reset button to Reset UPDI", HardwareName,
                            "Check Leads and Connections");
    };
    // The data and the reply byte arrive together; an error reply in their place
    // never makes that count and ends as the time-out.
    WaitForFTQueue(limit, [want](std::uint32_t queued) { return queued == want; }, timedOut, Host);
    const std::uint32_t got = ReadFTDevice(static_cast<std::uint32_t>(count));
    // The read refilled the receive buffer, so the batch it held is gone.
    Receiver.Restart();
    if (got != static_cast<std::uint32_t>(count)) timedOut();
    std::copy_n(UsbBridge().UsbInBuffer.begin(), count, dest.begin() + offset);
    CheckReply();
}

}  // namespace telvari
