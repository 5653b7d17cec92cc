#pragma once

#include <cstdint>
#include <vector>

#include "core/HexList.h"
#include "core/ProgStatus.h"

namespace telvari::test {

// A stretch of an image that holds data; the rest stays erased (0xFF).
struct TRegion {
    std::uint32_t Offset;
    std::uint32_t Length;
};

// Bytes that are never 0xFF, so that every region is a data region.
inline std::uint8_t Pattern(std::uint32_t address) {
    return static_cast<std::uint8_t>((address * 7 + address / 251) % 255);
}
// Differs from the pattern and is not 0xFF either.
inline std::uint8_t Other(std::uint32_t address) { return static_cast<std::uint8_t>((Pattern(address) + 1) % 255); }

inline THexList Filled(std::uint32_t size, const std::vector<TRegion>& regions) {
    THexList image;
    image.SetSize(size);
    for (const TRegion& r : regions)
        for (std::uint32_t a = r.Offset; a < r.Offset + r.Length && a < size; ++a) image.SetValue(a, Pattern(a));
    return image;
}

inline std::vector<std::uint8_t> ValuesOf(const THexList& image) {
    return {image.Values().begin(), image.Values().end()};
}

inline bool AllStatus(const THexList& image, TProgStatus status) {
    for (std::uint32_t a = 0; a < image.GetSize(); ++a)
        if (image.GetStatus(a) != status) return false;
    return true;
}

}  // namespace telvari::test
