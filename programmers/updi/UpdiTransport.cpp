#include <algorithm>
#include <array>

#include "core/Exceptions.h"
#include "programmers/bridge/UsbBridge.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "programmers/timing/Clock.h"
#include "programmers/updi/SmartUPDI.h"

namespace telvari {

namespace {

constexpr std::uint16_t DefaultReplyTimeout = 64;
constexpr std::uint8_t SlowestClockIndex = 3;
constexpr const char* NoSuchMemory = "This device has no such memory";

// The wait of the queued reads: ReplyTimeout eighths of a second, 8 s when unset.
std::int64_t QueuedReadLimit(bool slowClock) {
    TProgrammerGlobals& globals = ProgrammerGlobals();
    if (globals.ReplyTimeout == 0 || slowClock) globals.ReplyTimeout = DefaultReplyTimeout;
    return std::int64_t{globals.ReplyTimeout} * MicrosecondsPerEighth;
}

}  // namespace

void TSmartUPDI::CommandReadQueued(std::span<const std::uint8_t> command, std::span<std::uint8_t> dest,
                                   std::int64_t limit) {
    WriteBytes(command);
    const auto count = static_cast<std::uint32_t>(dest.size());
    // The data and the reply byte arrive together; an error reply instead of the
    // data never reaches that count and ends as a time-out.
    const std::uint32_t want = count + 1;
    WaitForFTQueue(
        limit, [want](std::uint32_t queued) { return queued == want; },
        [this] {
            PurgeReceive();
            throw EISPException("UPDI timed out : use Reset button to Reset UPDI", HardwareName,
                                "Check Leads and Connections, and UPDI Speed in Setup");
        },
        Host);
    const std::uint32_t got = ReadFTDevice(count);
    // The read refilled the receive buffer, so the batch it held is gone.
    Receiver.Restart();
    if (got != count) RaiseTimeout(true);
    std::copy_n(UsbBridge().UsbInBuffer.begin(), count, dest.begin());
    CheckReply();
}

std::uint32_t TSmartUPDI::ReadBase(std::uint8_t memType) const {
    const TUpdiFamily family = Family();
    switch (memType) {
        case UpdiReadFlash: return family.FlashBase();
        case UpdiReadEeprom: return UpdiEepromBase;
        case UpdiReadUserRow: return family.Dx ? UpdiDxUserRow : UpdiUserRow;
        case UpdiReadEbUserRow:
            if (family.Dx) return UpdiEbUserRow;
            break;
        case UpdiReadBootRow:
            if (family.Dx) return UpdiBootRow;
            break;
        default: break;
    }
    // Reading some other address instead would hand back foreign bytes as the row.
    throw EISPException(NoSuchMemory, HardwareName, "");
}

void TSmartUPDI::RequireBootRow() const {
    if (!Family().Eb) throw EISPException(NoSuchMemory, HardwareName, "");
}

void TSmartUPDI::ReadBlock(std::span<std::uint8_t> dest, std::uint8_t cmd, int offset, int count,
                           std::uint8_t memType) {
    if (offset < 0 || count < 0 || static_cast<std::size_t>(offset) + static_cast<std::size_t>(count) > dest.size())
        throw EISPException("Internal error: block read beyond its buffer", HardwareName, "");
    const std::uint32_t address = ReadBase(memType) + static_cast<std::uint32_t>(offset);
    const std::array<std::uint8_t, 6> command{cmd,
                                              static_cast<std::uint8_t>(count),
                                              static_cast<std::uint8_t>(count >> 8),
                                              static_cast<std::uint8_t>(address),
                                              static_cast<std::uint8_t>(address >> 8),
                                              static_cast<std::uint8_t>(address >> 16)};
    CommandReadQueued(command, dest.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count)),
                      QueuedReadLimit(UpdiClock == SlowestClockIndex));
}

void TSmartUPDI::ReadFuseBytes(std::uint32_t address, std::span<std::uint8_t> dest) {
    const std::array<std::uint8_t, 5> command{'(', static_cast<std::uint8_t>(address),
                                              static_cast<std::uint8_t>(address >> 8),
                                              static_cast<std::uint8_t>(address >> 16),
                                              static_cast<std::uint8_t>(dest.size())};
    CommandReadQueued(command, dest, QueuedReadLimit(false));
}

void TSmartUPDI::ReadFuseBlock(std::uint32_t address, std::span<std::uint8_t> dest) {
    ReadFuseBytes(address, dest);
    Clock().WaitMicroseconds(UpdiFuseWaitUs);
}

}  // namespace telvari
