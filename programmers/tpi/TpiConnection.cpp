#include <cstdio>

#include "core/Device.h"
#include "core/Exceptions.h"
#include "programmers/protocol/UpdiTpiSteps.h"
#include "programmers/protocol/UsbProgrammerSteps.h"
#include "programmers/timing/Clock.h"
#include "programmers/tpi/SmartTPI.h"

namespace telvari {

namespace {

constexpr std::uint8_t NvmChipErase = 0x10;
constexpr std::uint8_t NvmSectionErase = 0x14;
constexpr std::int64_t EraseWaitUs = 20000;

}  // namespace

void TSmartTPI::ReadSignature(std::string& sig) {
    Send({'%'});
    for (int i = 0; i < 3; ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", ReadByte());
        sig += digits;
    }
    try {
        CheckReply();
    } catch (const EAbortOp&) {
        throw;
    } catch (const Exception&) {
        // Signature bytes that came in whole but with a failed reply point at a
        // clock too fast for the target; anything else is judged by the caller
        // from the signature itself.
        if (sig.find("1E") != std::string::npos)
            throw ETargetNotFound("Target response is incorrect. Slow down TPI Speed in Setup", "");
    }
}

void TSmartTPI::ConnectTargetEx(bool askSwap, std::string& sig) {
    Has12VGenerator = Probe12V();
    const bool resumed = InProgMode;
    const auto enter = [this] {
        EnterForConnect(*this, TpiLocked, "This may be due a bad connection or 12V entry needed");
    };
    const TDevice& device = SelectedDevice();
    const auto read = [this, &device] {
        std::string found;
        ReadSignature(found);
        if ((device.ModeMask & ModeTpi) == 0) found.clear();
        return found;
    };
    enter();
    std::string found = ReadSessionSignature(*this, resumed, enter, read);
    if (askSwap) JudgeOtherSignature(*this, device, found, read);
    LastSignature = found;
    sig = found;
}

bool TSmartTPI::SessionAnswers() { return ChipAnswers(*this); }

void TSmartTPI::EraseAt(int address) {
    EnsureProgMode();
    Send({'$', static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8), NvmSectionErase});
    CheckReply();
}

void TSmartTPI::ChipErase() {
    // A locked target answers the entry "?" "L" yet is kept in programming mode,
    // and the erase is what unlocks it; its signature cannot be read before.
    try {
        EnsureProgMode();
    } catch (const EISPException&) {
        if (!TpiLocked) throw;
    }
    ErasePending = true;
    SendEach({'&', 0x00, 0x00, NvmChipErase});
    Clock().WaitMicroseconds(EraseWaitUs);
    CheckReply();
    LeaveProgMode();
    EnterProgMode();
}

}  // namespace telvari
