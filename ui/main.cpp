#include <QApplication>

#include "core/Device.h"
#include "programmers/bridge/UsbBridge.h"
#include "programmers/protocol/Hardware.h"
#include "sim/bridge/SimInstall.h"
#include "ui/window/ApplicationIdentity.h"
#include "ui/window/MainWindow.h"
#include "ui/window/QtPrompter.h"

int main(int argc, char* argv[]) {
    // The simulated programmer stands in for the USB bus before anything opens it.
    telvari::sim::InstallBridgeFromEnvironment(telvari::SetBridgeBackend);
    telvari::DeviceObjStartup();
    telvari::RegisterProgrammerKinds();

    QApplication app(argc, argv);
    telvari::SetApplicationIdentity();
    telvari::TQtPrompter prompter;
    telvari::TMainWindow window(prompter);
    prompter.SetParent(&window);
    // QApplication took its own options out of argv; the rest keep their bytes,
    // which its decoded arguments() would not for a name that is no UTF-8.
    window.StartArguments.assign(argv + 1, argv + argc);
    window.show();
    return app.exec();
}
