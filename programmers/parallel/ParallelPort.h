#pragma once

#include <cstdint>

namespace telvari {

// What the parallel-port programmer link needs of a PC parallel port. Pin
// numbers are those of the DB-25 connector (1 to 17) and levels are the levels
// on the pins, whatever inversion the port's registers apply.
class TParallelPort {
public:
    virtual ~TParallelPort() = default;

    // How many parallel ports the machine has.
    virtual int PortCount() = 0;
    // Takes the port access into use; Active() tells whether that worked.
    virtual void Activate() = 0;
    virtual void Deactivate() = 0;
    virtual bool Active() const = 0;
    // number is 1-based (LPT1 is 1).
    virtual void SelectPort(int number) = 0;
    // The selected port's base address; 0 when there is no usable port of that number.
    virtual std::uint32_t BaseAddress() = 0;
    virtual void SetPin(int pin, bool high) = 0;
    virtual bool GetPin(int pin) = 0;
    // The extended control register of a port in ECP mode.
    virtual std::uint8_t ReadEcr() = 0;
    virtual void WriteEcr(std::uint8_t value) = 0;
};

}  // namespace telvari
