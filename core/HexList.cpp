#include "core/HexList.h"

#include <algorithm>
#include <cstring>

#include "core/Exceptions.h"
#include "core/TextHelpers.h"

namespace telvari {

namespace {

[[noreturn]] void OutOfRange(const std::string& prefix, std::uint32_t address) {
    throw EISPException(prefix + HexAddress(address) + " out of range", "", "");
}

}  // namespace

void THexList::SetSize(std::uint32_t size) {
    // Written once: a resize would set every byte before the erased value does.
    values_.assign(size, std::uint8_t{0xFF});
    status_.clear();
    status_.shrink_to_fit();
}

void THexList::Clear() {
    status_.clear();
    std::fill(values_.begin(), values_.end(), std::uint8_t{0xFF});
}

void THexList::ClearStatus() { status_.clear(); }

void THexList::MarkAllFailed() { status_.assign(values_.size(), ps_failed); }

std::uint8_t THexList::GetValue(std::uint32_t address) const {
    if (address >= GetSize()) OutOfRange("THexList:GetValue:", address);
    return values_[address];
}

void THexList::SetValue(std::uint32_t address, std::uint8_t value) {
    if (address >= GetSize()) OutOfRange("Set Value of Address: ", address);
    values_[address] = value;
}

TProgStatus THexList::GetStatus(std::uint32_t address) const {
    if (address >= GetSize()) OutOfRange("Get Status of Address: ", address);
    return status_.empty() ? ps_normal : status_[address];
}

void THexList::SetStatus(std::uint32_t address, TProgStatus status) {
    if (address >= GetSize()) OutOfRange("Set Status of Address: ", address);
    if (status_.empty()) {
        if (status == ps_normal) return;
        status_.assign(values_.size(), ps_normal);
    }
    status_[address] = status;
}

std::int64_t THexList::GetLastUsedAddress() const {
    const std::uint32_t used = GetUsedSize();
    if (used == 0) return -1;
    return static_cast<std::int64_t>(used - 1) | 0x0F;
}

std::uint32_t THexList::GetUsedSize() const {
    std::uint32_t i = GetSize();
    // Eight erased bytes at a time: an erased image is looked at whole before
    // every load into it.
    for (; i >= 8; i -= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, values_.data() + i - 8, sizeof word);
        if (word != ~std::uint64_t{0}) break;
    }
    for (; i > 0; --i) {
        if (values_[i - 1] != 0xFF) return i;
    }
    return 0;
}

bool THexList::IsCleared() const {
    if (!status_.empty()) return false;
    // Every byte is 0xFF when the first is and each equals the next; the
    // library's comparison runs through the image many bytes at a time.
    return values_.empty() || (values_[0] == 0xFF && std::memcmp(values_.data(), values_.data() + 1, values_.size() - 1) == 0);
}

std::span<std::uint8_t> THexList::GetValuePointer(std::uint32_t offset) {
    if (offset > GetSize()) OutOfRange("THexList:GetValuePointer:", offset);
    return std::span<std::uint8_t>(values_).subspan(offset);
}

}  // namespace telvari
