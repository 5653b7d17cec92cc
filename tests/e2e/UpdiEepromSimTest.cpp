#include <QAction>
#include <functional>

#include "e2e/PlugAndProgSim.h"

namespace telvari::test {
namespace {

// An AVR EB whose EEPROM holds data from earlier work, and an EEPROM image with
// a first line of data and 0xFF after it: whatever route programs the EEPROM,
// the chip then holds the image and the verify of the whole EEPROM passes.
class UpdiEepromSim : public PlugAndProgSim {
protected:
    std::vector<std::uint8_t>& ChipEeprom() {
        return std::dynamic_pointer_cast<sim::TUpdiFirmware>(bus.Device(0).Firmware)->Target().Eeprom();
    }
};

TEST_F(UpdiEepromSim, EveryRouteLeavesTheImageOnAChipThatHeldData) {
    Select({"MORVEX UPDI", 256, "AVR16EB32", Updi});
    const struct {
        const char* name;
        std::function<void()> program;
        const char* last;
    } routes[] = {
        {"Program EEPROM, then Verify EEPROM",
         [this] {
             window->Action("ProgramEEPROM")->trigger();
             window->Action("Verifyeeprom")->trigger();
         },
         "EEPROM: Verify Complete"},
        {"auto program",
         [this] {
             for (int i = 0; i < AutoProgramItemCount; ++i)
                 window->Settings->SetValue("AUTOPROGRAM", std::to_string(i), false, 1);
             Choose({apProgramEEPROM, apVerifyEEPROM});
             window->Action("AutoProgram")->trigger();
         },
         "Auto Program: Complete ("},
    };
    for (const auto& route : routes) {
        SCOPED_TRACE(route.name);
        std::fill(ChipEeprom().begin(), ChipEeprom().end(), 0x55);
        window->ClearView(TMemory::EEPROM);
        THexList& image = window->Image(TMemory::EEPROM);
        for (std::uint32_t a = 0; a < 16; ++a) image.SetValue(a, static_cast<std::uint8_t>(a));
        const int first = window->StatusList()->count();

        route.program();

        EXPECT_TRUE(LastLine().startsWith(route.last)) << LinesFrom(first).join("\n").toStdString();
        EXPECT_TRUE(std::equal(ChipEeprom().begin(), ChipEeprom().end(), image.Values().begin()));
    }
}

}  // namespace
}  // namespace telvari::test
