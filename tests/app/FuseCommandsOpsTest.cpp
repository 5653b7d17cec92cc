#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/CommandsFakeProgrammer.h"
#include "app/FuseCommandOps.h"
#include "core/Device.h"
#include "core/Exceptions.h"
#include "core/Project.h"
#include "core/Settings.h"
#include "programmers/protocol/Hardware.h"

namespace telvari {
namespace {

// Stands in for the window and its fuse editors; the editor is a set of bit texts.
class FuseHost : public TFuseCommandHost {
public:
    TVorlaProject project;
    test::CommandsFakeProgrammer programmer;
    TISPSettings settings{"/nonexistent"};
    std::vector<std::string> status;
    std::string hint;
    std::string low = "11100010", high = "11011001", ext = "11111101";
    std::uint8_t lockByte = 0xFC;
    std::string lockShown, lockLayout;
    TUpdiFuseValues updiEditor{};
    bool pinConfirmed = true;
    std::string message;
    int fuseTabShown = 0;
    int viewsRefreshed = 0;
    std::optional<TCalibrationLocation> dialogAnswer;
    int dialogShown = 0;

    FuseHost(const char* device, const char* kind) : programmer(kind) {
        project.SetDevice(*DeviceList().FindByName(device));
    }

    TVorlaProject& Project() override { return project; }
    TISPProgrammer& Programmer() override { return programmer; }
    TISPSettings& Settings() override { return settings; }
    void StartOp(const std::string& msg, const std::string&) override { status.push_back("start:" + msg); }
    void EndOp(const std::string& msg, const std::string& h) override {
        status.push_back("end:" + msg);
        hint = h;
    }
    void FailOp(const std::string& msg, const std::string&) override { status.push_back("fail:" + msg); }
    void ShowMessage(const std::string& caption, const std::string& text) override { message = caption + "|" + text; }
    std::string EditorLowFuse() override { return low; }
    std::string EditorHighFuse() override { return high; }
    std::string EditorExtFuse() override { return ext; }
    std::uint8_t EditorLockByte() override { return lockByte; }
    void ShowLowFuse(const std::string& bits) override { low = bits; }
    void ShowHighFuse(const std::string& bits) override { high = bits; }
    void ShowExtFuse(const std::string& bits) override { ext = bits; }
    void ShowLockBits(const std::string& bits, const std::string& layout) override {
        lockShown = bits;
        lockLayout = layout;
    }
    void UpdiEditorToRecord(TUpdiFuseValues& fuses) override {
        fuses = updiEditor;
        fuses[9] = 0xFF;
    }
    void UpdiEditorLoad(const TUpdiFuseValues& fuses) override { updiEditor = fuses; }
    std::string UpdiSummary() override { return "0x" + std::to_string(updiEditor[0]); }
    bool UpdiPinConfirmed() override { return pinConfirmed; }
    void ShowFuseTab() override { ++fuseTabShown; }
    void RefreshMemoryViews() override { ++viewsRefreshed; }
    bool AskCalibrationLocation(TCalibrationLocation& where) override {
        ++dialogShown;
        if (!dialogAnswer) return false;
        where = *dialogAnswer;
        return true;
    }
};

class FuseCommandOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetHardwareRegistry();
        RegisterHardware("MORVEX ISP", ModeIsp, nullptr, true);
        RegisterHardware("MORVEX UPDI", static_cast<std::int16_t>(ModeUpdi), nullptr, true);
        RegisterHardware("MORVEX TPI", static_cast<std::int16_t>(ModeTpi), nullptr, true);
        RegisterHardware("MORVEX JTAG", ModeJtag, nullptr, true);
    }
    void TearDown() override { ResetHardwareRegistry(); }
};

TEST_F(FuseCommandOpsTest, ProgramClassicFusesInOrderLowHighExt) {
    FuseHost host("ATmega328", "MORVEX ISP");
    TFuseCommandOps(host).ProgramFuses();
    EXPECT_EQ(host.programmer.Log, (std::vector<std::string>{"low=11100010", "high=11011001", "ext=11111101"}));
    EXPECT_EQ(host.status, (std::vector<std::string>{"start:Programming: Fuses",
                                                     "end:Fuses: Programmed/Verified-  Low=11100010 High=11011001 "
                                                     "Ext=11111101"}));
    EXPECT_EQ(host.hint, "New fuse values are not implemented until AVR is Reset");
}

TEST_F(FuseCommandOpsTest, ProgramUpdiFusesThroughTheProgrammersImage) {
    FuseHost host("ATmega4809", "MORVEX UPDI");
    host.updiEditor[0] = 7;
    host.updiEditor[10] = 0xC5;
    TFuseCommandOps(host).ProgramFuses();
    EXPECT_EQ(host.programmer.Log, std::vector<std::string>{"program updi"});
    EXPECT_EQ(host.programmer.TargetUpdiFuses[0], 7);
    EXPECT_EQ(host.programmer.TargetUpdiFuses[9], 0xFF);
    EXPECT_EQ(host.programmer.TargetUpdiFuses[10], 0xC5);
    EXPECT_EQ(host.status.back(), "end:Fuses: Programmed/Verified-  Fuses/Lockbits=0x7");
}

TEST_F(FuseCommandOpsTest, UpdiFusesWhosePinSettingIsRefusedAreNotWritten) {
    FuseHost host("ATtiny1614", "MORVEX UPDI");
    host.pinConfirmed = false;
    std::string refusal;
    try {
        TFuseCommandOps(host).ProgramFuses();
    } catch (const EAbortOp& e) {
        refusal = e.what();
    }
    EXPECT_EQ(refusal, "Fuses: Not Programmed - UPDI pin setting not confirmed");
    EXPECT_TRUE(host.programmer.Log.empty());
}

TEST_F(FuseCommandOpsTest, ReadClassicFusesIntoTheEditor) {
    FuseHost host("ATmega328", "MORVEX ISP");
    host.programmer.LowFuse = 0x62;
    host.programmer.HighFuse = 0xD9;
    host.programmer.ExtFuse = 0xFD;
    TFuseCommandOps(host).ReadFuses();
    EXPECT_EQ(host.programmer.Log, (std::vector<std::string>{"connect", "read low", "read high", "read ext"}));
    EXPECT_EQ(host.low, "01100010");
    EXPECT_EQ(host.high, "11011001");
    EXPECT_EQ(host.ext, "11111101");
    EXPECT_EQ(host.status.back(), "end:Fuses: Read Low=01100010 High=11011001 Ext=11111101 ");
    EXPECT_EQ(host.hint, " ");
    EXPECT_EQ(host.fuseTabShown, 1);
}

TEST_F(FuseCommandOpsTest, JtagReadsTheExtendedFuseWithTheHighRead) {
    const TDevice device("PART", ModeJtag | ModeIsp, 0, 1024, 64,
                         {TDeviceOptions(ModeJtag | ModeIsp, {1, 9, 11, 18}, std::nullopt, std::nullopt, std::nullopt,
                                         std::nullopt, {})});
    for (const std::string kind : {"MORVEX JTAG", "MORVEX ISP"}) {
        FuseHost host("ATmega328", kind.c_str());
        host.project.SetDevice(device);
        host.programmer.HighFuse = 0x12;
        host.programmer.ExtFuse = 0x34;
        TFuseCommandOps(host).ReadFuses();
        EXPECT_EQ(host.ext, kind == "MORVEX JTAG" ? "00010010" : "00110100") << kind;
    }
}

TEST_F(FuseCommandOpsTest, ReadUpdiFusesIntoTheEditor) {
    FuseHost host("ATmega4809", "MORVEX UPDI");
    host.programmer.TargetUpdiFuses[0] = 9;
    TFuseCommandOps(host).ReadFuses();
    EXPECT_EQ(host.programmer.Log, (std::vector<std::string>{"connect", "read updi"}));
    EXPECT_EQ(host.programmer.UpdiFuses[0], 9);
    EXPECT_EQ(host.updiEditor[0], 9);
    EXPECT_EQ(host.status.back(), "end:Fuses: Read  Fuses/Lockbits=0x9");
}

TEST_F(FuseCommandOpsTest, LockBitsProgramAndReadBack) {
    FuseHost host("ATmega328", "MORVEX ISP");
    TFuseCommandOps ops(host);
    ops.ProgramLockBits();
    EXPECT_EQ(host.programmer.Lock, 0xFC);
    EXPECT_EQ(host.status.back(), "end:Lockbits: Programming Complete - Lockbits=11111100");
    EXPECT_EQ(host.hint, " ");

    ops.ReadLockBits();
    EXPECT_EQ(host.lockShown, "11111100");
    EXPECT_EQ(host.lockLayout, "xxYXWVUT");
    EXPECT_EQ(host.status.back(), "end:Lockbits: Read Complete- Lockbits=11111100");
    EXPECT_EQ(host.fuseTabShown, 1);
}

TEST_F(FuseCommandOpsTest, ReadCalibrationShowsEveryByte) {
    FuseHost host("ATmega8", "MORVEX ISP");
    TFuseCommandOps(host).ReadCalibration();
    EXPECT_EQ(host.message,
              "Read Calibration Byte|Calibration Bytes are: \r\n0x000=A1\r\n0x001=B2\r\n0x002=C3\r\n0x003=D4");
    EXPECT_TRUE(host.status.empty());
}

TEST_F(FuseCommandOpsTest, CopyCalibrationStoresTheChosenLocation) {
    FuseHost host("ATmega328", "MORVEX ISP");
    TFuseCommandOps ops(host);
    EXPECT_FALSE(ops.CopyCalibration());
    EXPECT_TRUE(host.status.empty());
    EXPECT_TRUE(host.settings.Entries().empty());

    host.dialogAnswer = TCalibrationLocation{TCalibrationLocation::EndOfFlash, 0x7FFF};
    EXPECT_TRUE(ops.CopyCalibration());
    EXPECT_EQ(host.project.Flash.GetValue(0x7FFF), 0xA1);
    EXPECT_EQ(host.status.back(), "end:Calibration byte(s): Added to selected location");
    EXPECT_EQ(host.viewsRefreshed, 1);
    EXPECT_EQ(host.settings.GetInt("Calibration", "Location", 0), 0x7FFF);
}

TEST_F(FuseCommandOpsTest, SequenceCopyAsksOnlyWithoutAStoredLocation) {
    FuseHost host("ATmega328", "MORVEX ISP");
    TFuseCommandOps ops(host);
    // Cancelled with nothing stored: the stored "nothing chosen" holds.
    EXPECT_TRUE(ops.CopyCalibrationBytes());
    EXPECT_EQ(host.dialogShown, 1);
    EXPECT_EQ(host.project.Flash.GetUsedSize(), 0u);

    host.settings.SetValue("Calibration", "Located", 5, 0);
    host.settings.SetValue("Calibration", "Location", 0x100, 0);
    host.programmer.Calibration[0] = 0x9C;
    EXPECT_TRUE(ops.CopyCalibrationBytes());
    EXPECT_EQ(host.dialogShown, 1);
    EXPECT_EQ(host.project.Flash.GetValue(0x100), 0x0C);
    EXPECT_EQ(host.project.Flash.GetValue(0x101), 0xE9);
    EXPECT_TRUE(host.status.empty()) << "a sequence reports for itself";
}

TEST_F(FuseCommandOpsTest, NoValidLocationIsAFailure) {
    FuseHost host("ATtiny10", "MORVEX TPI");
    host.settings.SetValue("Calibration", "Located", TCalibrationLocation::EndOfEeprom, 0);
    host.settings.SetValue("Calibration", "Location", 0, 0);
    EXPECT_FALSE(TFuseCommandOps(host).CopyCalibrationBytes());
    EXPECT_EQ(host.status.back(), "fail:Calibration byte(s): No valid location selected");
    EXPECT_EQ(host.project.Flash.GetUsedSize(), 0u);
}

}  // namespace
}  // namespace telvari
