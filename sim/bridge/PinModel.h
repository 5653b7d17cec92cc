#pragma once

#include <cstdint>

namespace telvari::sim {

// What sits on the far side of the bridge's data pins, as the simulated bridge
// sees it in bit-bang mode: it watches the levels and may drive input pins.
class TPinModel {
public:
    virtual ~TPinModel() = default;
    // The pins now stand at these levels: outputs as the bridge drives them,
    // the others pulled high. pinRateHz is how fast the bridge steps through
    // the pin states of one write.
    virtual void OnPins(std::uint8_t levels, std::uint32_t pinRateHz) = 0;
    // The levels the model drives; a bit it leaves alone is 1.
    virtual std::uint8_t DrivenLevels() const = 0;
};

}  // namespace telvari::sim
