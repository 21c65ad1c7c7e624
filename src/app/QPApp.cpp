#include "app/QPApp.h"

#include "app/AppHooks.h"
#include "app/FileTypes.h"
#include "app/FocusReturn.h"
#include "app/MenuBars.h"
#include "app/MenuGlobals.h"
#include "app/Pictures.h"
#include "app/WindowList.h"
#include "core/AppVersion.h"
#include "core/CoreHooks.h"
#include "core/FolderListing.h"
#include "core/Prompts.h"
#include "core/QPError.h"
#include "core/QPGlobals.h"
#include "core/SyntaxColoring.h"
#include "core/SystemHelpers.h"
#include "core/XMLGlobals.h"
#include "project/ProjectRoutines.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>

namespace {

QPApp* theApp = nullptr;
const char* kUserClose = "qpUserClose";

QString desktopFolder() {
    QString d = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (d.isEmpty() || !QFileInfo(d).isDir())
        d = QDir::homePath();
    return d;
}

bool isRealWindow(QObject* o) {
    if (!o->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(o);
    const Qt::WindowType type = w->windowType();
    return w->isWindow() && (type == Qt::Window || type == Qt::Dialog);
}

QAction* basicItem(const char* name) {
    return MenuBasic().item(QString::fromLatin1(name));
}

}  // namespace

QPApp& App() {
    Q_ASSERT(theApp);
    return *theApp;
}

bool AppExists() {
    return theApp != nullptr;
}

QAction* TechItem() { return basicItem("TechItem"); }
QAction* BugItem() { return basicItem("BugItem"); }
QAction* PlugsItem() { return basicItem("PlugsItem"); }
QAction* UpdatesItem() { return basicItem("UpdatesItem"); }
QAction* AboutItem() { return basicItem("AboutItem"); }
QAction* EditPrefs() { return basicItem("EditPrefs"); }
QAction* EditSelectAll() { return basicItem("EditSelectAll"); }
QAction* EditClear() { return basicItem("EditClear"); }
QAction* EditPaste() { return basicItem("EditPaste"); }
QAction* EditCopy() { return basicItem("EditCopy"); }
QAction* EditCut() { return basicItem("EditCut"); }
QAction* FileQuit() { return basicItem("FileQuit"); }
QAction* FileImport() { return basicItem("FileImport"); }
QAction* FileRecent() { return basicItem("FileRecent"); }
QAction* FileOpenProj() { return basicItem("FileOpenProj"); }
QAction* FileNewProj() { return basicItem("FileNewProj"); }

QPApp::QPApp() {
    Q_ASSERT(!theApp);
    theApp = this;
    FileTypes::Declare();
    WindowList::track();
    FocusReturn::track();
    MenuBasic().setAppEnabler([this](MenuBar& bar) { Event_EnableMenuItems(bar); });
    registerMenuHandlers();

    CoreHooks::ModRecentMenu = [] { MenuGlobals::ModRecentMenu(); };
    QPGlobals::NamedPicture = [](const QString& name) { return Pictures::icon(name); };
    MenuGlobals::OpenProject = [this](const QString& path) { Event_OpenDocument(path); };
    CoreHooks::QuestionsAnswered = [this] {
        if (m_quitWaits)
            QTimer::singleShot(0, this, [this] { Quit(); });
    };

    if (qApp) {
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [] { MenuGlobals::RefreshMenus(); });
        connect(QApplication::clipboard(), &QClipboard::dataChanged, this,
                [] { MenuGlobals::RefreshMenus(); });
    }
}

QPApp::~QPApp() {
    if (qApp)
        qApp->removeEventFilter(this);
    MenuBar::clearAppHandlers();
    MenuGlobals::OpenProject = nullptr;
    CoreHooks::ModRecentMenu = nullptr;
    CoreHooks::QuestionsAnswered = nullptr;
    if (m_plain)
        delete m_plain.data();
    theApp = nullptr;
}

QString QPApp::resourcesFolder() {
    return CoreHooks::ResourcesFolder ? CoreHooks::ResourcesFolder() : ::resourcesFolder();
}
int QPApp::MajorVersion() { return AppVersion::MajorVersion; }
int QPApp::MinorVersion() { return AppVersion::MinorVersion; }
int QPApp::BugVersion() { return AppVersion::BugVersion; }
int QPApp::StageCode() { return AppVersion::StageCode; }
int QPApp::NonReleaseVersion() { return AppVersion::NonReleaseVersion; }

void QPApp::registerMenuHandlers() {
    MenuBar::registerAppHandler("AboutItem", [this] { _AboutItem_Action(); });
    MenuBar::registerAppHandler("EditPrefs", [this] { _EditPrefs_Action(); });
    MenuBar::registerAppHandler("TechItem", [this] { _TechItem_Action(); });
    MenuBar::registerAppHandler("UpdatesItem", [this] { _UpdatesItem_Action(); });
    MenuBar::registerAppHandler("FileNewProj", [this] { _FileNewProj_Action(); });
    MenuBar::registerAppHandler("FileOpenProj", [this] { _FileOpenProj_Action(); });
    MenuBar::registerAppHandler("PlugsItem", [this] { _PlugsItem_Action(); });
    MenuBar::registerAppHandler("FileImport", [this] { _FileImport_Action(); });
    MenuBar::registerAppHandler("BugItem", [this] { _BugItem_Action(); });
    // The platform's Quit command, shared by every menubar.
    MenuBar::registerAppHandler("FileQuit", [this] { Quit(); });
}

bool QPApp::_AboutItem_Action() { MenuGlobals::MShowAbout(); return true; }
bool QPApp::_EditPrefs_Action() { MenuGlobals::MShowPrefs(); return true; }
bool QPApp::_TechItem_Action() { MenuGlobals::MShowSupport(); return true; }
bool QPApp::_UpdatesItem_Action() { MenuGlobals::MShowUpdates(); return true; }
bool QPApp::_PlugsItem_Action() { MenuGlobals::MShowPlugins(); return true; }
bool QPApp::_FileImport_Action() { MenuGlobals::MShowImportSet(); return true; }
bool QPApp::_BugItem_Action() { MenuGlobals::MShowRepBug(); return true; }

bool QPApp::_FileNewProj_Action() {
    ++m_openDepth;
    MenuGlobals::MShowNewProj();
    --m_openDepth;
    afterWindowClosed(false);
    return true;
}

bool QPApp::_FileOpenProj_Action() {
    ++m_openDepth;
    MenuGlobals::MShowOpenProj();
    --m_openDepth;
    afterWindowClosed(false);
    return true;
}

void QPApp::Event_Open() {
    // Each window carries its own menubar; the application menubar is the
    // start window's.
    MenuBasic();
    if (!AppInitialized && !m_quitting)
        StartupApp();
}

void QPApp::Event_OpenDocument(const QString& path) {
    Event_Open();
    // After a declined agreement nothing opens.
    if (m_quitting)
        return;
    ++m_openDepth;
    try {
        if (path.isEmpty())
            throw QPError("The file reference is empty.");
        // The program connects the project window at start-up; without it
        // (tests, tools) the project is kept headless.
        QPGlobals::OpenQPProject(path);
    } catch (const std::exception&) {
        QPGlobals::AlertWarning(
            "The selected file cannot be opened.",
            "The file is either missing, invalid or corrupt. Check to make sure the file is a "
            "valid file type and has not been moved or deleted.");
    }
    --m_openDepth;
    afterWindowClosed(false);
}

void QPApp::StartupApp() {
    m_startingUp = true;
    const auto started = qScopeGuard([this] { m_startingUp = false; });
    try {
        // The help book registration of the original platform has no
        // counterpart here.
        QPGlobals::mostrecentdir = desktopFolder();
        QPGlobals::userpubdir = desktopFolder();
        XMLGlobals::SetPrefsFolder();
        XMLGlobals::StartupPrefs();
        QPGlobals::SetAppSupport();
        if (CreateViewerEngine)
            CreateViewerEngine();
        if (SetViewerGeometry)
            SetViewerGeometry(700, 400, 80, 50);
        QPGlobals::InitializeSyntaxColoring();
        AppInitialized = true;
        ShowStartWindow();
    } catch (const XMLGlobals::AgreementDeclined&) {
        // The user declined the agreement on the first run: end quietly.
        m_quitting = true;
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    } catch (const std::exception& e) {
        m_lastStartupError = QString::fromUtf8(e.what());
        QPGlobals::AlertWarning("Quillpath Preferences could not be opened or saved.",
                                "Please report this error to " + QPGlobals::supportcontact +
                                    ". StartupApp Error: " + m_lastStartupError);
        // The menus still work, so the program can be used and quit.
        ensureStartWindow();
    }
}

void QPApp::ensureStartWindow() {
    if (!m_plain) {
        auto* w = new QMainWindow;
        w->setObjectName("QuillpathStartWindow");
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->setWindowTitle("Quillpath");
        auto* central = new QWidget(w);
        auto* layout = new QVBoxLayout(central);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The header picture on a strip of its own colours, as wide as the window.
        auto* strip = new QFrame(central);
        strip->setObjectName("headerStrip");
        strip->setStyleSheet(
            "#headerStrip { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
            "stop:0 #F4F8FC, stop:1 #C9D8EA); border-bottom: 1px solid #7D8B9B; }");
        auto* stripLayout = new QHBoxLayout(strip);
        stripLayout->setContentsMargins(0, 0, 0, 0);
        auto* header = new QLabel(strip);
        header->setPixmap(Pictures::pixmap("quillpathheader"));
        stripLayout->addWidget(header);
        stripLayout->addStretch(1);
        layout->addWidget(strip);
        auto* hint = new QLabel(
            "Choose File > New Project or File > Open Project to begin.", central);
        hint->setAlignment(Qt::AlignCenter);
        hint->setStyleSheet("color: #5A6878;");
        layout->addWidget(hint, 1);
        w->setCentralWidget(central);
        w->resize(620, 450);
        MenuBasic().installOn(w);
        m_plain = w;
    }
    WindowList::showAndRaise(m_plain);
}

void QPApp::ShowStartWindow() {
    if (MenuGlobals::hasWindowFactory("IntroWin")) {
        QWidget* intro = nullptr;
        for (QWidget* w : WindowList::frontToBack())
            if (w->inherits("IntroWin"))
                intro = w;
        if (intro)
            WindowList::showAndRaise(intro);
        else
            MenuGlobals::createWindow("IntroWin");
        return;
    }
    ensureStartWindow();
}

void QPApp::Event_EnableMenuItems(MenuBar& bar) {
    if (&bar != &MenuBasic())
        return;
    for (const char* name : {"AboutItem", "UpdatesItem", "PlugsItem", "TechItem", "BugItem",
                             "EditPrefs", "FileNewProj", "FileOpenProj", "FileRecent",
                             "FileImport", "FileQuit"})
        if (QAction* a = bar.item(QString::fromLatin1(name)))
            a->setEnabled(true);
}

bool QPApp::Event_Close() {
    // Every window that has not closed is asked, a hidden one too: it is
    // shown first, so its question is about a window on screen and it stays
    // there when the user keeps it.
    const auto closeAll = [](const char* kind) {
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : WindowList::openWindows())
            if (w->inherits(kind))
                windows << w;
        for (const QPointer<QWidget>& w : windows) {
            if (!w || WindowList::closed(w))
                continue;
            if (!w->isVisible())
                WindowList::showAndRaise(w);
            if (!w->close())
                return false;
        }
        return true;
    };
    // Code windows first: each may ask to save its page, and one that stays
    // open stops the quit before any project closes. A window that refuses
    // (the user cancelled saving) stops the quit; the preferences are then
    // not written either.
    if (!closeAll("CodeWin") || !closeAll("ProjectWin"))
        return false;
    // Help viewers have no owner window; each lets its pages go as it
    // closes, a page still printing among them, before the web engine ends.
    if (AppHooks::CloseViewers)
        AppHooks::CloseViewers();
    XMLGlobals::SavePrefsFile();
    return true;
}

void QPApp::Quit() {
    if (m_inQuit || m_quitting)
        return;
    if (Prompts::innerLoops() > 0) {
        // Run here, the quit would end that loop: a question (the start-up's
        // agreement among them) unanswered, a menu or drag cut off, a run
        // left between two steps. It goes on from the outer loop once the
        // last one has ended.
        m_quitWaits = true;
        return;
    }
    if (m_startingUp) {
        // Nothing is open and the preferences are not read yet: end at once,
        // writing nothing.
        m_quitting = true;
        QCoreApplication::exit(0);
        return;
    }
    m_quitWaits = false;
    m_inQuit = true;
    bool done = false;
    try {
        done = Event_Close();
    } catch (const std::exception& e) {
        QPGlobals::AlertWarning("Error in Quit method. Error: " + QString::fromUtf8(e.what()),
                                "Please report this error to " + QPGlobals::supportcontact + ".");
    }
    m_inQuit = false;
    if (!done) {
        // Cancelled by the user: a later signal asks again.
        m_signalCounted = false;
        return;
    }
    m_quitting = true;
    QCoreApplication::exit(0);
}

void QPApp::QuitBySignal() {
    if (m_signalCounted) {
        // Asked again while the quit waits or asks: no saving, no preferences.
        std::_Exit(0);
    }
    m_signalCounted = true;
    // A quit already asking, or waiting for an answer, takes this signal as
    // its first.
    if (m_inQuit || m_quitWaits)
        return;
    QTimer::singleShot(0, this, [this] { Quit(); });
}

void QPApp::markUserClose(QWidget* window) {
    if (window)
        window->setProperty(kUserClose, true);
}

void QPApp::handleArguments(const QStringList& arguments) {
    if (m_quitting)
        return;
    bool opened = false;
    for (const QString& a : arguments) {
        if (a.startsWith('-') || !FileTypes::Matches("Quillpath Project", a))
            continue;
        opened = true;
        Event_OpenDocument(QFileInfo(a).absoluteFilePath());
    }
    if (!opened) {
        Event_Open();
        if (QWidget* front = WindowList::front())
            WindowList::showAndRaise(front);
    }
}

bool QPApp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && isRealWindow(watched)) {
        auto* w = static_cast<QWidget*>(watched);
        const bool byUser = event->spontaneous() || w->property(kUserClose).toBool();
        w->setProperty(kUserClose, QVariant());
        QTimer::singleShot(0, this, [this, byUser] { afterWindowClosed(byUser); });
    } else if (event->type() == QEvent::Hide && isRealWindow(watched)) {
        // A dialog that ends (or a window the program hides) may leave no
        // window behind: the start window then shows again.
        QTimer::singleShot(0, this, [this] { afterWindowClosed(false); });
    } else if (event->type() == QEvent::WindowActivate && isRealWindow(watched)) {
        QTimer::singleShot(0, this, [] { MenuGlobals::RefreshMenus(); });
    }
    return QObject::eventFilter(watched, event);
}

void QPApp::afterWindowClosed(bool byUser) {
    if (m_quitting || m_inQuit || m_openDepth > 0)
        return;
    if (!WindowList::frontToBack().isEmpty())
        return;
    if (byUser)
        Quit();
    else
        ShowStartWindow();
}
