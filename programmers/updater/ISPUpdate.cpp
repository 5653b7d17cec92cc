#include "programmers/updater/ISPUpdate.h"

#include <algorithm>
#include <cmath>

#include "core/Device.h"
#include "core/Exceptions.h"
#include "core/TextHelpers.h"
#include "programmers/bridge/UsbBridge.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "programmers/protocol/ProgrammerScan.h"
#include "programmers/timing/Clock.h"
#include "programmers/timing/ProcessorClock.h"

namespace telvari {

namespace {

constexpr std::uint32_t BitClockHz = 250000;
// Added to the bit time in processor ticks, so that even a slow processor waits.
constexpr std::uint64_t BitDelayMargin = 2;
constexpr std::uint32_t OpenBaudRate = 38400;
constexpr std::uint8_t OpenLatencyMs = 5;
constexpr std::uint8_t AllOutputsLow = 0x00;
constexpr int BitModeSettleMs = 50;
constexpr int BeforeResetMs = 1000;
constexpr int ResetHoldMs = 3000;
constexpr int PatternWriteMs = 250;
constexpr long double DelayScaleTicksPerMicrosecond = 10000;

}  // namespace

std::unique_ptr<TISPProgrammer> CreateUpdater() {
    auto updater = std::make_unique<TISPUpdate>();
    updater->SetHasInformation(false);
    return updater;
}

void TISPUpdate::WaitMs(int ms) { Clock().WaitMicroseconds(std::int64_t{ms} * 1000); }

bool TISPUpdate::OpenProgrammer() {
    TUsbBridgeState& bridge = UsbBridge();
    bridge.UsbReportErrors = false;
    ClockHz = BitClockHz;
    DelayTimer = TRovanTimer();
    // The bit time in microseconds goes through the nanosecond conversion: the
    // transfers' timing was tuned with the count that gives.
    const auto bitTime = static_cast<std::uint32_t>(std::lround(1e6 / ClockHz));
    BitDelay = static_cast<std::uint64_t>(NanosecondsToTicks(bitTime)) + BitDelayMargin;
    ProgEnabled = false;
    InProgMode = false;
    PortState = 0;

    // The by-index queries read the list of the last count, which a replug since
    // then has made stale.
    GetFTDeviceCount();
    TProgrammerGlobals& globals = ProgrammerGlobals();
    globals.UsbSerials.fill(std::string());
    std::size_t slot = 0;
    const TProgrammerScan scan = ScanForProgrammers();
    for (const std::string& serial : scan.Serials)
        if (!serial.empty()) globals.UsbSerials[slot++] = serial;
    if (slot == 0 && scan.AccessDenied) throw NoPermission(HardwareName);
    LastBridgeStatus = Open_USB_Device_By_Serial_Number(globals.UsbSerials[0]);
    if (LastBridgeStatus == BRIDGE_DEVICE_NOT_FOUND) throw EISPException("USB device was not found", HardwareName, "");

    // The firmware still listens while the bridge is in its normal mode: the
    // link reset leaves it idle before its pins are taken over.
    LastBridgeStatus = SetFTBitMode(UsbBitModeMask, BRIDGE_MODE_RESET);
    SendReset();
    LastBridgeStatus = SetFTBitMode(UsbBitModeMask, BRIDGE_MODE_ASYNC_BITBANG);
    LastBridgeStatus = SetFTLatencyTimer(OpenLatencyMs);
    SetBaudRate(OpenBaudRate);
    WaitMs(BitModeSettleMs);

    ClockPin = 7;
    DataInPin = 6;
    DataOutPin = 5;
    HandshakePin = 3;
    EnablePin = 4;
    ResetPin = 0;
    ClockHighMask = 0x80;
    ClockLowMask = 0x7F;
    DataOutMask = 0x20;

    WaitMs(BeforeResetMs);
    // RESET low holds the controller in reset, ready for serial programming.
    WriteByte(AllOutputsLow);
    WaitMs(ResetHoldMs);
    IsOpen = true;
    return true;
}

void TISPUpdate::CloseProgrammer() {
    SendReset();
    LastBridgeStatus = ResetFTPort();
    LastBridgeStatus = CloseFTDevice();
    IsOpen = false;
}

void TISPUpdate::SetBaudRate(std::uint32_t baud) {
    UsbBridge().UsbBaudRate = baud;
    LastBridgeStatus = SetFTBaudRate();
    // The bit timing of every transfer rests on this rate; going on at another
    // one would program the controller with the wrong timing.
    if (LastBridgeStatus != BRIDGE_OK)
        throw EISPException(FTErrorText("FT_SetBaudRate", LastBridgeStatus), HardwareName, "");
}

const TDeviceOptions* TISPUpdate::Options() const {
    return SelectedDevice().OptionsForMode(GetHardwareId());
}

bool TISPUpdate::HasFeature(unsigned element) const {
    const TDeviceOptions* options = Options();
    return options != nullptr && options->Features.Contains(element);
}

void TISPUpdate::SetPin(std::uint8_t bit) {
    PortState = SetBit(PortState, bit);
    WriteByte(PortState);
}

void TISPUpdate::ClearPin(std::uint8_t bit) {
    PortState = ClearBit(PortState, bit);
    WriteByte(PortState);
}

void TISPUpdate::Delay(std::uint64_t count) {
    const bool timeStamp = DelayTimer.TickTimerExists();
    const long double tick =
        timeStamp ? DelayTimer.TimeStampTimerMinmicrosec() : DelayTimer.QuantumTimerMinmicrosec();
    const auto factor = static_cast<std::uint64_t>(std::ceil(1.0L / tick / DelayScaleTicksPerMicrosecond));
    auto n = static_cast<std::uint16_t>(factor * count);
    if (n == 0) n = 1;
    if (timeStamp) {
        DelayTimer.DelayTS(n);
    } else {
        DelayTimer.DelayQT(n);
    }
}

void TISPUpdate::SendByte(std::uint8_t value) {
    auto& out = UsbBridge().UsbOutBuffer;
    std::size_t k = 0;
    for (int bit = 7; bit >= 0; --bit) {
        const std::uint8_t data = BitIsSet(static_cast<unsigned>(bit), value) ? DataOutMask : 0;
        out[k++] = 0x00;
        out[k++] = data;
        out[k++] = data | ClockHighMask;
        out[k++] = data & ClockLowMask;
    }
    WriteFTDevice(static_cast<std::uint32_t>(k));
}

void TISPUpdate::SendBytes(std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) SendByte(byte);
}

std::uint8_t TISPUpdate::TransferByte(std::uint8_t value, bool noSample) {
    const auto clock = static_cast<std::uint8_t>(ClockPin);
    const auto dataOut = static_cast<std::uint8_t>(DataOutPin);
    Delay(BitDelay);
    ClearPin(clock);
    std::uint8_t result = 0;
    for (int bit = 7; bit >= 0; --bit) {
        result = static_cast<std::uint8_t>(result << 1);
        ClearPin(dataOut);
        if (BitIsSet(static_cast<unsigned>(bit), value)) SetPin(dataOut);
        Delay(BitDelay);
        SetPin(clock);
        if (!noSample && ReadPin(static_cast<std::uint8_t>(DataInPin))) result |= 1;
        ClearPin(clock);
        Delay(BitDelay);
    }
    return noSample ? 0 : result;
}

namespace {

// Group `index` of an instruction pattern.
std::uint8_t PatternByte(const std::string& pattern, std::size_t index, std::uint8_t value) {
    const std::string pair = pattern.substr(std::min(2 * index, pattern.size()), 2);
    if (pair == "??") return value;
    if (pair == "XX") return 0xFF;
    return HexPairToByte(pair);
}

}  // namespace

void TISPUpdate::SendCommandPattern(const std::string& pattern, std::uint8_t value) {
    for (std::size_t i = 0; i < 4; ++i) TransferByte(PatternByte(pattern, i, value), true);
    WaitMs(PatternWriteMs);
}

std::uint8_t TISPUpdate::ReadByPattern(const std::string& pattern) {
    SendBytes({PatternByte(pattern, 0, 0x00), PatternByte(pattern, 1, 0x00), 0x00});
    return TransferByte(0xFF);
}

}  // namespace telvari
