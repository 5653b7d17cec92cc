#pragma once

#include <span>
#include <string_view>

namespace telvari {

// Which selection of the classic fuse editors a list fills.
enum class TChoiceListKind { BootSize, BodLevel, UlpOsc, Clock };

// One choice list with the devices that carry it. Text is one "code : meaning"
// choice per line, lines separated by CR LF.
struct TChoiceList {
    TChoiceListKind Kind;
    std::string_view Devices;
    std::string_view Text;
};

std::span<const TChoiceList> FuseChoiceLists();

}  // namespace telvari
