#pragma once

#include <cstdint>

#include "core/Device.h"

namespace telvari {

// The bytes of a UPDI device's User Row: one EEPROM page, except where the
// family's row has a size of its own. The project sizes its image with it and
// the UPDI driver reads and writes that many bytes.
std::uint32_t UserRowSize(const TDevice& device);

}  // namespace telvari
