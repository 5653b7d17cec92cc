#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "programmers/parallel/ParallelPort.h"
#include "sim/firmware/FirmwareModel.h"

namespace telvari::sim {

// A parallel port with the parallel programmer on it. The programmer plays its
// side of the bit handshake on pins 10 (handshake) and 11 (data-in), clocked by
// the host on pin 14 with data on pin 16, feeds every byte to the firmware and
// clocks the firmware's answers back. Releasing the reset line (pin 1) restarts
// it, and it announces its identification.
class TSimParallelPort final : public TParallelPort {
public:
    explicit TSimParallelPort(TFirmwareModel& firmware, int portCount = 1);

    int PortCount() override { return static_cast<int>(bases_.size()); }
    void Activate() override { active_ = driverAvailable_; }
    void Deactivate() override { active_ = false; }
    bool Active() const override { return active_; }
    void SelectPort(int number) override { selected_ = number; }
    std::uint32_t BaseAddress() override;
    void SetPin(int pin, bool high) override;
    bool GetPin(int pin) override;
    std::uint8_t ReadEcr() override { return ecr_; }
    void WriteEcr(std::uint8_t value) override { ecr_ = value; }

    // The machine's side.
    void SetDriverAvailable(bool available) { driverAvailable_ = available; }
    void SetBaseAddress(int number, std::uint32_t base) { bases_.at(static_cast<std::size_t>(number - 1)) = base; }
    // Only this register value lets the port reach its pins; unset, every value does.
    void SetWorkingEcr(std::optional<std::uint8_t> value) { workingEcr_ = value; }

    // The programmer's side.
    void SetIdentification(std::string id) { identification_ = std::move(id); }
    // What it clocks back while it takes a byte.
    void SetEcho(std::uint8_t echo) { echo_ = echo; }
    // The handshake stays high after the host raises the clock.
    void SetHandshakeStuck(bool stuck) { stuck_ = stuck; }
    // The handshake never rises: the programmer is never ready.
    void SetSilent(bool silent);

    int SelectedPort() const { return selected_; }
    // Level the host last set on a pin.
    bool HostLevel(int pin) const { return pins_.at(static_cast<std::size_t>(pin)); }
    // Every byte the host sent since the last restart.
    const std::vector<std::uint8_t>& Received() const { return received_; }
    int Restarts() const { return restarts_; }

private:
    enum class Direction { ToProgrammer, ToHost };

    bool Reachable() const { return !workingEcr_ || *workingEcr_ == ecr_; }
    void Restart();
    void ClockRose();
    void ClockFell();
    void Idle();

    TFirmwareModel& firmware_;
    std::vector<std::uint32_t> bases_;
    bool driverAvailable_ = true;
    bool active_ = false;
    int selected_ = 0;
    std::uint8_t ecr_ = 0;
    std::optional<std::uint8_t> workingEcr_;
    std::array<bool, 18> pins_{};

    std::string identification_ = "VODORERAD";
    std::uint8_t echo_ = '*';
    bool stuck_ = false;
    bool silent_ = false;
    bool running_ = false;
    bool handshake_ = false;
    bool dataIn_ = true;
    int bit_ = 0;
    bool midBit_ = false;
    Direction direction_ = Direction::ToProgrammer;
    std::uint8_t shift_ = 0;
    std::deque<std::uint8_t> outgoing_;
    std::vector<std::uint8_t> received_;
    int restarts_ = 0;
};

}  // namespace telvari::sim
