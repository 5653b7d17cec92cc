#include "app/SupportData.h"

#include <algorithm>

namespace telvari {

std::uint8_t TSupportData::RandomByte() {
    const auto value = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 254)(random_));
    return value == 0 ? 0xA5 : value;
}

void TSupportData::FillRandom(THexList& image, std::uint32_t count) {
    for (std::uint32_t address = 0; address < count; ++address) image.SetValue(address, RandomByte());
}

void TSupportData::PagedPattern(THexList& image, std::int32_t pageSize, std::int32_t flashSize) {
    if (pageSize <= 0) return;
    const std::int64_t pages = flashSize / pageSize;
    const auto set = [&image](std::int64_t address, std::uint8_t value) {
        if (address < 0 || address >= image.GetSize()) return false;
        image.SetValue(static_cast<std::uint32_t>(address), value);
        return true;
    };
    for (std::int64_t i = 0; i < pages; ++i) {
        const std::int64_t page = i * pageSize;
        if (!set(page + i, static_cast<std::uint8_t>(i))) return;
        auto marker = static_cast<std::uint8_t>(~(i + 1) & 0xDF);
        if (i % 2 == 1) marker |= 0x80;
        if (!set(page + pageSize - 1 - i, marker)) return;
    }
}

std::uint32_t TSupportData::FillCount(std::int64_t number, std::int32_t pageSize, std::int32_t flashSize) {
    if (pageSize != 0) number *= pageSize;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(number, 0, std::max(flashSize, 0)));
}

std::uint32_t TSupportData::BadBytes(const THexList& image) {
    std::uint32_t bad = 0;
    for (std::uint32_t address = 0; address < image.GetSize(); ++address)
        if (image.GetStatus(address) == ps_failed) ++bad;
    return bad;
}

}  // namespace telvari
