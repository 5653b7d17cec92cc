#include "app/SerialNumbering.h"

#include <limits>

#include "core/Project.h"

namespace telvari {

namespace {

struct TTarget {
    THexList TVorlaProject::*Image;
    const char* Name;
};

// The image each mode writes into; none for the modes that write nothing.
std::optional<TTarget> TargetOf(int mode) {
    switch (mode) {
        case snFlash: return TTarget{&TVorlaProject::Flash, "Flash"};
        case snEeprom: return TTarget{&TVorlaProject::EEPROM, "EEPROM"};
        case snUserRow: return TTarget{&TVorlaProject::UserRow, "User Row"};
        default: return std::nullopt;
    }
}

}  // namespace

const char* const TSerialNumbering::TooLargeText = "Serial number does not fit in the serial number size";

std::vector<std::string> TSerialNumbering::ModeNames(const std::string& hardwareName) {
    std::vector<std::string> names{"Disabled", "Store in Flash"};
    if (hardwareName == "MORVEX UPDI") {
        names.emplace_back("Store in EEPROM");
        names.emplace_back("Store in User Row");
    } else if (hardwareName != "MORVEX TPI") {
        names.emplace_back("Store in EEPROM");
    }
    return names;
}

int TSerialNumbering::SizeBytes() const { return values_.Size >= 0 && values_.Size <= 2 ? values_.Size + 2 : 0; }

std::optional<std::vector<std::uint8_t>> TSerialNumbering::Bytes() const {
    const int size = SizeBytes();
    if (size == 0) return std::nullopt;
    const std::uint64_t number = values_.CurrentSerial;
    if (number >> (8 * size) != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(number >> shift));
    return bytes;
}

std::string TSerialNumbering::Refusal(const TVorlaProject& project) const {
    const std::optional<TTarget> target = TargetOf(values_.Mode);
    const int size = SizeBytes();
    if (!target || size == 0) return {};
    const THexList& image = project.*(target->Image);
    if (values_.Mode == snEeprom && image.GetSize() == 0) return "No EEPROM on this Device";
    if (std::uint64_t{values_.SerialLocation} + static_cast<std::uint64_t>(size) > image.GetSize())
        return std::string("Location (+ serial number size) is greater than ") + target->Name + " size";
    // Cutting the number to the size would repeat a number already given out.
    if (!Bytes()) return TooLargeText;
    return {};
}

TSerialNumWrite TSerialNumbering::WriteTo(TVorlaProject& project) const {
    std::string refusal = Refusal(project);
    const std::optional<TTarget> target = TargetOf(values_.Mode);
    const std::optional<std::vector<std::uint8_t>> bytes = Bytes();
    if (!refusal.empty() || !target || !bytes) return {nullptr, std::move(refusal)};
    THexList& image = project.*(target->Image);
    std::uint32_t address = values_.SerialLocation;
    for (const std::uint8_t byte : *bytes) image.SetValue(address++, byte);
    return {&image, ""};
}

std::optional<std::uint32_t> TSerialNumbering::Next() const {
    if (values_.CurrentSerial == std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return values_.CurrentSerial + 1;
}

std::optional<std::uint32_t> TSerialNumbering::Previous() const {
    if (values_.CurrentSerial == 0) return std::nullopt;
    return values_.CurrentSerial - 1;
}

}  // namespace telvari
