#pragma once

#include <cstdint>
#include <random>

#include "core/HexList.h"

namespace telvari {

// Test data the support tools write into the memory images. Values are set with
// SetValue, so the byte statuses stay as they were.
class TSupportData {
public:
    explicit TSupportData(std::uint32_t seed = std::random_device{}()) : random_(seed) {}

    // 1 .. 254, with 0 replaced by 0xA5: never an erased or a cleared byte.
    std::uint8_t RandomByte();
    // Random bytes into addresses 0 .. count - 1.
    void FillRandom(THexList& image, std::uint32_t count);
    // Page i gets i at its i-th byte and a marker counting down from its end; the
    // first address past the image ends the pattern.
    static void PagedPattern(THexList& image, std::int32_t pageSize, std::int32_t flashSize);
    // The number of Flash bytes "Fill With X Pages of Data" fills: pages when the
    // device has pages, at most the whole Flash.
    static std::uint32_t FillCount(std::int64_t number, std::int32_t pageSize, std::int32_t flashSize);
    // Bytes that failed verification and nothing else.
    static std::uint32_t BadBytes(const THexList& image);

private:
    std::minstd_rand random_;
};

}  // namespace telvari
