#pragma once

#include "core/XmlRef.h"

#include <QHash>
#include <QPoint>
#include <QString>
#include <functional>

class ProjectDocument;
class QDialog;
struct LinkChange;
class QMenu;
class QWidget;

// What a publisher window is given when the project window starts it.
struct PublishInputs {
    QWidget* parent = nullptr;
    ProjectDocument* project = nullptr;
    XmlRef settings;       // the format's settings element
    QString sourceFolder;  // the project's source folder
    XmlRef toc;            // the `helpbook` element
    QString projectName;
};

// Windows of later parts that the project window opens. Each is connected
// by the part that provides it; while one is empty the command that needs
// it tells the user "This command is not available yet.".
namespace ProjectWinHooks {

// The four modal publishers by kind text ("Web-based Help", "Apple Help",
// "Tessera 4", "Microsoft HTML Help"): creates the window and fills it
// (Populate); the project window shows it modally.
inline QHash<QString, std::function<QDialog*(const PublishInputs&)>> ModalPublishers;
// The PDF publisher: creates the window and prepares it (PrepareHelp);
// returns nullptr after the window has told the user why it cannot run.
// The project window shows it without waiting.
inline std::function<QWidget*(const PublishInputs&)> PdfPublisher;

// The built-in code window on a text file (brings an open one forward).
inline std::function<void(const QString& file, const XmlRef& toc, const QString& sourceFolder)>
    OpenCodeWindow;
// The media window on a picture, audio or video file.
inline std::function<void(const QString& file, const QString& kind)> OpenMediaWindow;
// The built-in viewer: title, help folder, page and table of contents.
inline std::function<void(const QString& title, const QString& folder, const QString& page,
                          const XmlRef& toc)>
    RunTessera;
// The editor (0) or viewer (1) list editor, shown modally within the window.
inline std::function<void(QWidget* window, int dictkind)> EditAppList;
// Project-wide find and replace, shown modally within the window.
inline std::function<void(QWidget* window, ProjectDocument& project)> FindAndReplace;
// The page-templates manager, shown modally within the window.
inline std::function<void(QWidget* window)> PageTemplates;

// The link updater, shown modally within the window, offered after a
// source file was renamed, moved or deleted; returns when it has closed.
// Empty: no link check is made.
inline std::function<void(QWidget* window, const LinkChange& change, const XmlRef& toc)>
    LinkManager;

// Opens a page with the system's default handler (the system help viewer
// of the original platform). Empty: QDesktopServices.
inline std::function<void(const QString& file)> OpenWithSystem;
// Pops a menu up at a screen point and returns when it has closed. Empty:
// QMenu::exec. Tests record the menu instead.
inline std::function<void(QMenu* menu, const QPoint& at)> PopupMenu;

}  // namespace ProjectWinHooks

// Connects the project window to the project document's opening and
// creating routines and to the windows that look for it. Called once at
// program start.
void registerProjectWindow();
