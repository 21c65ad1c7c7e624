/*
 * Connects function hooks to the concrete windows, so that code which only knows the hooks can
 * open publishers, editors and project windows without including their classes.
 * registerProjectWindow does all the connecting in one call and opens nothing itself; the lambdas
 * run later, when a command calls its hook. A project is opened in two steps through these hooks:
 * one creates a hidden window and hands out its document, the other finds the window again from
 * that document and shows it. The two helpers before it serve the application-list hook and the
 * closing of project windows.
 */
#include "app/MenuGlobals.h"
#include "app/WindowList.h"
#include "authoring/SpCharPal.h"
#include "authoring/TemplateWin.h"
#include "codewindow/CodeWin.h"
#include "codewindow/CodeWinHooks.h"
#include "codewindow/MediaWin.h"
#include "core/FileHelpers.h"
#include "core/Prompts.h"
#include "core/QPGlobals.h"
#include "dialogs/ArrayWin.h"
#include "items/FarsightWin.h"
#include "project/ProjectRoutines.h"
#include "projectwindow/ProjectWin.h"
#include "projectwindow/ProjectWinHooks.h"
#include "publish/applehelp/PubAppleWin.h"
#include "publish/pdf/PubPDFWin.h"
#include "publish/htmlhelp/PubMSHHWin.h"
#include "publish/tessera/PubTesWin.h"
#include "publish/web/PubWebWin.h"
#include "viewer/TesseraEngine.h"
#include "viewer/TesseraGlobals.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>

namespace {

// The application-list editor as a sheet over the window; rebuilds the
// list's submenus once it has closed, whoever opened it.
void editAppList(QWidget* window, int dictkind) {
    // Must come before the new sheet is made, or the sheet would be among the windows closed by
    // this name.
    MenuGlobals::closeWindows(QStringLiteral("ArrayWin"));
    // Kind 0 is the editor list; every other value is treated as the viewer list.
    const bool editors = dictkind == 0;
    // A QPointer, because the sheet is a child of the window and may be destroyed with it while
    // the modal loop runs; the check after runModal then skips the deletion.
    QPointer<ArrayWin> sheet = new ArrayWin(window);
    sheet->setWindowTitle(editors ? QStringLiteral("Modify Editor List")
                                  : QStringLiteral("Modify Viewer List"));
    sheet->ArrayLabel->setText(editors
                                   ? QStringLiteral("Add/Remove Editors in the \"Edit Page\" menu.")
                                   : QStringLiteral("Add/Remove Viewers in the \"Preview\" menu."));
    sheet->dictkind = dictkind;
    sheet->Populate();
    Prompts::current().runModal(sheet);
    if (sheet)
        sheet->deleteLater();
    // Runs even if the sheet is already gone, since both builders are static and need no window.
    if (editors)
        ProjectWin::BuildEditorMenu();
    else
        ProjectWin::BuildViewerMenu();
}

// Collects the windows into a list of its own, hidden ones included; Qt gives top-level widgets in
// no particular order.
QList<ProjectWin*> projectWindows() {
    QList<ProjectWin*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<ProjectWin*>(w))
            out << p;
    return out;
}

}  // namespace

void registerProjectWindow() {
    ProjectHooks::CloseProjectWindows = [] {
        bool allClosed = true;
        // A refusal does not stop the loop: with three visible windows of which the second
        // refuses, the third is still asked and the result is false. With no visible window the
        // result is true.
        for (ProjectWin* w : projectWindows()) {
            // Skips windows that were created but not yet shown.
            if (!w->isVisible())
                continue;
            if (!w->close())
                allClosed = false;
        }
        return allClosed;
    };
    ProjectHooks::NewProjectWindow = []() -> ProjectDocument* {
        auto* window = new ProjectWin;
        // The document is a member of the window, so the pointer is valid only as long as the
        // window lives and must never be deleted by the caller.
        return &window->doc;
    };
    ProjectHooks::ShowProjectWindow = [](ProjectDocument& project, const QString& title) {
        // Does nothing when no window owns the document.
        if (ProjectWin* window = ProjectWin::owning(&project))
            window->showProject(title);
    };
    // The key must match the kind text exactly, as it is the only link between command and
    // publisher. A missing project gives an empty project file path.
    ProjectWinHooks::ModalPublishers.insert(
        QStringLiteral("Web-based Help"), [](const PublishInputs& in) -> QDialog* {
            return PubWebWin::create(in.parent, in.settings, in.sourceFolder, in.toc,
                                     in.project ? in.project->qpjfile : QString());
        });
    ProjectWinHooks::ModalPublishers.insert(QStringLiteral("Tessera 4"), [](const PublishInputs& in) -> QDialog* {
        return PubTesWin::create(in.parent, in.settings, in.sourceFolder, in.toc,
                                 in.project ? in.project->qpjfile : QString());
    });
    ProjectWinHooks::RunTessera = [](const QString& title, const QString& folder, const QString& page,
                                     const XmlRef& toc) {
        // The engine is created on first use and then shared, so each run replaces the folder and
        // title of the one before. Both are set before Run starts the page.
        if (!TesseraGlobals::Tessera)
            TesseraGlobals::createEngine();
        TesseraGlobals::Tessera->HelpFolder = folder;
        TesseraGlobals::Tessera->HelpTitle = title;
        TesseraGlobals::Tessera->Run(page, toc);
    };
    ProjectWinHooks::EditAppList = editAppList;
    ProjectWinHooks::PdfPublisher = [](const PublishInputs& in) -> QWidget* {
        // Unlike the modal publishers, this one gets the project's name and not its file path.
        return PubPDFWin::create(in.parent, in.settings, in.sourceFolder, in.toc, in.projectName);
    };
    ProjectWinHooks::ModalPublishers.insert(
        QStringLiteral("Microsoft HTML Help"), [](const PublishInputs& in) -> QDialog* {
            return PubMSHHWin::create(in.parent, in.settings, in.sourceFolder, in.toc,
                                      in.project ? in.project->qpjfile : QString());
        });
    ProjectWinHooks::ModalPublishers.insert(
        QStringLiteral("Apple Help"), [](const PublishInputs& in) -> QDialog* {
            return PubAppleWin::create(in.parent, in.settings, in.sourceFolder, in.toc,
                                       in.project ? in.project->qpjfile : QString());
        });
    FarsightWin::findProjectWindow = []() -> std::optional<FarsightWin::Target> {
        ProjectWin* found = nullptr;
        for (QWidget* w : WindowList::frontToBack())
            if (auto* p = qobject_cast<ProjectWin*>(w))
                found = p;
        if (!found)
            return std::nullopt;
        // The target points into the window's own document, so it must not outlive the window.
        return FarsightWin::Target{found, found->doc.qpjxmlworkshop, &found->doc};
    };
    ProjectWinHooks::OpenMediaWindow = &MediaWin::open;
    ProjectWinHooks::OpenCodeWindow = [](const QString& file, const XmlRef& toc, const QString& source) {
        if (!CodeWin::open(file, toc, source))
            QPGlobals::AlertWarning(QStringLiteral("The selected file cannot be opened."),
                                    QStringLiteral("The file is either missing, invalid or corrupt. "
                                                   "Check to make sure the file is a valid file type "
                                                   "and has not been moved or deleted."));
    };
    QPGlobals::OpenCodeWindowFiles = [] {
        QStringList files;
        for (CodeWin* window : CodeWin::openWindows())
            files << window->docfile;
        return files;
    };
    ProjectWinHooks::PageTemplates = &TemplateWin::showManager;
    CodeWinHooks::SpecialCharacters = &SpCharPal::open;
}
