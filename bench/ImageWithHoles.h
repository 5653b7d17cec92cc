#pragma once

#include <cstdint>
#include <random>

#include "core/HexList.h"

namespace telvari::bench {

// An image of `size` bytes whose first `extent` bytes hold random data, every
// fourth 256-byte block left erased, as a linker's sections and gaps leave it.
inline THexList ImageWithHoles(std::uint32_t size, std::uint32_t extent) {
    THexList image;
    image.SetSize(size);
    std::mt19937 random(1);
    for (std::uint32_t a = 0; a < extent; ++a) {
        if ((a / 256) % 4 != 3) image.SetValue(a, static_cast<std::uint8_t>(random()));
    }
    return image;
}

}  // namespace telvari::bench
