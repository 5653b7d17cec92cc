#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "app/SerialNumbering.h"
#include "core/ProgStatus.h"
#include "core/Project.h"

namespace telvari {
namespace {

TEST(SerialNumbering, EachKindOffersTheMemoriesItCanNumber) {
    const std::vector<std::string> classic{"Disabled", "Store in Flash", "Store in EEPROM"};
    EXPECT_EQ(TSerialNumbering::ModeNames("MORVEX ISP"), classic);
    EXPECT_EQ(TSerialNumbering::ModeNames("MORVEX JTAG"), classic);
    EXPECT_EQ(TSerialNumbering::ModeNames("MORVEX TPI"), (std::vector<std::string>{"Disabled", "Store in Flash"}));
    EXPECT_EQ(TSerialNumbering::ModeNames("MORVEX UPDI"),
              (std::vector<std::string>{"Disabled", "Store in Flash", "Store in EEPROM", "Store in User Row"}));
}

// Images of 0x200 Flash, 0x40 EEPROM and 0x20 User Row bytes, or none where a
// case takes a memory away.
struct WriteCase {
    const char* name;
    int mode;
    int size;
    std::uint32_t number;
    std::uint32_t location;
    std::vector<std::uint8_t> written;  // at the location of the mode's image
    std::string refusal;
    std::uint32_t eepromSize = 0x40;
    std::uint32_t userRowSize = 0x20;
};

TEST(SerialNumbering, WritesTheNumberMostSignificantByteFirstOrRefuses) {
    const std::string flashRange = "Location (+ serial number size) is greater than Flash size";
    const WriteCase cases[] = {
        {"two bytes", snFlash, 0, 0x1234, 0x100, {0x12, 0x34}, ""},
        {"three bytes padded", snFlash, 1, 0x1234, 0x100, {0x00, 0x12, 0x34}, ""},
        {"four bytes ending at the image end", snFlash, 2, 0xDEADBEEF, 0x1FC, {0xDE, 0xAD, 0xBE, 0xEF}, ""},
        {"largest three-byte number", snFlash, 1, 0xFFFFFE, 0, {0xFF, 0xFF, 0xFE}, ""},
        {"one byte past the Flash", snFlash, 2, 1, 0x1FD, {}, flashRange},
        {"location near 2^32", snFlash, 0, 1, 0xFFFFFFFF, {}, flashRange},
        {"EEPROM end", snEeprom, 0, 0xABCD, 0x3E, {0xAB, 0xCD}, ""},
        {"past the EEPROM", snEeprom, 0, 0xABCD, 0x3F, {}, "Location (+ serial number size) is greater than EEPROM size"},
        {"device without EEPROM", snEeprom, 0, 1, 0, {}, "No EEPROM on this Device", 0},
        {"User Row end", snUserRow, 1, 0x654321, 0x1D, {0x65, 0x43, 0x21}, ""},
        {"device without User Row", snUserRow, 0, 1, 0, {}, "Location (+ serial number size) is greater than User Row size",
         0x40, 0},
        // A number cut to its size would repeat one given out before.
        {"wider than two bytes", snFlash, 0, 0x12345, 0x100, {}, TSerialNumbering::TooLargeText},
        {"wider than three bytes", snEeprom, 1, 0x1000000, 0, {}, TSerialNumbering::TooLargeText},
        {"disabled", snDisabled, 0, 0x1234, 0, {}, ""},
        {"no mode chosen", snNone, 0, 0x1234, 0, {}, ""},
        {"no size chosen", snFlash, -1, 0x1234, 0, {}, ""},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        TVorlaProject project;
        project.Flash.SetSize(0x200);
        project.EEPROM.SetSize(c.eepromSize);
        project.UserRow.SetSize(c.userRowSize);
        THexList* const images[] = {nullptr, &project.Flash, &project.EEPROM, &project.UserRow};
        THexList* const image = c.mode > 0 ? images[c.mode] : nullptr;
        if (image && c.location < image->GetSize()) image->SetStatus(c.location, ps_verified);

        const TSerialNumbering numbering({c.number, c.location, c.mode, c.size});
        EXPECT_EQ(numbering.Refusal(project), c.refusal);
        const TSerialNumWrite result = numbering.WriteTo(project);
        EXPECT_EQ(result.Refusal, c.refusal);
        EXPECT_EQ(result.Image, c.written.empty() ? nullptr : image);

        std::size_t changed = 0;
        for (THexList* other : {&project.Flash, &project.EEPROM, &project.UserRow})
            for (std::uint8_t value : other->Values()) changed += value != 0xFF;
        for (std::size_t i = 0; i < c.written.size(); ++i)
            EXPECT_EQ(image->GetValue(c.location + static_cast<std::uint32_t>(i)), c.written[i]) << i;
        EXPECT_EQ(changed, static_cast<std::size_t>(std::count_if(c.written.begin(), c.written.end(),
                                                                  [](std::uint8_t b) { return b != 0xFF; })));
        if (!c.written.empty()) {
            EXPECT_EQ(image->GetStatus(c.location), ps_verified);
        }
    }
}

TEST(SerialNumbering, CountingStopsAtTheEndsInsteadOfWrapping) {
    constexpr std::uint32_t top = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        std::uint32_t number;
        std::optional<std::uint32_t> next, previous;
    };
    for (const Case c : {Case{0, 1, std::nullopt}, Case{0x1233, 0x1234, 0x1232}, Case{top - 1, top, top - 2},
                         Case{top, std::nullopt, top - 1}}) {
        SCOPED_TRACE(c.number);
        const TSerialNumbering numbering({c.number, 0, snFlash, 2});
        EXPECT_EQ(numbering.Next(), c.next);
        EXPECT_EQ(numbering.Previous(), c.previous);
    }
}

}  // namespace
}  // namespace telvari
