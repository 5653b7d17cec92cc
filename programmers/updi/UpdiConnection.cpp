#include <cstdio>

#include "core/Device.h"
#include "core/Exceptions.h"
#include "programmers/protocol/UpdiTpiSteps.h"
#include "programmers/protocol/UsbProgrammerSteps.h"
#include "programmers/updi/SmartUPDI.h"

namespace telvari {

namespace {

constexpr const char* LockedMessage = "Target Device is Locked. Use Erase to clear lockbits";
constexpr const char* LockedHint = "Only Erase Function and Auto Program Erase work on locked device";
// "?" "C" read as the first two signature bytes: the firmware found the device locked.
constexpr const char* LockedSignatureAnswer = "3F43";
constexpr const char* LockedSignature = "Locked";

void AppendHex(std::string& text, std::uint8_t value) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", value);
    text += digits;
}

}  // namespace

void TSmartUPDI::ReadSignature(std::string& sig) {
    Send({'i', static_cast<std::uint8_t>(SignatureAddress), static_cast<std::uint8_t>(SignatureAddress >> 8)});
    AppendHex(sig, ReadByte());
    AppendHex(sig, ReadByte());
    if (sig == LockedSignatureAnswer) {
        if (AllowLocked) {
            DeviceLocked = true;
            return;
        }
        throw ETargetNotFound(LockedMessage, LockedHint);
    }
    AppendHex(sig, ReadByte());
    try {
        CheckReply();
    } catch (const EAbortOp&) {
        throw;
    } catch (const Exception&) {
        // A garbled answer that still began like a signature means the clock is too fast.
        if (sig.find("1E") != std::string::npos)
            throw ETargetNotFound("Target response is incorrect. Slow down UPDI Speed in Setup", "");
        // Otherwise the caller judges the signature as read.
    }
}

bool TSmartUPDI::SessionAnswers() { return ChipAnswers(*this); }

void TSmartUPDI::ConnectTargetEx(bool askSwap, std::string& sig) {
    Has12VGenerator = Probe12VGenerator();
    const bool resumed = InProgMode;
    const auto enter = [this] {
        EnterForConnect(*this, DeviceLocked,
                        "Check connection, 12V entry needed or locked - try 12V pulse (Setup) or Erase or Change "
                        "Selected Device");
    };
    enter();
    if (DeviceLocked) {
        sig = LockedSignature;
        return;
    }
    const TDevice& device = SelectedDevice();
    const TUpdiFamily family = TUpdiFamily::Of(device);
    const auto readAt = [this, &device](std::uint32_t address) {
        std::string read;
        // A device the entry found locked answers no signature.
        if (DeviceLocked) return read;
        SignatureAddress = address;
        ReadSignature(read);
        if ((device.ModeMask & ModeUpdi) == 0) read.clear();
        return read;
    };
    const auto readFirst = [&] { return readAt(family.SignatureAddress()); };
    // A foreign answer is read once more at the family's other signature address.
    const auto orAtOther = [&](std::string read) {
        if (!DeviceLocked && !device.HasSignature(read) && read.find("1E9") == std::string::npos)
            read = readAt(family.OtherSignatureAddress());
        return read;
    };
    std::string read = ReadSessionSignature(*this, resumed, enter, readFirst);
    if (!DeviceLocked && !device.HasSignature(read) && askSwap) {
        read = orAtOther(read);
        OfferSwapOrReenter(*this, device, read, [&] { return orAtOther(readFirst()); });
    }
    if (DeviceLocked) {
        sig = LockedSignature;
        return;
    }
    LastSignature = read;
    sig = read;
}

}  // namespace telvari
