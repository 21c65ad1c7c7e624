#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class MenuBar;
class QAction;
#include <QMainWindow>
class QWidget;

// The application object: start-up once per run, the open and
// open-document events, menu enabling of the application menubar, its menu
// handlers and the quit sequence. Exactly one exists while the program runs;
// it sits beside the QApplication, which stays the framework's object.
class QPApp : public QObject {
    Q_OBJECT
public:
    QPApp();
    ~QPApp() override;

    // False until StartupApp has built the syntax definition; never cleared.
    bool AppInitialized = false;

    // The framework's events.
    void Event_Open();
    void Event_OpenDocument(const QString& path);
    // The quit sequence: asks each project window to close, then writes the
    // preferences. False (and nothing written) when a window stayed open.
    bool Event_Close();
    void Event_EnableMenuItems(MenuBar& bar);

    // Menu handlers of the application menubar; each returns true.
    bool _AboutItem_Action();
    bool _EditPrefs_Action();
    bool _TechItem_Action();
    bool _UpdatesItem_Action();
    bool _FileNewProj_Action();
    bool _FileOpenProj_Action();
    bool _PlugsItem_Action();
    bool _FileImport_Action();
    bool _BugItem_Action();

    // The application's shipped resources folder and version numbers.
    static QString resourcesFolder();
    static int MajorVersion();
    static int MinorVersion();
    static int BugVersion();
    static int StageCode();
    static int NonReleaseVersion();

    // The once-per-run start-up. Reports its own failure.
    void StartupApp();

    // Runs the quit sequence and ends the event loop when it completes.
    // Used by the Quit command, SIGTERM/SIGINT/SIGHUP and the close of the
    // last window by the user. Reached inside an inner loop (a question, a
    // menu, a run's turn), it waits until the last one has ended and then
    // runs from the outer loop.
    void Quit();
    // SIGTERM, SIGINT or SIGHUP: the quit is posted, so it runs from the
    // event loop and each question it asks is painted and answered as after
    // File > Quit.
    // A signal that finds a quit asking or waiting counts as the first; a
    // second one ends the program at once, writing nothing.
    void QuitBySignal();
    // True while a quit waits for an inner loop to end.
    bool quitWaits() const { return m_quitWaits; }

    // Marks the next close of this window as the user's own (a Close
    // command), so closing the last window that way quits the program.
    static void markUserClose(QWidget* window);

    // Shows the start window: the welcome window once it exists, until then
    // the plain window titled "Quillpath" with the application menubar.
    void ShowStartWindow();
    QMainWindow* plainWindow() const { return m_plain; }

    // Hooks that later parts connect.
    // Creates the viewer engine (start-up step 8).
    inline static std::function<void()> CreateViewerEngine;
    // Sets the viewer window geometry: width, height, top, left (step 9).
    inline static std::function<void(int, int, int, int)> SetViewerGeometry;

    // The text of the start-up failure's detail line, for the last failure.
    QString lastStartupError() const { return m_lastStartupError; }
    // True after a quit sequence completed (the event loop is ending).
    bool quitting() const { return m_quitting; }

    // Handles the arguments of a launch (this one or a second one handed
    // over): each ".qpj" file is an open-document event; none brings the
    // program's front window forward.
    void handleArguments(const QStringList& arguments);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void registerMenuHandlers();
    void afterWindowClosed(bool byUser);
    void ensureStartWindow();

    QPointer<QMainWindow> m_plain;
    QString m_lastStartupError;
    bool m_quitting = false;
    bool m_inQuit = false;
    bool m_quitWaits = false;      // a quit came inside an inner loop
    bool m_signalCounted = false;  // a signal asked for the quit under way
    bool m_startingUp = false;  // inside StartupApp (the agreement may show)
    int m_openDepth = 0;
};

// The running application object.
QPApp& App();
bool AppExists();

// The items of the application menubar, looked up by name on each call.
QAction* TechItem();
QAction* BugItem();
QAction* PlugsItem();
QAction* UpdatesItem();
QAction* AboutItem();
QAction* EditPrefs();
QAction* EditSelectAll();
QAction* EditClear();
QAction* EditPaste();
QAction* EditCopy();
QAction* EditCut();
QAction* FileQuit();
QAction* FileImport();
QAction* FileRecent();
QAction* FileOpenProj();
QAction* FileNewProj();
