#pragma once

#include <QApplication>
#include <QByteArray>

namespace telvari::test {

// Widgets need one QApplication in the process. The first call makes it (on the
// offscreen platform unless the environment chose one) and it lives until exit.
inline QApplication& QtTestApp() {
    static int argc = 1;
    static char name[] = "telvari-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace telvari::test
