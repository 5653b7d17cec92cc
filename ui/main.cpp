#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("TELVARI");
    QMainWindow window;
    window.setWindowTitle("TELVARI");
    window.show();
    return app.exec();
}
