// Time from the start of main to the first moment the event loop has nothing
// left to do, for the program on the simulated programmer and, for comparison,
// for a bare Qt window. One run per process; bench/startup.sh runs both modes
// several times and reports the medians.
//
//   StartupBench telvari   prints: idle_ms waits_ms sim_ms own_ms paints max_paints_per_widget
//   StartupBench bare      prints: idle_ms 0 0 idle_ms paints max_paints_per_widget
//
// waits_ms is the time the program spent in the waits its start-up demands (the
// pause before the first connection, the delays of opening the programmer),
// taken from the program's clock; sim_ms the host time spent inside the
// simulated programmer, which stands in for hardware; own_ms is the rest.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>

#include "core/Device.h"
#include "TimedSimBridge.h"
#include "core/ProgStatus.h"
#include "programmers/bridge/UsbBridge.h"
#include "programmers/protocol/Hardware.h"
#include "programmers/timing/Clock.h"
#include "sim/bridge/SimInstall.h"
#include "ui/window/ApplicationIdentity.h"
#include "ui/window/MainWindow.h"
#include "ui/window/QtPrompter.h"

using namespace telvari;

namespace {

using Steady = std::chrono::steady_clock;

// The steady clock, adding up every wait asked of it and, apart, those the
// simulated programmer asks for while the bridge is inside it.
class TWaitCountingClock final : public TClock {
public:
    explicit TWaitCountingClock(const bench::TTimedSimBridge*& bridge) : bridge_(bridge) {}
    std::int64_t NowMicroseconds() override { return steady_.NowMicroseconds(); }
    void WaitMicroseconds(std::int64_t microseconds) override {
        const std::int64_t start = steady_.NowMicroseconds();
        steady_.WaitMicroseconds(microseconds);
        const std::int64_t waited = steady_.NowMicroseconds() - start;
        Waited += waited;
        if (bridge_ && bridge_->Inside) WaitedInSimulator += waited;
    }
    std::int64_t NowTicks() override { return steady_.NowTicks(); }
    std::int64_t TicksPerSecond() override { return steady_.TicksPerSecond(); }
    std::int64_t Waited = 0;
    std::int64_t WaitedInSimulator = 0;

private:
    const bench::TTimedSimBridge*& bridge_;
    TSteadyClock steady_;
};

// Counts the paint events each widget receives.
class TPaintCounter final : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++counts_[object];
        return false;
    }
    int Total() const {
        int total = 0;
        for (const auto& [object, count] : counts_) total += count;
        return total;
    }
    int Most() const {
        int most = 0;
        for (const auto& [object, count] : counts_) most = std::max(most, count);
        return most;
    }

private:
    std::map<QObject*, int> counts_;
};

// Quits the loop the first time it is about to wait with nothing to do once
// ready() holds, and notes the moment.
template <typename Ready>
double RunToIdle(QApplication& app, Steady::time_point start, Ready ready) {
    double idleMs = -1;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &app, [&] {
        if (idleMs >= 0 || !ready()) return;
        idleMs = std::chrono::duration<double, std::milli>(Steady::now() - start).count();
        app.quit();
    });
    app.exec();
    return idleMs;
}

}  // namespace

int main(int argc, char* argv[]) {
    const Steady::time_point start = Steady::now();
    const bool bare = argc > 1 && std::strcmp(argv[1], "bare") == 0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    TPaintCounter painted;

    if (bare) {
        QApplication app(argc, argv);
        app.installEventFilter(&painted);
        QMainWindow window;
        window.setCentralWidget(new QLabel("TELVARI"));
        window.resize(629, 655);
        window.show();
        const double idle = RunToIdle(app, start, [&] { return painted.Total() > 0; });
        std::printf("%.1f 0 0 %.1f %d %d\n", idle, idle, painted.Total(), painted.Most());
        return 0;
    }

    const bench::TTimedSimBridge* timedBridge = nullptr;
    TWaitCountingClock clock(timedBridge);
    SetClock(&clock);
    if (qEnvironmentVariableIsEmpty("TELVARI_BRIDGE")) qputenv("TELVARI_BRIDGE", QByteArray("sim"));
    // The simulated bus goes in as usual, then behind a bridge that times it.
    sim::InstallBridgeFromEnvironment(SetBridgeBackend);
    bench::TTimedSimBridge timed(*sim::InstalledSimBridge());
    SetBridgeBackend(&timed);
    timedBridge = &timed;
    DeviceObjStartup();
    RegisterProgrammerKinds();
    QTemporaryDir config;
    {
        // The last run chose the simulated target, so no question holds the start.
        TISPSettings settings(config.path().toStdString());
        settings.SetValue("ENVIRONMENT", "LASTHARDWARE", "MORVEX ISP", 1);
        settings.SetValue("ENVIRONMENT", "LASTDEVICE", "ATmega328", 1);
        settings.Save(std::string(RegistryBaseKey) + "\\GLOBAL", false, 1);
    }

    QApplication app(argc, argv);
    app.installEventFilter(&painted);
    SetApplicationIdentity();
    TQtPrompter prompter;
    TMainWindow window(prompter, config.path().toStdString());
    prompter.SetParent(&window);
    window.show();
    const double idle = RunToIdle(app, start, [&] {
        const QListWidget* list = window.StatusList();
        return !window.Busy() && list->count() > 0 &&
               list->item(list->count() - 1)->text().startsWith("ISP Initialized");
    });
    const double waits = static_cast<double>(clock.Waited) / 1000.0;
    // The simulator's waits are already among the waits.
    const double simulated =
        static_cast<double>(timed.SimNanoseconds) / 1e6 - static_cast<double>(clock.WaitedInSimulator) / 1000.0;
    std::printf("%.1f %.1f %.1f %.1f %d %d\n", idle, waits, simulated, idle - waits - simulated, painted.Total(),
                painted.Most());
    SetClock(nullptr);
    return 0;
}
