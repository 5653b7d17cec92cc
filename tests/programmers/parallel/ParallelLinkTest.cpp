#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/Device.h"
#include "core/Exceptions.h"
#include "core/HexList.h"
#include "core/Settings.h"
#include "programmers/parallel/LptAccess.h"
#include "programmers/parallel/LptPpdev.h"
#include "programmers/parallel/ParallelLink.h"
#include "programmers/protocol/Hardware.h"
#include "programmers/protocol/ProgrammerGlobals.h"
#include "programmers/protocol/ScriptedHost.h"
#include "programmers/protocol/TestImages.h"
#include "programmers/timing/Clock.h"
#include "sim/isp/IspFirmware.h"
#include "sim/isp/IspTargets.h"
#include "sim/parallel/ParallelProgrammer.h"

namespace telvari {
namespace {

constexpr const char* TimedOut = "ISP timed out: try a different programming speed in setup";
constexpr const char* CommFailed = "ISP Communication failed - check USB lead and click Reset";

const TDevice& Named(const char* name) { return *DeviceList().FindByName(name); }

bool Contains(const std::vector<std::uint8_t>& haystack, const std::vector<std::uint8_t>& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

class ParallelLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgrammerGlobals();
        ResetHardwareRegistry();
        RegisterProgrammerKinds();
        SetClock(&clock);
        Attach("ATmega328");
        link.SetHardwareName("MORVEX ISP");
        link.SetHost(&host);
        link.SetSettings(&settings);
        link.SetDevice(Named("ATmega328"));
    }
    void TearDown() override {
        SetLptAccess(nullptr);
        ResetProgrammerGlobals();
        ResetHardwareRegistry();
        SetClock(nullptr);
    }
    // A programmer with a target of that device on a machine with portCount ports.
    void Attach(const char* target, int portCount = 3) {
        firmware = std::make_unique<sim::TIspFirmware>(sim::TargetSpecFromDevice(Named(target)));
        firmware->SetParallelCommandSet(true);
        firmware->SetIdentification(ParallelProgrammerId);
        auto simPort = std::make_unique<sim::TSimParallelPort>(*firmware, portCount);
        port = simPort.get();
        SetLptAccess(std::move(simPort));
    }
    template <typename E = EISPException>
    std::string FailureOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const E& e) {
            if constexpr (std::is_same_v<E, EISPException>) {
                EXPECT_EQ(e.Detail, "MORVEX ISP");
                EXPECT_EQ(e.Hint, "");
            }
            return e.Message();
        }
        return "no failure";
    }

    TVirtualClock clock;
    test::TScriptedHost host;
    TISPSettings settings{std::filesystem::temp_directory_path() / "telvari-parallel-unused"};
    std::unique_ptr<sim::TIspFirmware> firmware;
    sim::TSimParallelPort* port = nullptr;
    TParallelLink link;
};

TEST_F(ParallelLinkTest, OpenPowersUpReadsTheAnnouncementAndSetsTheProgrammerUp) {
    ASSERT_TRUE(link.OpenProgrammer());
    EXPECT_EQ(port->Restarts(), 1);
    EXPECT_EQ(port->SelectedPort(), 1);
    for (int pin = 2; pin <= 9; ++pin) EXPECT_TRUE(port->HostLevel(pin)) << pin;
    EXPECT_TRUE(port->HostLevel(1)) << "reset released";
    EXPECT_GE(clock.Peek(), 1300000) << "power-up waits";
    EXPECT_EQ(port->Received().front(), 'V') << "the announcement needs no command";
    EXPECT_EQ(firmware->ClockFactor(), 4) << "speed index 3 of the parallel table";
    EXPECT_EQ(ProgrammerGlobals().LinkType, LinkParallel);

    std::string id;
    link.ReadProgrammerID(id);
    EXPECT_EQ(id, "VODORERAD");

    link.CloseProgrammer();
    EXPECT_FALSE(port->HostLevel(1));
    EXPECT_FALSE(port->HostLevel(17));
    EXPECT_FALSE(port->Active());
}

TEST_F(ParallelLinkTest, OpenJudgesTheAnnouncedIdentification) {
    for (const char* id : {"VODORERAD", "VORLA ISP"}) {
        Attach("ATmega328");
        port->SetIdentification(id);
        EXPECT_TRUE(link.OpenProgrammer()) << id;
    }
    Attach("ATmega328");
    port->SetIdentification("RIZUVUDUR");
    host.ExpectMessage(TMessageIcon::Warning,
                       "You have appear to have selected the wrong programmer from the \r\nprogrammer pull down "
                       "menu.  Please check your settings and re-try.");
    EXPECT_EQ(FailureOf([&] { link.OpenProgrammer(); }), "ISP is not responding, check your communications settings");
}

TEST_F(ParallelLinkTest, OpenOnUnusablePorts) {
    Attach("ATmega328", 0);
    EXPECT_FALSE(link.OpenProgrammer());
    EXPECT_FALSE(port->Active());

    Attach("ATmega328");
    port->SetDriverAvailable(false);
    EXPECT_EQ(FailureOf([&] { link.OpenProgrammer(); }), "LPT port not found or in use by another program");

    Attach("ATmega328");
    port->SetBaseAddress(1, 0);
    EXPECT_EQ(FailureOf<EBadPort>([&] { link.OpenProgrammer(); }), "Bad Port");
}

TEST_F(ParallelLinkTest, BasePortChoosesTheLptNumber) {
    const std::pair<int, int> cases[] = {{0, 1}, {2, 3}, {3, 1}, {5, 1}};
    for (auto [basePort, lpt] : cases) {
        Attach("ATmega328");
        settings.SetValue("MORVEX ISP", "BASEPORT", basePort, 1);
        EXPECT_TRUE(link.OpenProgrammer()) << basePort;
        EXPECT_EQ(port->SelectedPort(), lpt) << basePort;
        EXPECT_EQ(link.PortIndex, lpt - 1) << basePort;
    }
}

TEST_F(ParallelLinkTest, HandshakeFailuresNameTheirCause) {
    struct TCase {
        const char* Name;
        std::function<void(sim::TSimParallelPort&)> Fault;
        std::function<void(TParallelLink&)> Action;
        const char* Message;
    };
    const TCase cases[] = {
        {"wrong echo", [](auto& p) { p.SetEcho('#'); }, [](auto& l) { std::string id; l.ReadProgrammerID(id); },
         CommFailed},
        {"handshake held high", [](auto& p) { p.SetHandshakeStuck(true); }, [](auto& l) { l.WriteByte('S'); },
         TimedOut},
        {"never ready", [](auto& p) { p.SetSilent(true); }, [](auto& l) { l.WriteByte('S'); }, TimedOut},
        {"nothing offered", [](auto&) {}, [](auto& l) { l.ReadByte(); }, CommFailed},
        {"handshake held high while reading", [](auto&) {},
         [this](auto& l) {
             l.WriteCommand('V');
             port->SetHandshakeStuck(true);
             l.ReadByte();
         },
         CommFailed},
    };
    for (const TCase& c : cases) {
        Attach("ATmega328");
        ASSERT_TRUE(link.OpenProgrammer()) << c.Name;
        c.Fault(*port);
        const std::int64_t before = clock.Peek();
        EXPECT_EQ(FailureOf([&] { c.Action(link); }), c.Message) << c.Name;
        if (std::string(c.Name) == "never ready") {
            EXPECT_GE(clock.Peek() - before, 2000000);
        }
    }
}

TEST_F(ParallelLinkTest, ConnectEntersProgrammingModeAndReadsTheSignature) {
    ASSERT_TRUE(link.OpenProgrammer());
    link.ConnectTarget();
    EXPECT_TRUE(link.InProgMode);
    EXPECT_FALSE(Contains(port->Received(), {'p', 'P'}));
    std::string sig;
    link.ReadSignature(sig);
    EXPECT_EQ(sig, Named("ATmega328").Signatures.front());
    EXPECT_EQ(firmware->ClockFactor(), 4) << "back at the chosen speed";
}

TEST_F(ParallelLinkTest, AForeignSignatureIsReadOnceMoreAndStands) {
    Attach("ATmega8");
    ASSERT_TRUE(link.OpenProgrammer());
    link.ConnectTarget();
    EXPECT_TRUE(link.InProgMode);
    EXPECT_TRUE(Contains(port->Received(), {'p', 'P'}));
}

TEST_F(ParallelLinkTest, ConnectRecoversOnceByReopening) {
    ASSERT_TRUE(link.OpenProgrammer());
    firmware->SetFault('P', {sim::TFirmwareFault::Kind::Silence, 0, 1});
    link.ConnectTarget();
    EXPECT_EQ(port->Restarts(), 2);
    EXPECT_TRUE(link.InProgMode);

    firmware->SetFault('P', {sim::TFirmwareFault::Kind::Silence, 0, -1});
    link.LeaveProgMode();
    EXPECT_EQ(FailureOf([&] { link.ConnectTarget(); }), CommFailed);
    EXPECT_EQ(port->Restarts(), 3) << "one recovery only";
}

TEST_F(ParallelLinkTest, AMissingTargetPassesWithoutARecovery) {
    ASSERT_TRUE(link.OpenProgrammer());
    firmware->SetFault('P', {sim::TFirmwareFault::Kind::ErrorCode, 'C', 1});
    EXPECT_THROW(link.ConnectTarget(), ETargetNotFound);
    EXPECT_EQ(port->Restarts(), 1);
    EXPECT_FALSE(link.InProgMode);
}

TEST_F(ParallelLinkTest, FlashRoundTripOverTheLink) {
    ASSERT_TRUE(link.OpenProgrammer());
    const TDevice& device = Named("ATmega328");
    THexList image = test::Filled(static_cast<std::uint32_t>(device.FlashSize), {{0, 300}, {0x1000, 64}});
    link.ProgramFlash(image);
    for (std::uint32_t a : {0u, 299u, 0x1000u, 0x103Fu}) EXPECT_EQ(firmware->Target().Flash()[a], test::Pattern(a)) << a;
    EXPECT_EQ(firmware->Target().Flash()[300], 0xFF);

    THexList read;
    read.SetSize(static_cast<std::uint32_t>(device.FlashSize));
    link.ReadFlash(read);
    for (std::uint32_t a = 0; a < 0x1100; ++a) ASSERT_EQ(read.GetValue(a), image.GetValue(a)) << a;
    link.VerifyFlash(image, false);
}

TEST_F(ParallelLinkTest, SettingsLoadWithDefaultsAndSaveBack) {
    link.ReadPollLimit = 7;
    link.LoadSettings();
    EXPECT_EQ(link.ReadPollLimit, 500000);
    EXPECT_EQ(link.PortIndex, 0);
    EXPECT_EQ(ProgrammerGlobals().SckSlowdown, 3);
    EXPECT_EQ(link.FlashTimeOverride, 0);
    EXPECT_EQ(link.EepromTimeOverride, 0);
    EXPECT_TRUE(ProgrammerGlobals().PartialWrite);
    EXPECT_EQ(ProgrammerGlobals().ResetDelay, 50);

    link.PortIndex = 2;
    ProgrammerGlobals().SckSlowdown = 6;
    link.FlashTimeOverride = 12;
    link.EepromTimeOverride = 9;
    ProgrammerGlobals().PartialWrite = false;
    ProgrammerGlobals().ResetDelay = 80;
    link.SaveSettings();
    ResetProgrammerGlobals();
    TParallelLink other;
    other.SetHardwareName("MORVEX ISP");
    other.SetSettings(&settings);
    other.LoadSettings();
    EXPECT_EQ(other.PortIndex, 2);
    EXPECT_EQ(ProgrammerGlobals().SckSlowdown, 6);
    EXPECT_EQ(other.FlashTimeOverride, 12);
    EXPECT_EQ(other.EepromTimeOverride, 9);
    EXPECT_FALSE(ProgrammerGlobals().PartialWrite);
    EXPECT_EQ(ProgrammerGlobals().ResetDelay, 80);
}

TEST_F(ParallelLinkTest, ExtendedControlRegisterSaveAndRestore) {
    port->WriteEcr(0x15);
    link.EcrValue = 0x34;
    link.SaveLptMode();
    EXPECT_EQ(port->ReadEcr(), 0x34);
    EXPECT_EQ(link.SavedEcr, 0x15);
    link.RestoreLptMode();
    EXPECT_EQ(port->ReadEcr(), 0x15);
}

TEST_F(ParallelLinkTest, EcrScanKeepsTheFirstValueTheTargetConnectsWith) {
    TVirtualClock coarse(1000);
    SetClock(&coarse);
    port->WriteEcr(0x35);
    port->SetWorkingEcr(0x35);
    ASSERT_TRUE(link.OpenProgrammer());
    std::vector<std::pair<int, int>> progress;
    link.SetOnProgress([&](int position, int total) { progress.emplace_back(position, total); });

    link.ScanLptMode();
    EXPECT_EQ(link.EcrValue, 0x35);
    EXPECT_EQ(settings.GetInt("ENVIRONMENT", "ECRregister", -1), 0x35);
    ASSERT_EQ(progress.size(), 0x37u);
    EXPECT_EQ(progress.front(), std::make_pair(0, 255));
    EXPECT_EQ(progress.back(), std::make_pair(0x35, 255));
    EXPECT_TRUE(link.InProgMode);
}

TEST_F(ParallelLinkTest, EcrScanWithoutAWorkingValueStoresNothing) {
    TVirtualClock coarse(1000);
    SetClock(&coarse);
    ASSERT_TRUE(link.OpenProgrammer());
    port->SetSilent(true);
    link.EcrValue = 7;
    int calls = 0;
    link.SetOnProgress([&](int, int) { ++calls; });
    link.ScanLptMode();
    EXPECT_EQ(calls, 257);
    EXPECT_EQ(link.EcrValue, 7);
    EXPECT_EQ(settings.GetInt("ENVIRONMENT", "ECRregister", -1), -1);
}

// The ppdev access on a machine without parallel ports, and with a node that is
// no parallel port.
TEST_F(ParallelLinkTest, PpdevPortWithoutParallelPorts) {
    const auto dir = std::filesystem::temp_directory_path() / "telvari-ppdev-test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    SetLptAccess(std::make_unique<TPpdevPort>(dir, dir));
    EXPECT_EQ(LptAccess().PortCount(), 0);
    EXPECT_FALSE(link.OpenProgrammer());

    std::ofstream(dir / "parport0") << "";
    EXPECT_EQ(LptAccess().PortCount(), 1);
    EXPECT_EQ(FailureOf<EBadPort>([&] { link.OpenProgrammer(); }), "Bad Port");
    link.CloseProgrammer();
    EXPECT_FALSE(LptAccess().Active());
    std::filesystem::remove_all(dir);

    if (!std::filesystem::exists("/dev/parport0")) {
        SetLptAccess(nullptr);
        EXPECT_EQ(LptAccess().PortCount(), 0);
        EXPECT_FALSE(link.OpenProgrammer());
    }
}

}  // namespace
}  // namespace telvari
