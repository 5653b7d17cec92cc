#include <QApplication>

#include "core/Device.h"
#include "programmers/Hardware.h"
#include "programmers/UsbBridge.h"
#include "sim/SimInstall.h"
#include "ui/ApplicationIdentity.h"
#include "ui/MainWindow.h"
#include "ui/QtPrompter.h"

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
    window.StartArguments = QApplication::arguments().mid(1);
    window.show();
    return app.exec();
}
