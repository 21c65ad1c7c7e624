#pragma once

#include "core/XmlRef.h"

#include <QHash>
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

// Windows of folders above the project window that it opens. Connected when
// the program starts; while one is empty the command that needs it tells
// the user "This command is not available yet.". The services the code
// window calls too are in app/AppHooks.h.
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
// Project-wide find and replace, shown modally within the window.
inline std::function<void(QWidget* window, ProjectDocument& project)> FindAndReplace;
// The page-templates manager, shown modally within the window.
inline std::function<void(QWidget* window)> PageTemplates;

// The link updater, shown modally within the window, offered after a
// source file was renamed, moved or deleted; returns when it has closed.
// Empty: no link check is made.
inline std::function<void(QWidget* window, const LinkChange& change, const XmlRef& toc)>
    LinkManager;

// The new-page dialog (page defaults) for a file about to be made, shown
// modally within the window.
inline std::function<void(QWidget* window, const QString& file)> NewHTMLPage;

}  // namespace ProjectWinHooks
