#pragma once

#include <array>
#include <string_view>

namespace telvari {

// One letter of the fuse bit layouts: the bit it names and what the bit does.
struct TFuseInfo {
    char Letter;
    std::string_view Name;
    std::string_view Description;
};

inline constexpr std::size_t FuseInfoCount = 70;
using TFuseInfoList = std::array<TFuseInfo, FuseInfoCount>;

// The legend of every letter the layouts use, in its fixed order.
const TFuseInfoList& FuseInfoList();
// The legend row of a letter, or none when the letter names no bit.
const TFuseInfo* FindFuseInfo(char letter);

}  // namespace telvari
