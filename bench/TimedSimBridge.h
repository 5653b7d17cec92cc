#pragma once

#include <chrono>
#include <cstdint>

#include "programmers/bridge/BridgeBackend.h"
#include "programmers/timing/Clock.h"
#include "sim/bridge/SimBridge.h"

namespace telvari::bench {

// Stands between the bridge layer and the simulated bus to keep the simulator's
// cost apart from ours: it measures the host time spent inside the simulator,
// counts the bytes that cross the bridge, and moves the virtual clock on by the
// time those bytes take on the wire, so that everything paced by the program's
// clock sees the time a real programmer would take. Without a virtual clock the
// program's own clock paces the run and only the simulator's time is measured.
class TTimedSimBridge final : public TBridgeBackend {
public:
    static constexpr double WireBaud = 921600.0;
    // Start, eight data bits, stop.
    static constexpr double BitsPerByte = 10.0;

    TTimedSimBridge(sim::TSimBridge& bus, TVirtualClock& clock) : bus_(bus), clock_(&clock) {}
    explicit TTimedSimBridge(sim::TSimBridge& bus) : bus_(bus) {}

    std::int64_t SimNanoseconds = 0;
    std::uint64_t WireBytes = 0;
    std::int64_t WireMicroseconds = 0;
    // Whether a call into the simulator is under way, so that a clock can tell
    // the simulated programmer's own waits from the program's.
    bool Inside = false;

    TBridgeStatus DeviceCount(std::uint32_t& count) override {
        return Timed([&] { return bus_.DeviceCount(count); });
    }
    TBridgeStatus SerialNumberByIndex(std::uint32_t index, std::span<char> buffer) override {
        return Timed([&] { return bus_.SerialNumberByIndex(index, buffer); });
    }
    TBridgeStatus DescriptionByIndex(std::uint32_t index, std::span<char> buffer) override {
        return Timed([&] { return bus_.DescriptionByIndex(index, buffer); });
    }
    TBridgeStatus OpenBySerialNumber(const char* serial, TBridgeHandle& handle) override {
        return Timed([&] { return bus_.OpenBySerialNumber(serial, handle); });
    }
    TBridgeStatus Close(TBridgeHandle handle) override {
        return Timed([&] { return bus_.Close(handle); });
    }
    TBridgeStatus Read(TBridgeHandle handle, std::span<std::uint8_t> dest, std::uint32_t& done) override {
        const TBridgeStatus status = Timed([&] { return bus_.Read(handle, dest, done); });
        OnWire(done);
        return status;
    }
    TBridgeStatus Write(TBridgeHandle handle, std::span<const std::uint8_t> data, std::uint32_t& done) override {
        const TBridgeStatus status = Timed([&] { return bus_.Write(handle, data, done); });
        OnWire(done);
        return status;
    }
    TBridgeStatus QueueStatus(TBridgeHandle handle, std::uint32_t& count) override {
        return Timed([&] { return bus_.QueueStatus(handle, count); });
    }
    TBridgeStatus PurgeTransmit(TBridgeHandle handle) override {
        return Timed([&] { return bus_.PurgeTransmit(handle); });
    }
    TBridgeStatus ResetDevice(TBridgeHandle handle) override {
        return Timed([&] { return bus_.ResetDevice(handle); });
    }
    TBridgeStatus ResetPort(TBridgeHandle handle) override {
        return Timed([&] { return bus_.ResetPort(handle); });
    }
    TBridgeStatus SetBaudRate(TBridgeHandle handle, std::uint32_t baud) override {
        return Timed([&] { return bus_.SetBaudRate(handle, baud); });
    }
    TBridgeStatus SetLatencyTimer(TBridgeHandle handle, std::uint8_t milliseconds) override {
        return Timed([&] { return bus_.SetLatencyTimer(handle, milliseconds); });
    }
    TBridgeStatus SetUsbParameters(TBridgeHandle handle, std::uint32_t inSize, std::uint32_t outSize) override {
        return Timed([&] { return bus_.SetUsbParameters(handle, inSize, outSize); });
    }
    TBridgeStatus SetBitMode(TBridgeHandle handle, std::uint8_t mask, std::uint8_t mode) override {
        return Timed([&] { return bus_.SetBitMode(handle, mask, mode); });
    }
    TBridgeStatus GetBitMode(TBridgeHandle handle, std::uint8_t& pins) override {
        return Timed([&] { return bus_.GetBitMode(handle, pins); });
    }
    TBridgeStatus ReadUserArea(TBridgeHandle handle, std::span<std::uint8_t> dest, std::uint32_t& done) override {
        return Timed([&] { return bus_.ReadUserArea(handle, dest, done); });
    }

private:
    template <typename Call>
    TBridgeStatus Timed(Call call) {
        const auto start = std::chrono::steady_clock::now();
        Inside = true;
        const TBridgeStatus status = call();
        Inside = false;
        SimNanoseconds +=
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        return status;
    }
    void OnWire(std::uint32_t bytes) {
        WireBytes += bytes;
        // Whole microseconds are carried, the remainder kept for the next transfer.
        wireBits_ += static_cast<double>(bytes) * BitsPerByte;
        const auto micros = static_cast<std::int64_t>(wireBits_ * 1e6 / WireBaud);
        wireBits_ -= static_cast<double>(micros) * WireBaud / 1e6;
        WireMicroseconds += micros;
        if (clock_) clock_->Advance(micros);
    }

    sim::TSimBridge& bus_;
    TVirtualClock* clock_ = nullptr;
    double wireBits_ = 0;
};

}  // namespace telvari::bench
