#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillpath");
    QMainWindow window;
    window.setWindowTitle("Quillpath");
    window.resize(620, 450);
    window.show();
    return app.exec();
}
