#include "programmers/updi/SmartUPDI.h"

#include <utility>

#include "core/Device.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "programmers/protocol/UpdiTpiSteps.h"
#include "programmers/timing/Clock.h"

namespace telvari {

namespace {

constexpr unsigned FeatureMega0 = 32;
constexpr unsigned FeatureDx = 35;
constexpr unsigned FeatureEa = 42;
constexpr unsigned FeatureDd = 44;
constexpr unsigned FeatureEb = 46;

constexpr std::uint32_t Mega0FlashBase = 0x4000;
constexpr std::uint32_t TinyFlashBase = 0x8000;
constexpr std::uint32_t DxFlashBase = 0x800000;

// Speed bytes of "x" by clock index: 1 MHz, 500 kHz, 200 kHz and 100 kHz.
constexpr std::uint8_t SpeedBytes[] = {8, 15, 31, 79};
constexpr std::uint8_t DefaultClockIndex = 1;

constexpr std::uint8_t OptionPulse12V = 0x02;
constexpr std::uint8_t OptionErase = 0x08;
constexpr std::uint8_t OptionDx = 0x10;
constexpr std::uint8_t OptionEaEb = 0x40;
constexpr std::uint8_t OptionPulse12VOnReset = 0x80;

constexpr std::int64_t EraseReplyWaitUs = 20000;

}  // namespace

TUpdiFamily TUpdiFamily::Of(const TDevice& device) {
    const auto has = [&device](unsigned element) { return device.HasFeature(ModeUpdi, element); };
    TUpdiFamily family;
    family.Mega0 = has(FeatureMega0);
    family.Dx = has(FeatureDx);
    family.Ea = has(FeatureEa);
    family.Dd = has(FeatureDd);
    family.Eb = has(FeatureEb);
    return family;
}

std::uint32_t TUpdiFamily::FlashBase() const {
    if (Mega0) return Mega0FlashBase;
    return Dx ? DxFlashBase : TinyFlashBase;
}

std::uint32_t TUpdiFamily::UserRowBase() const {
    if (Eb) return UpdiEbUserRow;
    return Dx ? UpdiDxUserRow : UpdiUserRow;
}

std::uint8_t TUpdiFamily::FlashWriteMode() const {
    if (Ea || Eb) return 15;
    return !Mega0 && Dx ? 2 : 4;
}

std::uint8_t TUpdiFamily::EepromWriteMode() const {
    if (Ea || Eb) return 31;
    return !Mega0 && Dx ? 18 : 4;
}

std::unique_ptr<TISPProgrammer> CreateUPDIProgrammer() { return std::make_unique<TSmartUPDI>(); }

TUpdiFamily TSmartUPDI::Family() const { return TUpdiFamily::Of(SelectedDevice()); }

void TSmartUPDI::SetLinkType() {
    ProgrammerGlobals().LinkType = LinkUpdi;
    ErasePending = false;
}

void TSmartUPDI::ResetProgrammerHardware() {
    TSmartUSB::ResetProgrammerHardware();
    ApplyTargetPower();
}

void TSmartUPDI::CheckTargetVoltage() { CheckTargetVoltageByReply(*this); }

bool TSmartUPDI::Probe12VGenerator() { return ProbeGenerator(*this); }

void TSmartUPDI::SetUpdiOptions() {
    // A clock index the dialog cannot offer runs at the default clock.
    const std::uint8_t speed = SpeedBytes[UpdiClock < std::size(SpeedBytes) ? UpdiClock : DefaultClockIndex];
    const TUpdiFamily family = Family();
    const bool pulse = Pulse12V && Has12VGenerator;
    std::uint8_t options = 0;
    if (family.Dx) options |= OptionDx;
    if (ErasePending) options |= OptionErase;
    if (pulse) options |= OptionPulse12V;
    if (family.Ea || family.Eb) options |= OptionEaEb;
    if ((family.Ea || family.Dd || family.Eb) && pulse) options |= OptionPulse12VOnReset;
    WriteCommand('x');
    WriteByte(speed);
    WriteByte(options);
    CheckReply();
    ErasePending = false;
}

void TSmartUPDI::EnterProgMode() {
    ApplyTargetPower();
    CheckTargetVoltage();
    SetUpdiOptions();
    WriteCommand('e');
    CheckReply();
    InProgMode = true;
}

void TSmartUPDI::LeaveProgMode() {
    if (InProgMode) {
        WriteCommand('=');
        CheckReply();
        TargetPowerOff();
    }
    InProgMode = false;
}

void TSmartUPDI::ChipErase() {
    // Outside an auto-program run, which judged its board when it began, the
    // board may have changed since the last operation: it is judged before it is
    // erased. A locked one answers no signature, and the erase is what opens it.
    if (!InAutoProgram) {
        struct TRestore {
            bool& Flag;
            bool Value;
            ~TRestore() { Flag = Value; }
        } restore{AllowLocked, std::exchange(AllowLocked, true)};
        ConnectTarget();
    }
    // The fresh entry carries the erase request, which also clears a locked device.
    ErasePending = true;
    LeaveProgMode();
    EnterProgMode();
    WriteCommand('N');
    Clock().WaitMicroseconds(EraseReplyWaitUs);
    CheckReply();
    ErasePending = false;
}

}  // namespace telvari
