// Host cost of programming and verifying a whole Flash through the USB ISP
// driver, the bridge layer and the simulated programmer: CPU time per pass and
// the bridge writes and reads it takes per KB. Time runs on a virtual clock, so
// the figures hold the host's own work and none of the target's write delays.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/Device.h"
#include "core/Exceptions.h"
#include "core/HexList.h"
#include "programmers/bridge/UsbBridge.h"
#include "programmers/isp/SmartUSB.h"
#include "programmers/protocol/Hardware.h"
#include "programmers/timing/Clock.h"
#include "sim/bridge/SimBridge.h"
#include "sim/isp/IspFirmware.h"
#include "sim/isp/IspTargets.h"

using namespace telvari;

namespace {

void BM_ProgramAndVerifyFlash(benchmark::State& state, const char* deviceName) {
    const TDevice& device = *DeviceList().FindByName(deviceName);
    TVirtualClock clock;
    SetClock(&clock);
    sim::TSimBridge bus;
    SetBridgeBackend(&bus);
    if (IndexOfHardware("MORVEX ISP") < 0) RegisterProgrammerKinds();
    const std::size_t id =
        bus.AddProgrammer("QT000001", std::make_shared<sim::TIspFirmware>(sim::TargetSpecFromDevice(device)));

    TSmartUSB usb;
    usb.SetHardwareName("MORVEX ISP");
    usb.SetDevice(device);
    THexList image;
    image.SetSize(static_cast<std::uint32_t>(device.FlashSize));
    for (std::uint32_t a = 0; a < image.GetSize(); ++a) image.SetValue(a, static_cast<std::uint8_t>(a * 13 + a / 509));

    std::uint64_t writes = 0;
    std::uint64_t reads = 0;
    try {
        usb.OpenProgrammer();
        usb.ConnectTarget();
        for (auto _ : state) {
            state.PauseTiming();
            usb.ChipErase();
            const sim::TSimBridgeDevice& bridge = bus.Device(id);
            const std::uint64_t writesBefore = bridge.WriteCalls;
            const std::uint64_t readsBefore = bridge.ReadCalls;
            state.ResumeTiming();
            usb.ProgramFlash(image);
            usb.VerifyFlash(image, true);
            writes += bridge.WriteCalls - writesBefore;
            reads += bridge.ReadCalls - readsBefore;
        }
    } catch (const Exception& e) {
        state.SkipWithError(e.what());
    }
    const double kilobytes = static_cast<double>(device.FlashSize) / 1024.0 * static_cast<double>(state.iterations());
    state.counters["writes_per_KB"] = static_cast<double>(writes) / kilobytes;
    state.counters["reads_per_KB"] = static_cast<double>(reads) / kilobytes;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * device.FlashSize);

    ResetUsbBridge();
    SetClock(nullptr);
}

}  // namespace

// Paged, with the upper 128 KB behind the extended address.
BENCHMARK_CAPTURE(BM_ProgramAndVerifyFlash, ATmega2560, "ATmega2560")->Unit(benchmark::kMillisecond);
// The device table writes this one in 64-byte pages.
BENCHMARK_CAPTURE(BM_ProgramAndVerifyFlash, ATmega8, "ATmega8")->Unit(benchmark::kMillisecond);
// Block mode: 64-byte 'B' commands.
BENCHMARK_CAPTURE(BM_ProgramAndVerifyFlash, AT90S8515, "AT90S8515")->Unit(benchmark::kMillisecond);
