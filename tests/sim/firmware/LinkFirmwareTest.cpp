#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/HexList.h"
#include "programmers/isp/IspRig.h"
#include "programmers/jtag/AvrJtag.h"
#include "sim/firmware/LinkFirmware.h"

namespace telvari::test {
namespace {

constexpr std::uint8_t CR = 0x0D;

// One programmer whose firmware serves every USB kind, on the bus of the USB
// fixture; the drivers of the kinds are made through the kind registry.
class LinkFirmwareTest : public IspRig {
protected:
    void TearDown() override {
        ResetAVRJTAG();
        IspRig::TearDown();
    }

    void Attach(const char* deviceName) { Bus().AddProgrammer("QT000001", sim::MakeLinkFirmware(deviceName)); }

    std::unique_ptr<TISPProgrammer> Kind(const char* hardwareName, const char* deviceName) {
        std::unique_ptr<TISPProgrammer> kind = CreateHardware(IndexOfHardware(hardwareName));
        kind->SetHost(&host);
        kind->SetSettings(&settings);
        kind->SetDevice(DeviceNamed(deviceName));
        return kind;
    }

    // Opens the kind and then leaves the process-wide link setting at a value
    // that names another kind, so only the wire can tell the firmware who drives it.
    static void OpenMisnamed(TISPProgrammer& kind, std::int32_t wrongLink) {
        ASSERT_TRUE(kind.OpenProgrammer());
        ProgrammerGlobals().LinkType = wrongLink;
    }

    static THexList Image(std::uint32_t size) {
        THexList image;
        image.SetSize(size);
        return image;
    }
    static std::uint8_t FlashByte(TISPProgrammer& kind, std::uint32_t size, int address) {
        THexList read = Image(size);
        kind.ReadFlash(read);
        return read.GetValue(address);
    }
    static void WriteFlashByte(TISPProgrammer& kind, std::uint32_t size, int address, std::uint8_t value) {
        THexList image = Image(size);
        image.SetValue(address, value);
        kind.ProgramFlash(image);
    }
};

// The ISP and the JTAG firmware each keep a target of their own, so a byte
// read back tells which of them answered.
TEST_F(LinkFirmwareTest, KindsTakingTurnsAreEachAnsweredByTheirOwnFirmware) {
    constexpr std::uint32_t FlashSize = 131072;
    Attach("ATmega1281");
    auto jtag = Kind("MORVEX JTAG", "ATmega1281");
    auto isp = Kind("MORVEX ISP", "ATmega1281");
    auto updi = Kind("MORVEX UPDI", "ATtiny1614");
    std::string sig;

    OpenMisnamed(*jtag, LinkUsbIsp);
    jtag->ConnectTargetEx(true, sig);
    EXPECT_EQ(sig, "1E9704");
    WriteFlashByte(*jtag, FlashSize, 0x1234, 0x56);
    jtag->CloseProgrammer();

    OpenMisnamed(*isp, LinkUsbJtag);
    isp->ConnectTargetEx(true, sig);
    EXPECT_EQ(sig, "1E9704");
    EXPECT_EQ(FlashByte(*isp, FlashSize, 0x1234), 0xFF) << "the ISP target, not the one JTAG wrote";
    WriteFlashByte(*isp, FlashSize, 0x1234, 0x78);
    isp->CloseProgrammer();

    // The UPDI firmware finds no UPDI interface on this part and says so in its own terms.
    OpenMisnamed(*updi, LinkUsbIsp);
    const TRaised raised = Raised([&] { updi->ConnectTarget(); });
    EXPECT_EQ(raised.Message, "No Target: Check Connections and Reset Programmer");
    updi->CloseProgrammer();

    OpenMisnamed(*jtag, LinkUpdi);
    EXPECT_EQ(FlashByte(*jtag, FlashSize, 0x1234), 0x56);
    jtag->CloseProgrammer();

    OpenMisnamed(*isp, LinkTpi);
    EXPECT_EQ(FlashByte(*isp, FlashSize, 0x1234), 0x78);
    isp->CloseProgrammer();
}

TEST_F(LinkFirmwareTest, UpdiTargetKeepsItsFlashWhileTheTpiKindHasTheProgrammer) {
    constexpr std::uint32_t FlashSize = 16384;
    Attach("ATtiny1614");
    auto updi = Kind("MORVEX UPDI", "ATtiny1614");
    auto tpi = Kind("MORVEX TPI", "ATtiny10");

    OpenMisnamed(*updi, LinkTpi);
    WriteFlashByte(*updi, FlashSize, 0x100, 0x5A);
    EXPECT_EQ(updi->LastSignature, "1E9422");
    updi->CloseProgrammer();

    OpenMisnamed(*tpi, LinkUpdi);
    std::string sig;
    const TRaised raised = Raised([&] { tpi->ConnectTargetEx(true, sig); });
    EXPECT_EQ(raised.Message, "No Target: Check Connections and Reset Programmer");
    tpi->CloseProgrammer();

    OpenMisnamed(*updi, LinkTpi);
    EXPECT_EQ(FlashByte(*updi, FlashSize, 0x100), 0x5A);
    updi->CloseProgrammer();
}

// Shared commands split over writes, and a claim in the middle of a write.
TEST_F(LinkFirmwareTest, SharedCommandsReachTheFirmwareThatClaimsTheProgrammer) {
    auto firmware = sim::MakeLinkFirmware("ATtiny1614");
    const auto write = [&firmware](Bytes bytes) {
        Bytes reply;
        firmware->OnWrite(bytes, reply);
        return reply;
    };
    firmware->OnReset();
    EXPECT_EQ(write({'S'}), (Bytes{'R', 'I', 'Z', 'U', 'V', 'U', 'D', 'U', 'R', CR}));
    EXPECT_EQ(write({'q'}), Bytes{});
    EXPECT_EQ(write({0xFF, 'x', 15}), Bytes{CR});
    EXPECT_EQ(write({0x00, 'e', 'i'}), (Bytes{CR, CR}));
    EXPECT_EQ(write({0x00, 0x11}), (Bytes{0x1E, 0x94, 0x22, CR})) << "the UPDI firmware reads the signature";
    EXPECT_EQ(write({')', 0x8A, 0x12, 0x00, 1, 0x00}), Bytes{CR}) << "and locks the device";

    // After a reset the next claim decides anew: the TPI firmware finds no TPI target.
    firmware->OnReset();
    EXPECT_EQ(write({'<'}), (Bytes{'?', 'C'}));

    // The TPI firmware, which had the programmer last, answers the clock
    // options; the UPDI firmware has them too when its entry claims the
    // programmer, and its erase key opens the locked device.
    firmware->OnReset();
    EXPECT_EQ(write({'x', 15, 0x08}), Bytes{CR});
    EXPECT_EQ(write({'e'}), Bytes{CR});
    EXPECT_EQ(write({'(', 0x8A, 0x12, 0x00, 1}), (Bytes{0xC5, CR}));
}

}  // namespace
}  // namespace telvari::test
