#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace telvari::sim {

// The programmer's firmware as the simulated bridge sees it: a byte stream in,
// a byte stream out. Commands may arrive split over several writes or several
// in one write, so a model keeps its own parse state.
class TFirmwareModel {
public:
    virtual ~TFirmwareModel() = default;
    // Bytes of one bridge write; the model appends what the programmer sends back.
    virtual void OnWrite(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& reply) = 0;
    // The bridge was reset (device or port reset, or a new open): start over.
    virtual void OnReset() {}
};

}  // namespace telvari::sim
