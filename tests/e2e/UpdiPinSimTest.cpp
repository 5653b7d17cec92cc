#include <functional>
#include <tuple>
#include <vector>

#include "core/TextHelpers.h"
#include "e2e/DeviceChangeSim.h"

namespace telvari::test {
namespace {

using TKind = TScriptedPrompter::TKind;

// A device with a SYSCFG0 (FUSE5) that leaves it without its UPDI pin, and how
// the editor lets the operator choose that pin setting.
struct TPinCase {
    const char* Name;
    const char* Device;
    int NoUpdi;
    // The editor's list for the pin and its item; none where UPDI has a pin of
    // its own that no setting takes away.
    const char* Control;
    const char* Item;
    // The editor's warning with the Fuse Warnings option on: a box with OK, or a
    // question answered Yes.
    TKind Warning;
    // What Program Fuses asks before writing a setting whose warning the operator
    // has not seen.
    const char* Question;
};

const TPinCase PinCases[] = {
    // RSTPINCFG 00: the UPDI pin becomes a GPIO pin.
    {"TinyAvr", "ATtiny1614", 0xF2, "rstPinCfg", "GPIO", TKind::Message,
     "Changing from UPDI means 12V pulse is required to re-enter UPDI mode\r\rDo you still want to change it?"},
    // UPDIPINCFG 0.
    {"AvrDd", "AVR64DD32", 0xC0, "UpdiPinCFG", "0: UPDI Pin is GPIO", TKind::YesNo,
     "Setting UPDI to GPIO requires 12V on Reset to enter UPDI \rYou need HVP module fitted for this\r\rDo you still "
     "want to change it?"},
    // RSTPINCFG GPIO concerns the RESET pin only: the UPDI pin is dedicated.
    {"MegaAvr0", "ATmega4809", 0xC0, nullptr, nullptr, TKind::Message, nullptr},
};

void PrintTo(const TPinCase& c, std::ostream* os) { *os << c.Name; }

class UpdiPinRoutes;

struct TPinRoute {
    const char* Name;
    std::function<void(UpdiPinRoutes&, const TPinCase&)> Bring;
    // The operator chose the setting in the editor and saw its warning there.
    bool Warned = false;
    // Through the editor's list for the pin, which a dedicated UPDI pin lacks.
    bool Editor = false;
};

void PrintTo(const TPinRoute& route, std::ostream* os) { *os << route.Name; }

// Every way a pin setting without UPDI reaches Program Fuses: it is shown in the
// editor, and written only once the operator has seen the editor's warning.
class UpdiPinRoutes : public DeviceChangeSim, public ::testing::WithParamInterface<std::tuple<TPinRoute, TPinCase>> {
public:
    std::string WriteProject(const TPinCase& c) {
        const std::string project = dir.File("pin.prj");
        WriteBytes(project, std::string("[CONFIG]\r\nHARDWARE=MORVEX UPDI\r\nDEVICE=") + c.Device +
                                "\r\nFUSE5=" + std::to_string(c.NoUpdi) + "\r\n");
        return project;
    }
    // A combined file with the device's factory fuses but for FUSE5.
    void LoadCombined(const TPinCase& c) {
        std::vector<int> fuses(9);
        const TUpdiFuseValues shown = UpdiRecord();
        for (std::size_t i = 0; i < fuses.size(); ++i) fuses[i] = shown[i];
        fuses[5] = c.NoUpdi;
        const std::string file = dir.File("pin.hex");
        WriteBytes(file, ":0100000055AA\r\n:02000004008278\r\n" + DataRecord(fuses) + "\r\n:00000001FF\r\n");
        prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(file));
        Trigger("LoadElf");
    }
    // The operator picks the setting in the editor's list on the shown fuse page.
    void ChooseInEditor(const TPinCase& c) {
        ShowFuseTab();
        auto* box = window->UpdiFuseForm->findChild<QComboBox*>(c.Control);
        ASSERT_NE(box, nullptr);
        ChooseIn(box, c.Item);
    }

    std::shared_ptr<sim::TUpdiFirmware> updi;
    using DeviceChangeSim::AttachUpdi;
    using DeviceChangeSim::QuickFind;
    using DeviceChangeSim::LastSelection;
    using DeviceChangeSim::Restart;
    using DeviceChangeSim::Trigger;
    using WindowSim::prompter;
    using WindowSim::window;
};

void EditorRoute(UpdiPinRoutes& t, const TPinCase& c, bool warnings) {
    t.updi = t.AttachUpdi(c.Device);
    t.QuickFind(c.Device);
    t.window->SetViewOption(TViewOption::FuseWarnings, warnings);
    if (warnings) t.prompter.Expect(c.Warning, true);
    t.ChooseInEditor(c);
}

const TPinRoute PinRoutes[] = {
    {"Settings",
     [](UpdiPinRoutes& t, const TPinCase& c) {
         t.updi = t.AttachUpdi(c.Device);
         t.Restart(UpdiPinRoutes::LastSelection("MORVEX UPDI", c.Device) + "[MORVEX UPDI]\r\nFUSE5=" +
                   std::to_string(c.NoUpdi) + "\r\n");
     }},
    {"CommandLineProject",
     [](UpdiPinRoutes& t, const TPinCase& c) {
         t.updi = t.AttachUpdi(c.Device);
         t.Restart(UpdiPinRoutes::LastSelection("MORVEX UPDI", c.Device),
                   {t.WriteProject(c)});
     }},
    {"Project",
     [](UpdiPinRoutes& t, const TPinCase& c) {
         t.updi = t.AttachUpdi(c.Device);
         t.QuickFind(c.Device);
         t.prompter.ExpectFile(TKind::OpenFile, QString::fromStdString(t.WriteProject(c)));
         t.Trigger("LoadWorkSpace");
     }},
    {"CombinedFile",
     [](UpdiPinRoutes& t, const TPinCase& c) {
         t.updi = t.AttachUpdi(c.Device);
         t.QuickFind(c.Device);
         t.LoadCombined(c);
     }},
    {"EditorWithoutWarnings", [](UpdiPinRoutes& t, const TPinCase& c) { EditorRoute(t, c, false); }, false, true},
    {"EditorWithWarnings", [](UpdiPinRoutes& t, const TPinCase& c) { EditorRoute(t, c, true); }, true, true},
};

std::vector<std::tuple<TPinRoute, TPinCase>> RoutesAndDevices() {
    std::vector<std::tuple<TPinRoute, TPinCase>> pairs;
    for (const TPinRoute& route : PinRoutes)
        for (const TPinCase& c : PinCases)
            if (!route.Editor || c.Control) pairs.emplace_back(route, c);
    return pairs;
}

TEST_P(UpdiPinRoutes, ASettingWithoutUpdiIsWrittenOnlyOnceItsWarningWasSeen) {
    const auto& [route, c] = GetParam();
    route.Bring(*this, c);
    ASSERT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    ASSERT_EQ(window->Project->Device->Name, c.Device);
    ASSERT_EQ(UpdiRecord()[5], c.NoUpdi) << "the editor shows the setting";
    const std::uint8_t before = updi->Target().Fuses().at(5);
    ASSERT_NE(before, c.NoUpdi);

    if (c.Question && !route.Warned) {
        prompter.Expect(TKind::YesNo, false);
        const std::size_t shown = prompter.Shown.size();
        Trigger("ProgramFuses");
        ASSERT_EQ(prompter.Shown.size(), shown + 1) << "Program Fuses asked nothing";
        EXPECT_EQ(prompter.Shown.back().Text.toStdString(), c.Question);
        EXPECT_EQ(prompter.Shown.back().Default, TDefaultButton::No) << "Enter must keep the UPDI pin";
        EXPECT_EQ(window->LampName(), "redled1.jpg");
        EXPECT_EQ(window->StatusText, "Fuses: Not Programmed - UPDI pin setting not confirmed");
        EXPECT_EQ(updi->Target().Fuses().at(5), before) << "refused: nothing written";

        prompter.Expect(TKind::YesNo, true);
        Trigger("ProgramFuses");
        EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
        EXPECT_EQ(updi->Target().Fuses().at(5), c.NoUpdi);
    }
    // Seen once, the setting is written without a question, as on every further board.
    updi->Target().Fuses().at(5) = before;
    Trigger("ProgramFuses");
    EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    EXPECT_EQ(updi->Target().Fuses().at(5), c.NoUpdi);
}

INSTANTIATE_TEST_SUITE_P(RoutesAndDevices, UpdiPinRoutes,
                         ::testing::ValuesIn(RoutesAndDevices()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
                         });

// A refusal in the editor keeps the UPDI pin, and Program Fuses has nothing to
// ask. The editor's question, too, keeps the pin on Enter.
TEST_F(DeviceChangeSim, NoToTheEditorsQuestionKeepsTheUpdiPin) {
    auto updi = AttachUpdi("AVR64DD32");
    QuickFind("AVR64DD32");
    window->SetViewOption(TViewOption::FuseWarnings, true);
    ShowFuseTab();
    prompter.Expect(TKind::YesNo, false);
    ChooseIn(window->UpdiFuseForm->findChild<QComboBox*>("UpdiPinCFG"), "0: UPDI Pin is GPIO");
    EXPECT_EQ(prompter.Shown.back().Default, TDefaultButton::No);
    EXPECT_EQ(UpdiRecord()[5], 0xD0);
    Trigger("ProgramFuses");
    EXPECT_EQ(window->LampName(), "greenled1.jpg") << window->StatusText;
    EXPECT_EQ(updi->Target().Fuses().at(5), 0xD0);
}

}  // namespace
}  // namespace telvari::test
