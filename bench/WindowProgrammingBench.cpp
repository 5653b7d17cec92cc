// Host cost of Program Flash followed by Verify Flash, run through the main
// window's commands on the offscreen platform, against the time the same
// transfers take on the wire at 921600 baud. The simulator's own time is
// measured and taken off, so the figure holds the window's and the driver's work.
//
// Reported time: the host's own time per program-and-verify pass. Counters:
//   wire_ms   bytes across the bridge at 10 bits per byte, plus the waits the
//             firmware protocol demands on the program's clock
//   sim_ms    host time spent inside the simulated programmer (not counted)
//   host_pct  the host's own time as a share of wire_ms
//
// On a shared, busy machine run it pinned to one core (taskset -c N): the
// style hands part of each progress-bar paint to Qt's thread pool, and waking
// those threads under load costs far more than the painting itself.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <chrono>
#include <memory>

#include "WindowBenchSupport.h"
#include "core/Device.h"
#include "core/ProgStatus.h"
#include "sim/isp/IspTargets.h"
#include "ui/window/MainWindow.h"

using namespace telvari;
using namespace telvari::bench;

namespace {

void BM_WindowProgramAndVerifyFlash(benchmark::State& state, const char* deviceName) {
    const TDevice& device = *sim::FindSimDevice(deviceName);
    TSimWindowRig rig(device);
    if (!rig.Connected()) {
        state.SkipWithError(LastLine(*rig.window).toStdString().c_str());
        return;
    }
    TMainWindow* window = rig.window.get();
    TVirtualClock& clock = rig.clock;
    TTimedSimBridge& bridge = rig.bridge;
    THexList& flash = window->Project->Flash;
    for (std::uint32_t a = 0; a < static_cast<std::uint32_t>(device.FlashSize); ++a)
        flash.SetValue(a, static_cast<std::uint8_t>(a * 13 + a / 509));

    double hostSeconds = 0;
    double simSeconds = 0;
    double wireSeconds = 0;
    double waitSeconds = 0;
    for (auto _ : state) {
        window->Action("DeviceErase")->trigger();
        const std::int64_t simBefore = bridge.SimNanoseconds;
        const std::int64_t wireBefore = bridge.WireMicroseconds;
        const std::int64_t clockBefore = clock.Peek();
        const auto start = std::chrono::steady_clock::now();
        window->Action("ProgramFlash")->trigger();
        window->Action("VerifyFlash")->trigger();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!LastLine(*window).startsWith("Flash: Verify Complete")) {
            state.SkipWithError(LastLine(*window).toStdString().c_str());
            break;
        }
        const double sim = static_cast<double>(bridge.SimNanoseconds - simBefore) * 1e-9;
        const double bytes = static_cast<double>(bridge.WireMicroseconds - wireBefore) * 1e-6;
        const double waits = static_cast<double>(clock.Peek() - clockBefore) * 1e-6 - bytes;
        state.SetIterationTime(elapsed - sim);
        hostSeconds += elapsed - sim;
        simSeconds += sim;
        wireSeconds += bytes + waits;
        waitSeconds += waits;
    }
    const double runs = static_cast<double>(state.iterations());
    if (runs > 0) {
        state.counters["wire_ms"] = wireSeconds / runs * 1e3;
        state.counters["waits_ms"] = waitSeconds / runs * 1e3;
        state.counters["sim_ms"] = simSeconds / runs * 1e3;
        state.counters["host_pct"] = hostSeconds / wireSeconds * 100.0;
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_WindowProgramAndVerifyFlash, ATmega8, "ATmega8")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WindowProgramAndVerifyFlash, ATmega328, "ATmega328")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WindowProgramAndVerifyFlash, ATmega2560, "ATmega2560")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
