#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "programmers/timing/Clock.h"
#include "sim/isp/IspFirmware.h"
#include "sim/isp/IspTargets.h"
#include "sim/jtag/JtagFirmware.h"
#include "sim/tpi/TpiFirmware.h"
#include "sim/tpi/TpiTargets.h"
#include "sim/updi/UpdiFirmware.h"
#include "sim/updi/UpdiTarget.h"

namespace telvari::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint8_t CR = '\r';

// A chip behind its kind's firmware, with the bytes that put it into programming
// mode and those that read its signature. What it answers in and out of its
// session: the datasheets' signature bytes (ATmega328P 1E 95 0F, ATtiny10 1E 90
// 03, ATtiny1614 1E 94 22, ATmega128 1E 97 02); out of it, an ISP part drives no
// MISO, a JTAG part shifts nothing of its own into the PROG_COMMANDS register,
// and the TPI and UPDI firmwares hear nothing on the data pin and say "?" "C".
struct TSessionCase {
    const char* Kind;
    std::function<std::shared_ptr<TFirmwareModel>()> Make;
    std::function<void(TFirmwareModel&, bool)> SelfPowered;
    std::function<std::vector<std::uint8_t>&(TFirmwareModel&)> Flash;
    Bytes Enter;
    // Sent before the read, its answers dropped.
    Bytes Prepare;
    Bytes Read;
    Bytes InSession;
    Bytes OutOfSession;
};

template <typename TFirmware>
TFirmware& As(TFirmwareModel& firmware) {
    return static_cast<TFirmware&>(firmware);
}

const TDevice& Named(const char* name) { return *FindSimDevice(name); }

// JTAG: the TAP reset and Run-Test/Idle, then the instruction and a 15-bit
// command each, low byte first with its bit count.
Bytes JtagCommand(std::uint16_t command) {
    return {'4', 0, 2, static_cast<std::uint8_t>(command), static_cast<std::uint8_t>(command >> 8), 0, 15};
}
Bytes JtagSequence(std::initializer_list<Bytes> parts) {
    Bytes all{'W', 5, 0x1F, 'W', 1, 0};
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

const TSessionCase SessionCases[] = {
    {"Isp", [] { return std::make_shared<TIspFirmware>(TargetSpecFromDevice(Named("ATmega328"))); },
     [](TFirmwareModel& f, bool on) { As<TIspFirmware>(f).SetSelfPowered(on); },
     [](TFirmwareModel& f) -> std::vector<std::uint8_t>& { return As<TIspFirmware>(f).Target().Flash(); },
     {'P'}, {}, {'s'}, {0x1E, 0x95, 0x0F, CR}, {0xFF, 0xFF, 0xFF, CR}},
    {"Tpi", [] { return std::make_shared<TTpiFirmware>(TpiTargetSpecFromDevice(Named("ATtiny10"))); },
     [](TFirmwareModel& f, bool on) { As<TTpiFirmware>(f).SetSelfPowered(on); },
     [](TFirmwareModel& f) -> std::vector<std::uint8_t>& { return As<TTpiFirmware>(f).Target().Flash(); },
     {'x', 8, 0, '<'}, {}, {'%'}, {0x1E, 0x90, 0x03, CR}, {0xFF, 0xFF, 0xFF, '?', 'C'}},
    {"Updi", [] { return std::make_shared<TUpdiFirmware>(UpdiTargetSpecFromDevice(Named("ATtiny1614"))); },
     [](TFirmwareModel& f, bool on) { As<TUpdiFirmware>(f).SetSelfPowered(on); },
     [](TFirmwareModel& f) -> std::vector<std::uint8_t>& { return As<TUpdiFirmware>(f).Target().Flash(); },
     {'x', 15, 0, 'e'}, {}, {'i', 0x00, 0x11}, {0x1E, 0x94, 0x22, CR}, {'?', 'C'}},
    // AVR_RESET held, PROG_ENABLE 0xA370; the signature byte 0 through
    // PROG_COMMANDS, read back with 0x3300 as its first byte and the done bit.
    {"Jtag", [] { return std::make_shared<TJtagFirmware>(JtagTargetSpecFromDevice(Named("ATmega128"))); },
     [](TFirmwareModel& f, bool on) { As<TJtagFirmware>(f).SetSelfPowered(on); },
     [](TFirmwareModel& f) -> std::vector<std::uint8_t>& { return As<TJtagFirmware>(f).Target().Memory().Flash(); },
     JtagSequence({{'0', '3', 12, '4', 0, 1, 1, 0, 1, '3', 4, '4', 0, 2, 0x70, 0xA3, 0, 16}}),
     JtagSequence({{'3', 5}, JtagCommand(0x2308), JtagCommand(0x0300), JtagCommand(0x3200), JtagCommand(0x3300)}),
     {'2', 0, 1}, {0x1E, CR}, {0xFF, CR}},
};

// How the chip on the cable loses its supply and gets it back.
struct TPowerLoss {
    const char* Name;
    std::function<void(TFirmwareModel&, const TSessionCase&)> CutAndRestore;
};

class PowerLossTest : public ::testing::TestWithParam<TSessionCase> {
protected:
    void SetUp() override { SetClock(&clock); }
    void TearDown() override { SetClock(nullptr); }

    static Bytes Send(TFirmwareModel& firmware, const Bytes& data) {
        Bytes reply;
        firmware.OnWrite(data, reply);
        return reply;
    }
    static Bytes Read(TFirmwareModel& firmware, const TSessionCase& c) {
        Send(firmware, c.Prepare);
        return Send(firmware, c.Read);
    }

    TVirtualClock clock;
};

TEST_P(PowerLossTest, AChipAnswersOnlyInTheSessionItsLastPowerUpBegan) {
    const TSessionCase& c = GetParam();
    const auto sendQ = [](TFirmwareModel& firmware, std::uint8_t level) { Send(firmware, {'q', level}); };
    const TPowerLoss losses[] = {
        {"the board's own supply cut", [](TFirmwareModel& f, const TSessionCase& k) {
             k.SelfPowered(f, false);
             k.SelfPowered(f, true);
         }},
        {"the programmer's supply switched off", [sendQ](TFirmwareModel& f, const TSessionCase& k) {
             k.SelfPowered(f, false);
             sendQ(f, 0xFF);
             Send(f, k.Enter);
             sendQ(f, 0x00);
             sendQ(f, 0xFF);
         }},
    };

    // A fresh chip is out of programming mode until its interface's enable sequence.
    const auto chip = c.Make();
    EXPECT_EQ(Read(*chip, c), c.OutOfSession) << "a fresh chip";
    Send(*chip, c.Enter);
    EXPECT_EQ(Read(*chip, c), c.InSession);

    for (const TPowerLoss& loss : losses) {
        SCOPED_TRACE(loss.Name);
        c.SelfPowered(*chip, true);
        Send(*chip, c.Enter);
        ASSERT_EQ(Read(*chip, c), c.InSession);
        c.Flash(*chip)[0] = 0x5A;

        loss.CutAndRestore(*chip, c);

        EXPECT_EQ(Read(*chip, c), c.OutOfSession) << "the session outlived the power";
        EXPECT_EQ(c.Flash(*chip)[0], 0x5A) << "the memories outlive it";
        Send(*chip, c.Enter);
        EXPECT_EQ(Read(*chip, c), c.InSession);
    }

    // The programmer's supply switched off beside the board's own takes nothing away.
    c.SelfPowered(*chip, true);
    sendQ(*chip, 0xFF);
    Send(*chip, c.Enter);
    sendQ(*chip, 0x00);
    EXPECT_EQ(Read(*chip, c), c.InSession);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PowerLossTest, ::testing::ValuesIn(SessionCases),
                         [](const ::testing::TestParamInfo<TSessionCase>& info) {
                             return std::string(info.param.Kind);
                         });

}  // namespace
}  // namespace telvari::sim
