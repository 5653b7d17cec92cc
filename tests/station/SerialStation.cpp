// A production station as a program of its own, for tests that stop it the way a
// power cut or a crash does. It starts as the program does, on a simulated
// programmer of one kind with a board of one device, and programs boards with F5
// or in plug-and-program mode (F8), numbering each in the Flash.
//
//   telvari_station <config folder> <kind> <device> F5|F8 [project]
//
// After each good board it writes "board <number>", the number read back from the
// board's Flash at 0x100, and waits for a line on its input before the next
// board. A board that fails ends it with "failed <status>"; a question or box of
// the program is written as "prompt <text>" and answered with its cautious answer.
// It ends when its input ends.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/Device.h"
#include "programmers/bridge/UsbBridge.h"
#include "programmers/protocol/Hardware.h"
#include "programmers/timing/Clock.h"
#include "sim/bridge/SimBridge.h"
#include "sim/isp/IspFirmware.h"
#include "sim/isp/IspTargets.h"
#include "sim/jtag/JtagFirmware.h"
#include "sim/tpi/TpiFirmware.h"
#include "sim/tpi/TpiTargets.h"
#include "sim/updi/UpdiFirmware.h"
#include "sim/updi/UpdiTarget.h"
#include "ui/commands/PlugAndProgCommands.h"
#include "ui/dialogs/PlugAndProgForm.h"
#include "ui/window/MainWindow.h"
#include "ui/window/Prompter.h"

namespace telvari {
namespace {

void Say(const std::string& line) { std::cout << line << std::endl; }

// Writes every prompt out and gives it the answer that changes nothing.
class TReportingPrompter final : public TPrompter {
public:
    void ShowMessage(TMessageIcon, const QString& text, const QString&) override { Report(text); }
    bool AskYesNo(TMessageIcon, const QString& text, const QString&, TDefaultButton) override { return Report(text); }
    bool AskOkCancel(TMessageIcon, const QString& text, const QString&) override { return Report(text); }
    TAnswer AskYesNoCancel(TMessageIcon, const QString& text, const QString&) override {
        Report(text);
        return TAnswer::Cancel;
    }
    QString OpenFileName(const QString& title, const QString&, int&, const QString&) override {
        Report(title);
        return {};
    }
    QString SaveFileName(const QString& title, const QString&, int&, const QString&, const QString&) override {
        Report(title);
        return {};
    }
    bool InputQuery(const QString&, const QString& prompt, QString&) override { return Report(prompt); }
    TSwapAnswer AskDeviceSwap(const QString& message, bool dontAsk) override { return {Report(message), dontAsk}; }
    int ExecDialog(QDialog& dialog) override {
        Report(dialog.windowTitle());
        return QDialog::Rejected;
    }

private:
    static bool Report(const QString& text) {
        Say("prompt " + text.toStdString());
        return false;
    }
};

// The programmer of the kind with its board: its power and its Flash.
struct TBoard {
    std::shared_ptr<sim::TFirmwareModel> Firmware;
    std::function<void(bool)> Power;
    std::function<std::vector<std::uint8_t>&()> Flash;
};

template <typename TFirmware, typename TSpec>
TBoard MakeBoard(const TSpec& spec, std::vector<std::uint8_t>& (*flashOf)(TFirmware&)) {
    auto firmware = std::make_shared<TFirmware>(spec);
    return {firmware, [firmware](bool on) { firmware->SetSelfPowered(on); },
            [firmware, flashOf]() -> std::vector<std::uint8_t>& { return flashOf(*firmware); }};
}

TBoard BoardOf(const std::string& kind, const TDevice& device) {
    if (kind == "MORVEX TPI")
        return MakeBoard<sim::TTpiFirmware>(
            sim::TpiTargetSpecFromDevice(device), [](sim::TTpiFirmware& f) -> auto& { return f.Target().Flash(); });
    if (kind == "MORVEX JTAG")
        return MakeBoard<sim::TJtagFirmware>(
            sim::JtagTargetSpecFromDevice(device),
            [](sim::TJtagFirmware& f) -> auto& { return f.Target().Memory().Flash(); });
    if (kind == "MORVEX UPDI")
        return MakeBoard<sim::TUpdiFirmware>(
            sim::UpdiTargetSpecFromDevice(device), [](sim::TUpdiFirmware& f) -> auto& { return f.Target().Flash(); });
    return MakeBoard<sim::TIspFirmware>(
        sim::TargetSpecFromDevice(device), [](sim::TIspFirmware& f) -> auto& { return f.Target().Flash(); });
}

std::string NumberOn(TBoard& board) {
    const std::vector<std::uint8_t>& flash = board.Flash();
    return std::to_string(flash[0x100] << 8 | flash[0x101]);
}

// A new board: nothing of the last one's number is on it.
void Fresh(TBoard& board) { std::fill(board.Flash().begin(), board.Flash().end(), 0x00); }

bool WaitForParent() {
    std::string line;
    return static_cast<bool>(std::getline(std::cin, line));
}

int Run(int argc, char* argv[]) {
    if (argc < 5) {
        std::cerr << "usage: telvari_station <config folder> <kind> <device> F5|F8 [project]\n";
        return 2;
    }
    const std::string kind = argv[2];
    const bool plugAndProg = std::string(argv[4]) == "F8";
    std::vector<std::string> arguments;
    if (argc > 5) arguments.emplace_back(argv[5]);

    DeviceObjStartup();
    RegisterProgrammerKinds();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The simulated programmer answers at once; waits on the clock need not take time.
    TVirtualClock clock(1000);
    SetClock(&clock);
    const TDevice* device = DeviceList().FindByName(argv[3]);
    if (!device) return 2;
    TBoard board = BoardOf(kind, *device);
    board.Power(true);
    sim::TSimBridge bus;
    bus.AddProgrammer("QT000001", board.Firmware);
    SetBridgeBackend(&bus);

    TReportingPrompter prompter;
    TMainWindow window(prompter, argv[1]);
    window.RunCommand([&] { window.Initialize(arguments); });
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window) || window.LampName() != "greenled1.jpg") {
        Say("failed " + window.StatusText);
        return 1;
    }

    if (!plugAndProg) {
        do {
            Fresh(board);
            QTest::keyClick(&window, Qt::Key_F5);
            if (window.LampName() != "greenled1.jpg") {
                Say("failed " + window.StatusText);
                return 1;
            }
            Say("board " + NumberOn(board));
        } while (WaitForParent());
        return 0;
    }

    // The operator plugs a board in when the mode asks for one and pulls it out
    // when told to; the mode runs the timer while it waits.
    TPlugnprog& form = *window.PlugAndProgCommands->Form();
    bool plugged = false;
    QTimer hand;
    hand.setInterval(0);
    QObject::connect(&hand, &QTimer::timeout, [&] {
        if (!form.isVisible()) return;
        const QString state = form.Label1->text();
        if (state == "Waiting for Target Board" && !plugged) {
            Fresh(board);
            board.Power(true);
            plugged = true;
        } else if (state == "Unplug ISP cable to program a target") {
            // The board the program started with is taken away unnumbered.
            if (plugged) {
                plugged = false;
                Say("board " + NumberOn(board));
                if (!WaitForParent()) return form.Button1->click();
            }
            board.Power(false);
        }
    });
    hand.start();
    QTest::keyClick(&window, Qt::Key_F8);
    if (window.LampName() != "greenled1.jpg") Say("failed " + window.StatusText);
    return 0;
}

}  // namespace
}  // namespace telvari

int main(int argc, char* argv[]) { return telvari::Run(argc, argv); }
