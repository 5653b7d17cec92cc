#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/HexList.h"
#include "programmers/isp/IspRig.h"
#include "programmers/tpi/SmartTPI.h"
#include "sim/tpi/TpiFirmware.h"
#include "sim/tpi/TpiTargets.h"

namespace telvari::test {

// Passes every byte on to the TPI firmware and keeps each bridge write.
class TTpiTap final : public sim::TFirmwareModel {
public:
    explicit TTpiTap(std::shared_ptr<sim::TTpiFirmware> inner) : Inner(std::move(inner)) {}
    void OnWrite(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& reply) override {
        Writes.emplace_back(data.begin(), data.end());
        if (Before) Before(Writes.back());
        Inner->OnWrite(data, reply);
    }
    void OnReset() override { Inner->OnReset(); }
    std::shared_ptr<sim::TTpiFirmware> Inner;
    std::vector<Bytes> Writes;
    // What happens to the target just before the firmware takes a write.
    std::function<void(const Bytes&)> Before;
};

// The TPI driver created through the kind registry, on a simulated bus whose
// programmer runs the TPI firmware, with the scripted window, the settings
// store in memory, the virtual clock and a recorded thread priority.
class TpiRig : public SmartUsbTest {
protected:
    void SetUp() override {
        SmartUsbTest::SetUp();
        SetPriorityControl(&priority);
        std::unique_ptr<TISPProgrammer> created = CreateHardware(IndexOfHardware("MORVEX TPI"));
        tpi = dynamic_cast<TSmartTPI*>(created.get());
        ASSERT_NE(tpi, nullptr);
        created.release();
        programmer.reset(tpi);
        tpi->SetHost(&host);
        tpi->SetSettings(&settings);
        tpi->SetDevice(DeviceNamed("ATtiny10"));
    }
    void TearDown() override {
        SetPriorityControl(nullptr);
        SmartUsbTest::TearDown();
    }

    // A programmer whose target is made from spec; its firmware is Tpi().
    sim::TTpiFirmware& AddTpiProgrammer(const sim::TTpiTargetSpec& spec) {
        auto firmware = std::make_shared<sim::TTpiFirmware>(spec);
        tap = std::make_shared<TTpiTap>(firmware);
        Bus().AddProgrammer("QT000001", tap);
        return *firmware;
    }
    static sim::TTpiTargetSpec SpecOf(const char* deviceName) {
        return sim::TpiTargetSpecFromDevice(DeviceNamed(deviceName));
    }

    // Opened on a target made from the device and connected; the writes so far are dropped.
    void Open(const char* deviceName) {
        AddTpiProgrammer(SpecOf(deviceName));
        tpi->SetDevice(DeviceNamed(deviceName));
        ASSERT_TRUE(tpi->OpenProgrammer());
        tpi->ConnectTarget();
        TakeWrites();
    }

    // The signature read by which an operation by hand first makes sure that the
    // chip in programming mode is still the one connected: the board may have
    // changed since.
    static inline const Bytes SessionCheck{'%'};

    sim::TTpiFirmware& Tpi() { return *tap->Inner; }
    sim::TTpiTarget& Target() { return Tpi().Target(); }
    // Every bridge write since the last call.
    std::vector<Bytes> TakeWrites() { return std::exchange(tap->Writes, {}); }
    void Fault(std::uint8_t command, sim::TFirmwareFault::Kind kind, std::uint8_t value = 0) {
        Tpi().SetFault(command, {kind, value, 1});
    }

    static THexList Image(std::uint32_t size) {
        THexList image;
        image.SetSize(size);
        return image;
    }

    TSmartTPI* tpi = nullptr;
    std::shared_ptr<TTpiTap> tap;
    TFakePriority priority;
};

}  // namespace telvari::test
