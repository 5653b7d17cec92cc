#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/ProgStatus.h"

namespace telvari {

// The picture of one target memory: a value and a status per address, and the
// name of the file last loaded into or saved from it.
class THexList {
public:
    std::string FileName;

    std::uint32_t GetSize() const { return static_cast<std::uint32_t>(values_.size()); }
    // Resizing always clears, also to the same size.
    void SetSize(std::uint32_t size);
    void Clear();
    // Every address's status normal again, the values kept.
    void ClearStatus();
    void MarkAllFailed();

    std::uint8_t GetValue(std::uint32_t address) const;
    void SetValue(std::uint32_t address, std::uint8_t value);
    TProgStatus GetStatus(std::uint32_t address) const;
    void SetStatus(std::uint32_t address, TProgStatus status);

    // Last address of the 16-byte line holding the highest non-0xFF byte; -1 when none.
    std::int64_t GetLastUsedAddress() const;
    // Highest non-0xFF address plus one; 0 when none.
    std::uint32_t GetUsedSize() const;
    // Whether the image is as Clear leaves it, so that Clear puts it back.
    bool IsCleared() const;

    void SetFileName(const std::string& name) { FileName = name; }

    // The values from offset to the end of the image, for block transfers; valid
    // until the next SetSize. An offset beyond the end raises.
    std::span<std::uint8_t> GetValuePointer(std::uint32_t offset);
    std::span<const std::uint8_t> Values() const { return values_; }

private:
    // Empty while every address is normal: an image that is only loaded and
    // saved never pays for a status per address.
    std::vector<TProgStatus> status_;
    std::vector<std::uint8_t> values_;
};

}  // namespace telvari
