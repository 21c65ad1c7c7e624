// Program entry: file types, the application object and its menubar, the
// hand-over to a program already running, then the event loop.
#include "app/FileTypes.h"
#include "app/MenuBars.h"
#include "app/QPApp.h"
#include "app/SingleInstance.h"

#include <QApplication>
#include <QTimer>
#include <unistd.h>

int main(int argc, char** argv) {
    // Chromium refuses to start sandboxed as root.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillpath");
    QApplication::setOrganizationName("Quillpath");
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList arguments = QApplication::arguments().mid(1);

    SingleInstance instance;
    if (instance.handOver(arguments, 1000))
        return 0;

    FileTypes::Declare();
    int result = 0;
    {
        QPApp qpapp;
        MenuBasic();
        instance.listen([&qpapp](const QStringList& args) { qpapp.handleArguments(args); });
        installQuitSignals([&qpapp] { qpapp.Quit(); });

        // The open event, then one open-document event per project named on
        // the command line.
        QTimer::singleShot(0, &qpapp, [&qpapp, arguments] {
            qpapp.Event_Open();
            if (!arguments.isEmpty())
                qpapp.handleArguments(arguments);
        });
        result = app.exec();
    }
    ReleaseMenuBars();
    return result;
}
