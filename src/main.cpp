// Program entry: file types, the application object and its menubar, the
// hand-over to a program already running, then the event loop.
#include "core/FileHelpers.h"
#include "app/FileTypes.h"
#include "app/MenuBars.h"
#include "app/ProjectBrowser.h"
#include "app/QPApp.h"
#include "app/SingleInstance.h"
#include "app/WindowList.h"
#include "projectwindow/ProjectWinHooks.h"
#include "start/ProgramHooks.h"
#include "web/PageServer.h"
#include "web/PrintingPages.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QAbstractButton>
#include <QSaveFile>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

void grabFrontWindow(const QString& file) {
    QWidget* front = WindowList::front();
    if (!front)
        return;
    QImage shot = front->grab().toImage();
    const QString menuName = qEnvironmentVariable("QUILLPATH_GRAB_MENU");
    MenuBar* bar = MenuBar::installedOn(front);
    if (QMenu* menu = bar && !menuName.isEmpty() ? bar->menu(menuName) : nullptr) {
        bar->updateEnabled();
        menu->popup(front->mapToGlobal(QPoint(0, 24)));
        QCoreApplication::processEvents();
        const QImage popup = menu->grab().toImage();
        QImage both(std::max(shot.width(), popup.width() + 10), shot.height() + popup.height() + 10,
                    QImage::Format_ARGB32);
        both.fill(Qt::darkGray);
        QPainter p(&both);
        p.drawImage(0, 0, shot);
        p.drawImage(10, shot.height() + 10, popup);
        p.end();
        shot = both;
        menu->hide();
    }
    shot.save(file);
}

// Debug aid: QUILLPATH_WINDOWS=file keeps the titles of the visible windows
// in the file, one line per change ("|" between titles, the front window
// first); QUILLPATH_PRESS=caption presses, once, the button of that caption
// (without its mnemonic "&")
// in the modal window, or else the button or menu item of that caption in
// the front window.
void startWindowReport(const QString& file, const QString& press) {
    auto* timer = new QTimer(qApp);
    auto lines = std::make_shared<QStringList>();
    auto pressed = std::make_shared<bool>(press.isEmpty());
    QObject::connect(timer, &QTimer::timeout, [file, press, lines, pressed] {
        QStringList titles;
        for (QWidget* w : WindowList::frontToBack())
            titles << w->windowTitle();
        const QString line = titles.join(QLatin1String(" | "));
        if (!file.isEmpty() && (lines->isEmpty() || lines->last() != line)) {
            lines->append(line);
            QSaveFile out(file);
            if (out.open(QIODevice::WriteOnly)) {
                out.write((lines->join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
                out.commit();
            }
        }
        if (*pressed)
            return;
        // The first modal window, else the front window and its menubar.
        QWidget* target = QApplication::activeModalWidget();
        if (!target)
            target = WindowList::front();
        if (!target)
            return;
        for (QAbstractButton* b : target->findChildren<QAbstractButton*>()) {
            if (b->text().remove(QLatin1Char('&')) == press && b->isVisible()) {
                *pressed = true;
                // Pressed from the event loop, not from inside this tick.
                QTimer::singleShot(0, b, [b] { b->click(); });
                return;
            }
        }
        MenuBar* bar = QApplication::activeModalWidget() ? nullptr : MenuBar::installedOn(target);
        for (QAction* a : bar ? bar->fixedItems() : QList<QAction*>()) {
            if (a->text().remove(QLatin1Char('&')) == press) {
                *pressed = true;
                QTimer::singleShot(0, a, [a] { a->trigger(); });
                return;
            }
        }
    });
    timer->start(200);
}

}  // namespace

int main(int argc, char** argv) {
    // Chromium refuses to start sandboxed as root.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    PageServer::registerScheme();
    QApplication app(argc, argv);
    QPGlobals::RaiseOpenFileLimit();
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
        connectProgramHooks();
        MenuBasic();
        instance.listen([&qpapp](const QStringList& args) { qpapp.handleArguments(args); });
        installQuitSignals([&qpapp] { qpapp.QuitBySignal(); });

        // The open event, then one open-document event per project named on
        // the command line.
        QTimer::singleShot(0, &qpapp, [&qpapp, arguments] {
            qpapp.Event_Open();
            if (!arguments.isEmpty())
                qpapp.handleArguments(arguments);
        });
        // Debug aid: QUILLPATH_GRAB=file.png saves a picture of the front
        // window (and of the menu named by QUILLPATH_GRAB_MENU) after start.
        const QString grabFile = qEnvironmentVariable("QUILLPATH_GRAB");
        if (!grabFile.isEmpty())
            QTimer::singleShot(1500, &qpapp, [grabFile] { grabFrontWindow(grabFile); });
        // Debug aid: QUILLPATH_VIEW=file opens the file after start as the
        // project window does (code window or media window by its kind);
        // several files are separated by ":".
        const QStringList viewFiles =
            qEnvironmentVariable("QUILLPATH_VIEW").split(QDir::listSeparator(), Qt::SkipEmptyParts);
        if (!viewFiles.isEmpty())
            QTimer::singleShot(300, &qpapp, [viewFiles] {
                for (const QString& viewFile : viewFiles) {
                    const QString kind = ProjectBrowser::DetectFormat(viewFile);
                    if (kind == QLatin1String("none") && ProjectWinHooks::OpenCodeWindow)
                        ProjectWinHooks::OpenCodeWindow(viewFile, XmlRef(), QFileInfo(viewFile).absolutePath());
                    else if (ProjectWinHooks::OpenMediaWindow)
                        ProjectWinHooks::OpenMediaWindow(viewFile, kind);
                }
            });
        const QString windowsFile = qEnvironmentVariable("QUILLPATH_WINDOWS");
        const QString press = qEnvironmentVariable("QUILLPATH_PRESS");
        if (!windowsFile.isEmpty() || !press.isEmpty())
            startWindowReport(windowsFile, press);
        result = app.exec();
    }
    ReleaseMenuBars();
    // The web engine must not shut down while released pages remain, nor
    // around a print that never returns: the process then ends here.
    if (PrintingPages::finish()) {
        std::fflush(nullptr);
        ::_exit(result);
    }
    return result;
}
