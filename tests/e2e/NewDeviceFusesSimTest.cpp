#include <QDialogButtonBox>
#include <QTest>
#include <functional>
#include <tuple>

#include "core/TextHelpers.h"
#include "e2e/DeviceChangeSim.h"
#include "fuses/forms/ClassicFuseForm.h"

namespace telvari::test {
namespace {

using TKind = TScriptedPrompter::TKind;

// One device of each programmer kind with its factory fuse bytes from its
// datasheet, in the order the editor holds them: low, high and extended fuse
// and lock byte of those a classic device has, or FUSE0 to FUSE10.
struct TKindCase {
    const char* Name;
    const char* Kind;
    const char* Device;
    // Another device of the kind, where the routes that change the device start.
    const char* Start;
    bool JtagMode;
    std::vector<std::string> Keys;
    std::vector<int> Factory;
    // A value of the first key that the editor keeps, unlike the factory one.
    int Kept;
};

const TKindCase KindCases[] = {
    {"Isp", "MORVEX ISP", "ATmega328", "ATmega8", false,
     {"LOWFUSE", "HIGHFUSE", "EXTFUSE", "LOCKBYTE"}, {0x62, 0xD9, 0xFF, 0xFF}, 0xE2},
    {"Jtag", "MORVEX JTAG", "ATmega128", "ATmega32", true,
     {"LOWFUSE", "HIGHFUSE", "EXTFUSE", "LOCKBYTE"}, {0xE1, 0x99, 0xFD, 0xFF}, 0xFF},
    {"Tpi", "MORVEX TPI", "ATtiny10", "ATtiny4", false, {"LOWFUSE", "LOCKBYTE"}, {0xFF, 0xFF}, 0xFB},
    {"UpdiTiny", "MORVEX UPDI", "ATtiny1614", "ATtiny3216", false,
     {"FUSE0", "FUSE1", "FUSE2", "FUSE3", "FUSE4", "FUSE5", "FUSE6", "FUSE7", "FUSE8", "FUSE9", "FUSE10"},
     {0x00, 0x00, 0x02, 0x00, 0x00, 0xF6, 0x07, 0x00, 0x00, 0xFF, 0xC5}, 0x12},
    {"UpdiDx", "MORVEX UPDI", "AVR64DD32", "AVR128DA48", false,
     {"FUSE0", "FUSE1", "FUSE2", "FUSE3", "FUSE4", "FUSE5", "FUSE6", "FUSE7", "FUSE8", "FUSE9", "FUSE10"},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0xD0, 0x08, 0x00, 0x00, 0xFF, 0xC5}, 0x12},
};

void PrintTo(const TKindCase& c, std::ostream* os) { *os << c.Name; }

class NewDeviceFuses;

struct TFuseRoute {
    const char* Name;
    std::function<void(NewDeviceFuses&, const TKindCase&)> Run;
    // The first byte comes from the kind's settings, the others are the factory's.
    bool KeepsFirst = false;
};

void PrintTo(const TFuseRoute& route, std::ostream* os) { *os << route.Name; }

// Every way the program comes to a device whose fuse values it does not hold
// shows that device's factory bytes, which Program Fuses then writes.
class NewDeviceFuses : public DeviceChangeSim,
                       public ::testing::WithParamInterface<std::tuple<TFuseRoute, TKindCase>> {
public:
    // What Program Fuses writes: the editor's bytes.
    std::vector<int> EditorFuses() const {
        std::vector<int> bytes;
        if (auto* updi = UpdiEditor()) {
            TUpdiFuseValues fuses;
            updi->UpdiFusesToRecord(fuses);
            bytes.assign(fuses.Fuse.begin(), fuses.Fuse.end());
            return bytes;
        }
        auto* form = qobject_cast<TClassicFuseForm*>(window->FuseForm);
        if (!form) return bytes;
        const TDevice& device = *window->Project->Device;
        const std::uint16_t mask = window->Programmer->GetHardwareId();
        if (device.HasFeature(mask, 2)) bytes.push_back(BinStrToByte(form->GetLowFuse()));
        if (device.HasFeature(mask, 11)) bytes.push_back(BinStrToByte(form->GetHighFuse()));
        if (device.HasFeature(mask, 9)) bytes.push_back(BinStrToByte(form->GetExtFuse()));
        bytes.push_back(form->GetLockByte());
        return bytes;
    }

    static std::string Environment(const TKindCase& c, const char* device) {
        return LastSelection(c.Kind, device);
    }
    // Values the kind's section keeps from another device: none of them is the
    // new device's factory value.
    static std::string StaleKeys(const TKindCase& c) {
        std::string text = std::string("[") + c.Kind + "]\r\n";
        for (std::size_t i = 0; i < c.Keys.size(); ++i)
            text += c.Keys[i] + "=" + std::to_string(c.Factory[i] ^ 0x0C) + "\r\n";
        return text;
    }
    // The window runs on the kind with the other device, its settings stale; the
    // target on the bus is the device of the case.
    void StartOnOtherDevice(const TKindCase& c) {
        Attach(c.Start);
        Restart(Environment(c, c.Start) + StaleKeys(c));
        ASSERT_EQ(window->Project->Device->Name, c.Start) << window->StatusText;
        Attach(c.Device);
    }
    std::string WriteProject(const TKindCase& c) {
        const std::string project = dir.File("new device.prj");
        WriteBytes(project, std::string("[CONFIG]\r\nHARDWARE=") + c.Kind + "\r\nDEVICE=" + c.Device + "\r\n");
        return project;
    }
    // A combined hex file with one Flash byte and the device's signature, no fuses.
    void LoadCombined(const TKindCase& c) {
        const std::string sig = DeviceList().FindByName(c.Device)->Signatures.front();
        std::vector<int> bytes;
        for (std::size_t pos : {4, 2, 0}) bytes.push_back(HexPairToByte(sig.substr(pos, 2)));
        const std::string file = dir.File("signature.hex");
        WriteBytes(file, ":0100000055AA\r\n:02000004008476\r\n" + DataRecord(bytes) + "\r\n:00000001FF\r\n");
        prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(file));
        prompter.Expect(TKind::YesNo, true);
        Trigger("LoadElf");
    }
    using DeviceChangeSim::Attach;
    using DeviceChangeSim::ChooseIn;
    using DeviceChangeSim::QuickFind;
    using DeviceChangeSim::Restart;
    using DeviceChangeSim::Trigger;
    using WindowSim::prompter;
    using WindowSim::window;
};

const TFuseRoute FuseRoutes[] = {
    {"StartWithoutFuseKeys",
     [](NewDeviceFuses& t, const TKindCase& c) {
         t.Attach(c.Device);
         t.Restart(NewDeviceFuses::Environment(c, c.Device));
     }},
    {"StartWithSomeFuseKeys",
     [](NewDeviceFuses& t, const TKindCase& c) {
         t.Attach(c.Device);
         t.Restart(NewDeviceFuses::Environment(c, c.Device) + "[" + c.Kind + "]\r\n" + c.Keys.front() + "=" +
                   std::to_string(c.Kept) + "\r\n");
     },
     true},
    {"StartWithGarbageFuseKeys",
     [](NewDeviceFuses& t, const TKindCase& c) {
         const char* const garbage[] = {"300", "-1", "abc", "", "0x12", "1e2"};
         std::string keys = std::string("[") + c.Kind + "]\r\n";
         for (std::size_t i = 0; i < c.Keys.size(); ++i) keys += c.Keys[i] + "=" + garbage[i % 6] + "\r\n";
         t.Attach(c.Device);
         t.Restart(NewDeviceFuses::Environment(c, c.Device) + keys);
     }},
    {"CommandLineProjectWithoutFuseKeys",
     [](NewDeviceFuses& t, const TKindCase& c) {
         t.Attach(c.Device);
         t.Restart(NewDeviceFuses::Environment(c, c.Start) + NewDeviceFuses::StaleKeys(c),
                   {t.WriteProject(c)});
     }},
    {"ProjectWithoutFuseKeys",
     [](NewDeviceFuses& t, const TKindCase& c) {
         t.StartOnOtherDevice(c);
         t.prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(t.WriteProject(c)));
         t.Trigger("LoadWorkSpace");
     }},
    {"DeviceSelector",
     [](NewDeviceFuses& t, const TKindCase& c) {
         t.StartOnOtherDevice(c);
         t.ChooseIn(t.window->DeviceSelector(), c.Device);
     }},
    {"QuickFind",
     [](NewDeviceFuses& t, const TKindCase& c) {
         t.StartOnOtherDevice(c);
         t.QuickFind(c.Device, c.JtagMode);
     }},
    {"CombinedFileSignature",
     [](NewDeviceFuses& t, const TKindCase& c) {
         t.StartOnOtherDevice(c);
         t.LoadCombined(c);
     }},
    {"DeviceSwap",
     [](NewDeviceFuses& t, const TKindCase& c) {
         t.StartOnOtherDevice(c);
         t.prompter.ExpectSwap(true, false);
         t.Trigger("ResetIt");
     }},
};

TEST_P(NewDeviceFuses, ShowTheDevicesFactoryBytesAndProgramThem) {
    const auto& [route, c] = GetParam();
    route.Run(*this, c);
    ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    ASSERT_EQ(window->Programmer->HardwareName, c.Kind);
    ASSERT_EQ(window->Project->Device->Name, c.Device);
    std::vector<int> expected = c.Factory;
    if (route.KeepsFirst) expected.front() = c.Kept;
    EXPECT_EQ(EditorFuses(), expected);

    Trigger("ProgramFuses");
    ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    Trigger("ReadFuses");
    ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    EXPECT_EQ(EditorFuses(), expected) << "read back from the chip";
}

INSTANTIATE_TEST_SUITE_P(RoutesAndKinds, NewDeviceFuses,
                         ::testing::Combine(::testing::ValuesIn(FuseRoutes), ::testing::ValuesIn(KindCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
                         });

}  // namespace
}  // namespace telvari::test
