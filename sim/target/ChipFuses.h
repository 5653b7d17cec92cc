#pragma once

#include <cstdint>
#include <string_view>

#include "sim/target/AvrTarget.h"

namespace telvari::sim {

// How a chip keeps one of its fuse or lock bytes and how its read instruction
// shows it, as the chip's datasheet has it; the device table's layouts play no
// part, so that a layout that disagrees with the chip shows.
struct TChipFuseCells {
    // The bits a write reaches; every other bit reads as 1.
    std::uint8_t Kept = 0xFF;
    // Eight places, bit 7 first: the digit of the kept bit the read instruction
    // shows there, or 'x' where it shows none of this byte. Empty when every bit
    // reads in its own place.
    std::string_view ReadOrder;
};

// The cells of the named device's byte (names as the device list has them).
TChipFuseCells ChipFuseCells(std::string_view device, TFuseSlot slot);
// How long the named device takes to write a fuse or lock byte, in milliseconds.
int ChipFuseWriteMs(std::string_view device);

}  // namespace telvari::sim
