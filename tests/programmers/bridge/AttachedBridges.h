#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace telvari::test {

// Bridges of the kind libftdi1 lists by default, as the kernel sees them.
inline std::uint32_t AttachedFtdiBridges() {
    namespace fs = std::filesystem;
    std::uint32_t count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/sys/bus/usb/devices", error)) {
        std::ifstream vendor(entry.path() / "idVendor"), product(entry.path() / "idProduct");
        std::string v, p;
        if (!(vendor >> v) || !(product >> p) || v != "0403") continue;
        if (p == "6001" || p == "6010" || p == "6011" || p == "6014" || p == "6015") ++count;
    }
    return count;
}

}  // namespace telvari::test
