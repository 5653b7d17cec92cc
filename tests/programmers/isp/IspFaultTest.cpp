#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "core/HexList.h"
#include "programmers/isp/IspRig.h"
#include "programmers/protocol/TestImages.h"

namespace telvari::test {
namespace {

using Kind = sim::TFirmwareFault::Kind;

constexpr const char* NotResponding = "Target device not responding, check power, leads & ISP speed in Setup";
constexpr std::uint32_t FlashSize = 0x8000;
constexpr std::uint32_t EepromSize = 1024;
constexpr std::int64_t Slack = 1'000'000;

enum class TFault { ErrorReply, WrongByte, Silence, ShortRead, Unplug, NoVoltage };
constexpr std::array<TFault, 6> Faults{TFault::ErrorReply, TFault::WrongByte, TFault::Silence,
                                       TFault::ShortRead,  TFault::Unplug,    TFault::NoVoltage};
constexpr std::array<const char*, 6> FaultNames{"error reply", "wrong byte", "silence",
                                                "short read",  "unplug",     "no target voltage"};

// What the operator is told, and whether it comes only when the reply wait ran out.
struct TOutcome {
    TRaised::TKind Kind;
    const char* Message;
    const char* Hint;
    bool WaitsOut;
};

// A reply "?" 'C': the target does not answer.
const TOutcome Refused{TRaised::NotFound, NotResponding, "Check Leads and Connections and speed in Setup", false};
const TOutcome EntryRefused{TRaised::Isp, NotResponding,
                            "This may be due a bad connection or ISP Speed too fast in Setup", false};
// A reply byte that is neither a carriage return nor "?".
const TOutcome Garbled{TRaised::Isp, "ISP Communication failed - check USB lead and click Reset", "", false};
const TOutcome TimedOut{TRaised::Isp, "ISP timed out: try a different programming speed in setup",
                        "Check Leads and Connections", true};
const TOutcome NoVoltage{TRaised::Isp, "Target Voltage not detected! Enable Power in Setup",
                         "Check Target is Powered or Enable Power Out in Setup", false};
// An unpowered target reads as ones, a signature of no device.
const TOutcome NoSignature{TRaised::NotFound, NotResponding, "Check connections or slowdown speed in Setup", false};

// One command family of the ISP kind: the command letter the fault hits, how
// long its reply wait is, the operation as the window calls it, and what
// each fault in the order of Faults makes of it.
struct TFamily {
    const char* Name;
    std::uint8_t Command;
    // Programming mode is left first, so that the operation enters it.
    bool FromIdle;
    // The operation reaches the target without any connect.
    bool Bare;
    double ReplyWaitSeconds;
    std::function<void(TSmartUSB&, sim::TAvrTarget&)> Run;
    std::array<TOutcome, 6> Outcomes;
};

void ConnectFamily(TSmartUSB& p, sim::TAvrTarget&) {
    std::string sig;
    p.ConnectTargetEx(true, sig);
    EXPECT_EQ(sig, "1E950F");
}

void SignatureFamily(TSmartUSB& p, sim::TAvrTarget&) {
    std::string sig;
    p.ReadSignature(sig);
    EXPECT_EQ(sig, "1E950F");
}

void EraseFamily(TSmartUSB& p, sim::TAvrTarget& target) {
    target.Flash()[5] = 0x00;
    p.ChipErase();
    EXPECT_EQ(target.Flash()[5], 0xFF);
}

void FlashWriteFamily(TSmartUSB& p, sim::TAvrTarget& target) {
    THexList image = Filled(FlashSize, {{0, 0x100}});
    p.ProgramFlash(image);
    EXPECT_EQ(target.Flash(), ValuesOf(image));
}

void FlashReadFamily(TSmartUSB& p, sim::TAvrTarget& target) {
    target.Flash()[0x7FFF] = 0x12;
    THexList read = Filled(FlashSize, {});
    p.ReadFlash(read);
    EXPECT_EQ(ValuesOf(read), target.Flash());
}

void EepromWriteFamily(TSmartUSB& p, sim::TAvrTarget& target) {
    THexList image = Filled(EepromSize, {{0x20, 0x10}});
    p.ProgramEEPROM(image);
    EXPECT_EQ(target.Eeprom(), ValuesOf(image));
}

void EepromReadFamily(TSmartUSB& p, sim::TAvrTarget& target) {
    target.Eeprom()[0x3FF] = 0x34;
    THexList read = Filled(EepromSize, {});
    p.ReadEEPROM(read);
    EXPECT_EQ(ValuesOf(read), target.Eeprom());
}

void FuseWriteFamily(TSmartUSB& p, sim::TAvrTarget& target) {
    p.WriteFuseLowOrExt(0xE2, false);
    EXPECT_EQ(target.LowFuse(), 0xE2);
}

// The window's fuse read connects first.
void FuseReadFamily(TSmartUSB& p, sim::TAvrTarget& target) {
    p.ConnectTarget();
    EXPECT_EQ(p.ReadFuseLowOrExt(false), target.LowFuse());
}

void LockWriteFamily(TSmartUSB& p, sim::TAvrTarget& target) {
    p.WriteLockBits(0xFE);
    EXPECT_EQ(target.LockByte() & 0x03, 0x02);
}

void LockReadFamily(TSmartUSB& p, sim::TAvrTarget& target) { EXPECT_EQ(p.ReadLockBits(), target.LockByte()); }

// Entering programming mode sends the slow clock's parameters, whose reply
// wait reaches the cap.
constexpr double EntryWait = 187.5;
constexpr double ReplyWait = 8;

const TFamily Families[] = {
    {"connect", 'P', true, false, EntryWait, ConnectFamily,
     {EntryRefused, Garbled, TimedOut, TimedOut, TimedOut, NoVoltage}},
    // Data commands read a refusal as the first bytes of their answer and wait for the rest.
    {"signature", 's', false, true, ReplyWait, SignatureFamily,
     {TimedOut, Garbled, TimedOut, TimedOut, TimedOut, NoSignature}},
    {"erase", 'E', false, false, ReplyWait, EraseFamily, {Refused, Garbled, TimedOut, TimedOut, TimedOut, NoVoltage}},
    {"Flash write", 'Q', false, false, ReplyWait, FlashWriteFamily,
     {Refused, Garbled, TimedOut, TimedOut, TimedOut, NoVoltage}},
    {"Flash read", 'b', false, false, ReplyWait, FlashReadFamily,
     {TimedOut, Garbled, TimedOut, TimedOut, TimedOut, NoVoltage}},
    {"EEPROM write", 'G', false, false, ReplyWait, EepromWriteFamily,
     {Refused, Garbled, TimedOut, TimedOut, TimedOut, NoVoltage}},
    {"EEPROM read", 'g', false, false, ReplyWait, EepromReadFamily,
     {TimedOut, Garbled, TimedOut, TimedOut, TimedOut, NoVoltage}},
    // The fuse write relies on the connection made before it once the chip there
    // still answers; one that does not is connected, with its voltage check.
    {"fuse write", 'F', false, false, ReplyWait, FuseWriteFamily,
     {Refused, Garbled, TimedOut, TimedOut, TimedOut, NoVoltage}},
    // A one-byte answer: "?" is taken for the value and the code for the reply.
    {"fuse read", 'f', false, false, ReplyWait, FuseReadFamily,
     {Garbled, Garbled, TimedOut, TimedOut, TimedOut, NoVoltage}},
    {"lock write", 'L', false, false, ReplyWait, LockWriteFamily,
     {Refused, Garbled, TimedOut, TimedOut, TimedOut, NoVoltage}},
    {"lock read", 'l', false, false, ReplyWait, LockReadFamily,
     {Garbled, Garbled, TimedOut, TimedOut, TimedOut, NoVoltage}},
};

class IspFaultTest : public IspRig {
protected:
    void Inject(TFault fault, std::uint8_t command) {
        switch (fault) {
            case TFault::ErrorReply: Firmware().SetFault(command, {Kind::ErrorCode, 'C'}); break;
            case TFault::WrongByte: Firmware().SetFault(command, {Kind::WrongFirstByte, 'x'}); break;
            case TFault::Silence: Firmware().SetFault(command, {Kind::Silence}); break;
            case TFault::ShortRead: Firmware().SetFault(command, {Kind::ShortRead, 1}); break;
            case TFault::Unplug: Bus().Unplug(0); break;
            case TFault::NoVoltage: Firmware().SetSelfPowered(false); break;
        }
    }
    // The programmer back as it was; an unplugged one is plugged in again and
    // Reset, as the window's Reset button does it. A target that lost its power is
    // out of programming mode: an operation without a connect of its own, which
    // the window calls only after one, finds it there again after a connect.
    void Mend(TFault fault, const TFamily& family) {
        Firmware().ClearFaults();
        Firmware().SetSelfPowered(true);
        if (fault == TFault::NoVoltage && family.Bare) programmer->ConnectTarget();
        if (fault != TFault::Unplug) return;
        Bus().Plug(0);
        ASSERT_TRUE(programmer->OpenProgrammer());
        std::string sig;
        programmer->ConnectTargetEx(true, sig);
        EXPECT_EQ(sig, "1E950F");
    }
    std::int64_t Timed(const TFamily& family, TRaised& raised) {
        if (family.FromIdle) programmer->LeaveProgMode();
        const std::int64_t start = clock.Peek();
        raised = Raised([&] { family.Run(*programmer, Target()); });
        return clock.Peek() - start;
    }
};

// Every command family against every fault the simulated programmer can put
// into its answer: the exception and its texts, raised within the reply wait
// on the virtual clock, and the same command working again afterwards.
TEST_F(IspFaultTest, EveryCommandFamilyFailsCleanlyOnEveryFaultAndWorksAgainAfterIt) {
    for (const TFamily& family : Families) {
        for (std::size_t f = 0; f < Faults.size(); ++f) {
            SCOPED_TRACE(std::string(family.Name) + ", " + FaultNames[f]);
            const TFault fault = Faults[f];
            const TOutcome& expected = family.Outcomes[f];
            FreshBus();
            programmer = MakeProgrammer();
            Open(Named("ATmega328"));
            if (family.FromIdle) programmer->LeaveProgMode();

            Inject(fault, family.Command);
            TRaised raised;
            const std::int64_t failed = Timed(family, raised);
            EXPECT_EQ(raised.Kind, expected.Kind);
            EXPECT_EQ(raised.Message, expected.Message);
            EXPECT_EQ(raised.Hint, expected.Hint);
            if (raised.Kind == TRaised::Isp) {
                EXPECT_EQ(raised.Detail, "MORVEX ISP");
            }

            Mend(fault, family);
            TRaised again;
            // The same command without the fault: it works, and its own length
            // is what the failure may take beside the reply wait.
            const std::int64_t clean = Timed(family, again);
            EXPECT_EQ(again.Kind, TRaised::None) << again.Message;
            EXPECT_EQ(Waiting(), 0u);

            const auto wait = static_cast<std::int64_t>(family.ReplyWaitSeconds * 1e6);
            if (expected.WaitsOut && fault != TFault::Unplug) {
                EXPECT_GE(failed, wait);
            }
            EXPECT_LE(failed, (expected.WaitsOut ? wait : 0) + clean + Slack);
        }
    }
}

}  // namespace
}  // namespace telvari::test
