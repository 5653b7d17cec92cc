#pragma once

#include <QApplication>

// The one QApplication of a test program, made on first use.
inline QApplication& QtTestApp() {
    static int argc = 1;
    static char name[] = "telvari-test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}
