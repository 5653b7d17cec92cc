// What a line in the status list costs the operator while the list is on screen.
//
// BM_StatusLineAtLength: the host time from adding one line to a shown status
// list until that line has been painted, for the 100th and for the 10,000th
// line of the log, taken in turns so that a busy machine weighs on both alike.
// Each line comes after the list's update interval has passed on the program's
// clock, so each is laid out, scrolled to and painted on its own: the most a
// line can cost. Counters: line100_us, line10000_us and ratio (line 10,000
// over line 100).
//
// BM_WindowEepromVerifyAllDiffer: Verify EEPROM through the main window's
// command on a simulated ATmega2560 whose 4 KB EEPROM differs from the image in
// every byte, so that every byte adds a line to the status list. Runs with the
// Status tab in front and with the Flash tab in front take turns; the host's
// own CPU time is counted (the simulator's is taken off), up to the moment the
// last line is on screen. Counters: shown_ms,
// hidden_ms and ratio (shown over hidden).
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <chrono>
#include <ctime>
#include <memory>
#include <stdexcept>

#include "WindowBenchSupport.h"
#include "core/Device.h"
#include "core/ProgStatus.h"
#include "programmers/timing/Clock.h"
#include "sim/isp/IspTargets.h"
#include "ui/window/MainWindow.h"
#include "ui/window/StatusList.h"

using namespace telvari;
using namespace telvari::bench;

namespace {

using Steady = std::chrono::steady_clock;

double Seconds(Steady::time_point start) { return std::chrono::duration<double>(Steady::now() - start).count(); }

// CPU time rather than time passed: a shown list waits for its update interval
// to lay out the last lines, and that wait costs the operator nothing.
double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Counts the paints of one widget.
class TPaintCounter final : public QObject {
public:
    explicit TPaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++Paints;
        return false;
    }
    int Paints = 0;
};

// A status list on screen at the size the window gives it, filled to one line
// short of the first line to be measured. The log grows by one line a run, so
// the lines measured are the 100th to the 149th and the 10,000th to the 10,049th.
struct TShownList {
    explicit TShownList(int lines) : viewport(list.viewport()) {
        list.resize(600, 300);
        for (int i = 1; i < lines; ++i) list.AddLine(Line(i));
        list.show();
        Settle();
    }
    static QString Line(int i) {
        return QString("Verify Failed at %1h: Read FFh - Should have been 00h").arg(i, 4, 16, QChar('0')).toUpper();
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    // From adding the next line to the moment it has been painted.
    double AddOne(TVirtualClock& clock) {
        clock.Advance(TStatusList::UpdateIntervalMicroseconds);
        const int paintsBefore = viewport.Paints;
        const Steady::time_point start = Steady::now();
        list.AddLine(Line(list.count() + 1));
        for (int turn = 0; turn < 10 && viewport.Paints == paintsBefore; ++turn) QApplication::processEvents();
        const double elapsed = Seconds(start);
        if (viewport.Paints == paintsBefore) throw std::logic_error("the new line was never painted");
        return elapsed;
    }
    TStatusList list;
    TPaintCounter viewport;
};

void BM_StatusLineAtLength(benchmark::State& state) {
    App();
    TVirtualClock clock{1};
    SetClock(&clock);
    TShownList shortLog(100);
    TShownList longLog(10000);
    double shortSeconds = 0;
    double longSeconds = 0;
    for (auto _ : state) {
        const double s = shortLog.AddOne(clock);
        const double l = longLog.AddOne(clock);
        state.SetIterationTime(s + l);
        shortSeconds += s;
        longSeconds += l;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["line100_us"] = shortSeconds / runs * 1e6;
    state.counters["line10000_us"] = longSeconds / runs * 1e6;
    state.counters["ratio"] = longSeconds / shortSeconds;
    SetClock(nullptr);
}

void BM_WindowEepromVerifyAllDiffer(benchmark::State& state) {
    const TDevice& device = *sim::FindSimDevice("ATmega2560");
    TSimWindowRig rig(device);
    if (!rig.Connected()) {
        state.SkipWithError(LastLine(*rig.window).toStdString().c_str());
        return;
    }
    TMainWindow* window = rig.window.get();
    TTimedSimBridge& bridge = rig.bridge;
    auto& firmware = rig.firmware;
    window->SetViewOption(TViewOption::PopUpWarnings, false);
    if (device.EepromSize != 4096) {
        state.SkipWithError("the ATmega2560 is meant to have 4 KB of EEPROM");
        return;
    }
    for (std::uint8_t& byte : firmware->Target().Eeprom()) byte = 0xFF;
    THexList& eeprom = window->Project->EEPROM;
    for (std::uint32_t a = 0; a < 4096; ++a) eeprom.SetValue(a, static_cast<std::uint8_t>(a % 255));

    TStatusList& list = *window->StatusList();
    // Shown, the list may still owe the last lines their layout and scroll
    // when the command returns; the run lasts until it has them on screen.
    const auto caughtUp = [&] {
        if (!list.isVisible()) return true;
        const QRect last = list.visualRect(list.model()->index(list.count() - 1, 0));
        return last.isValid() && last.top() >= 0 && last.bottom() <= list.viewport()->rect().bottom();
    };
    const auto verify = [&](QWidget* tab) {
        window->Tabs()->setCurrentWidget(tab);
        list.clear();
        TShownList::Settle();
        const std::int64_t simBefore = bridge.SimNanoseconds;
        const double cpuBefore = ProcessCpuSeconds();
        window->Action("Verifyeeprom")->trigger();
        while (!caughtUp()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        TShownList::Settle();
        const double elapsed =
            ProcessCpuSeconds() - cpuBefore - static_cast<double>(bridge.SimNanoseconds - simBefore) * 1e-9;
        if (window->StatusList()->count() < 4096 || LastLine(*window) != "EEPROM: Verification Failed")
            throw std::logic_error("the verify did not list every byte: " + LastLine(*window).toStdString());
        return elapsed;
    };
    double shownSeconds = 0;
    double hiddenSeconds = 0;
    for (auto _ : state) {
        const double shown = verify(window->StatusTab());
        const double hidden = verify(window->Tab(TMemory::Flash));
        state.SetIterationTime(shown + hidden);
        shownSeconds += shown;
        hiddenSeconds += hidden;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["shown_ms"] = shownSeconds / runs * 1e3;
    state.counters["hidden_ms"] = hiddenSeconds / runs * 1e3;
    state.counters["ratio"] = shownSeconds / hiddenSeconds;
}

}  // namespace

BENCHMARK(BM_StatusLineAtLength)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_WindowEepromVerifyAllDiffer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
