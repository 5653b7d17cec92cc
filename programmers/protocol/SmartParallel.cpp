#include "programmers/protocol/SmartParallel.h"

#include <cstdio>
#include <vector>

#include "core/Device.h"
#include "core/Exceptions.h"
#include "programmers/bridge/UsbBridge.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "programmers/protocol/ReplyTable.h"

namespace telvari {

const TClockTable UsbClockTable = {{0, 1, 3, 9, 12, 18, 84, 170, 255}, 54};
const TClockTable ParallelClockTable = {{0, 1, 3, 4, 6, 25, 50, 100, 0}, 50};

std::uint8_t ClockFactor(const TClockTable& table, std::uint8_t sckSlowdown, bool slow) {
    std::uint8_t factor = sckSlowdown < table.Factors.size() ? table.Factors[sckSlowdown] : 0;
    if (slow && factor < 50) factor = table.SlowFactor;
    return factor;
}

std::uint16_t ReplyTimeoutFor(std::uint8_t factor, std::int32_t flashPageSize) {
    std::uint32_t h = static_cast<std::uint16_t>(flashPageSize);
    if (h == 0) h = 64;
    if (h > 64) h = (h + 1) / 2;
    return static_cast<std::uint16_t>(factor * h);
}

TSmartParallel::TSmartParallel() { ProgrammerGlobals().ResetDelay = 20; }

void TSmartParallel::CommandRead(std::uint8_t cmd, int count, std::string& s) {
    if (cmd != 0) WriteCommand(cmd);
    s.clear();
    for (int i = 0; i < count; ++i) s.push_back(static_cast<char>(ReadByte()));
    CheckReply();
}

void TSmartParallel::CheckReply() {
    const TReplyColumn& column = ReplyColumn(ReplyLink());
    if (column.WaitFirst) WaitReady();
    if (column.ClearsLocked) SetLockedIndication(false);
    const std::uint8_t first = ReadByte();
    if (first == ReplyOk) return;
    if (first != ReplyFailed) {
        PurgeReceive();
        throw EISPException(CommunicationFailed, HardwareName, column.BadFirstByteHint);
    }
    InProgMode = false;
    const std::uint8_t code = ReadByte();
    const TReplyAction& action = column.ActionFor(code);
    if (action.ClearsErasePending) ErasePending = false;
    if (action.SetsLocked) SetLockedIndication(true);
    if (action.Error == TReplyError::None || (action.Error == TReplyError::LockedUnlessAllowed && AllowLocked))
        return;
    PurgeReceive();
    const std::string hint = action.HintWithCode ? action.Hint + std::to_string(code) : std::string(action.Hint);
    switch (action.Error) {
        case TReplyError::CheckSum:
            throw EBadCheckSum(action.Message);
        case TReplyError::Verify:
            throw EVerifyError(action.Message);
        case TReplyError::TargetNotFound:
        case TReplyError::LockedUnlessAllowed:
            throw ETargetNotFound(action.Message, hint);
        default:
            throw EISPException(action.Message, HardwareName, hint);
    }
}

void TSmartParallel::GetExpectedID(std::string& id) { id = UsbLink ? UsbProgrammerId : ParallelProgrammerId; }

void TSmartParallel::WriteBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    WriteCommand(bytes[0]);
    for (std::uint8_t b : bytes.subspan(1)) WriteByte(b);
}

void TSmartParallel::Send(std::initializer_list<std::uint8_t> bytes) {
    WriteBytes(std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
}

const TDevice& TSmartParallel::SelectedDevice() const {
    if (!Device) throw EISPException("No device selected", HardwareName, "");
    return *Device;
}

void TSmartParallel::SendParameters(bool slow) { SendParametersWith(slow, ParallelClockTable); }

void TSmartParallel::SendParametersWith(bool slow, const TClockTable& table) {
    const TDevice& device = SelectedDevice();
    const std::uint16_t mask = GetHardwareId();
    std::uint8_t option1 = OptionByte1Base;
    if (device.HasFeature(mask, 5)) option1 += 1;
    std::uint8_t option2 = OptionByte2Base;
    if (device.HasFeature(mask, 0)) option2 += 2;
    if (device.HasFeature(mask, 19)) option2 += 4;
    if (device.HasFeature(mask, 20)) option2 += 8;

    TProgrammerGlobals& globals = ProgrammerGlobals();
    const std::uint8_t factor = ClockFactor(table, globals.SckSlowdown, slow);
    globals.ReplyTimeout = ReplyTimeoutFor(factor, device.FlashPageSize);

    const auto flashDelay =
        static_cast<std::uint8_t>(FlashTimeOverride != 0 ? FlashTimeOverride : device.FlashDelay);
    const auto eepromDelay =
        static_cast<std::uint8_t>(EepromTimeOverride != 0 ? EepromTimeOverride : device.EepromDelay);
    Send({'T', flashDelay, flashDelay, eepromDelay, static_cast<std::uint8_t>(device.EraseDelay)});
    CheckReply();
    Send({'O', option1, option2, factor});
    CheckReply();
    Send({'X', static_cast<std::uint8_t>(globals.ResetDelay >> 8), static_cast<std::uint8_t>(globals.ResetDelay)});
    CheckReply();
    if (globals.LinkType == LinkUsbIsp || globals.LinkType == LinkUsbJtag) {
        ReadFTUserArea();
        Send({'k', static_cast<std::uint8_t>(UsbBridge().UsbUserArea[0] == '+' ? 21 : 11)});
        CheckReply();
    }
}

void TSmartParallel::SetAddress(int address) {
    // The bank byte goes out whenever bit 16 changes, so that an address above
    // 0xFFFF always reaches the firmware whole; at 0 and 0x10000 the sequence is
    // the firmware's usual one.
    const int bank = (address >> 16) & 1;
    if (address == 0 || (address != 0x10000 && bank != AddressBank)) {
        Send({'z', static_cast<std::uint8_t>(bank)});
        ReadByte();
        AddressBank = bank;
    }
    Send({'A', static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)});
    CheckReply();
    if (address == 0x10000) {
        Send({'z', 1});
        ReadByte();
        AddressBank = 1;
    }
}

void TSmartParallel::LoadExtendedAddress(std::uint8_t high) {
    for (std::uint8_t b : {std::uint8_t{0x4D}, std::uint8_t{0x00}, high, std::uint8_t{0xFF}}) {
        Send({'I', b});
        ReadByte();
        CheckReply();
    }
}

void TSmartParallel::CheckFirmwareVersion() {
    WriteCommand('V');
    const std::uint8_t high = ReadByte();
    const std::uint8_t low = ReadByte();
    CheckReply();
    const std::uint16_t version = static_cast<std::uint16_t>(high << 8 | low);
    if (version != ExpectedFirmwareVersion) {
        char digits[5];
        std::snprintf(digits, sizeof digits, "%04X", version);
        throw EFirmwareMisMatch(std::string("Your ISP needs a firmware update  ") + digits);
    }
}

void TSmartParallel::ReadProgrammerID(std::string& id) { CommandRead('S', 9, id); }

void TSmartParallel::GetFirmwareFileName(std::string& name) {
    char digits[5];
    std::snprintf(digits, sizeof digits, "%04X", ExpectedFirmwareVersion);
    name = std::string("diduvi") + digits;
}

void TSmartParallel::ErrorSignalOn() {
    WriteCommand(':');
    CheckReply();
}

void TSmartParallel::ErrorSignalOff() {
    WriteCommand(';');
    CheckReply();
}

bool TSmartParallel::TargetPresent() {
    // A link that fails says nothing about the target either way, so its failure
    // goes to the caller: a missing programmer is not a missing board.
    WriteCommand('r');
    if (ReadByte() == ReplyOk) return true;
    ReadByte();
    // A target without voltage is out of programming mode, and so is the board
    // that comes next until it is entered.
    InProgMode = false;
    return false;
}

}  // namespace telvari
