/*
 * Fills the function slots through which lower-level code reaches the windows, so that code can
 * open a window without knowing its class. connectProgramHooks stores window factories, lambdas
 * and static functions, to be run when a menu command, project routine or publisher calls its
 * slot. The hook lambdas capture nothing: they find their window from the arguments, from the
 * lists of open windows or from the shared viewer engine. Where a window could be destroyed during
 * a modal run or a search, the pointer used afterwards is a QPointer. disconnectProgramHooks sets
 * the slots back to empty.
 */
#include "start/ProgramHooks.h"

#include "app/AppHooks.h"
#include "app/FocusReturn.h"
#include "app/MenuGlobals.h"
#include "app/QPApp.h"
#include "app/WindowList.h"
#include "authoring/HTMLDefWin.h"
#include "authoring/SpCharPal.h"
#include "authoring/TemplateWin.h"
#include "codewindow/CodeWin.h"
#include "codewindow/CodeWinHooks.h"
#include "codewindow/MediaWin.h"
#include "core/CoreHooks.h"
#include "core/FileHelpers.h"
#include "core/Prompts.h"
#include "core/QPGlobals.h"
#include "dialogs/ArrayWin.h"
#include "dialogs/DialogWindows.h"
#include "items/FarsightWin.h"
#include "project/ProjectRoutines.h"
#include "projectwindow/ProjectWin.h"
#include "projectwindow/ProjectWinHooks.h"
#include "projectwindow/SourceFileOps.h"
#include "publish/applehelp/PubAppleWin.h"
#include "publish/pdf/PubPDFWin.h"
#include "publish/htmlhelp/PubMSHHWin.h"
#include "publish/tessera/PubTesWin.h"
#include "publish/web/PubWebWin.h"
#include "tools/FRSearchWin.h"
#include "tools/LinkManWin.h"
#include "viewer/TesseraEngine.h"
#include "viewer/TesseraGlobals.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>

namespace {

// The application-list editor as a sheet over the window; rebuilds the
// list's submenus once it has closed, whoever opened it.
void editAppList(QWidget* window, int dictkind) {
    MenuGlobals::closeWindows(QStringLiteral("ArrayWin"));
    // Kind 0 means the editor list; any other value is treated as the viewer list, here and in the
    // menu rebuild at the end.
    const bool editors = dictkind == 0;
    QPointer<ArrayWin> sheet = new ArrayWin(window);
    sheet->setWindowTitle(editors ? QStringLiteral("Modify Editor List")
                                  : QStringLiteral("Modify Viewer List"));
    sheet->ArrayLabel->setText(editors
                                   ? QStringLiteral("Add/Remove Editors in the \"Edit Page\" menu.")
                                   : QStringLiteral("Add/Remove Viewers in the \"Preview\" menu."));
    // Populate takes no argument, so the kind must be in place before the call.
    sheet->dictkind = dictkind;
    sheet->Populate();
    Prompts::current().runModal(sheet);
    // The sheet is a child of the window and goes with it if that is destroyed during the modal
    // run; the QPointer is then null and nothing is left to delete.
    if (sheet)
        sheet->deleteLater();
    if (editors)
        ProjectWin::BuildEditorMenu();
    else
        ProjectWin::BuildViewerMenu();
}

// Gathers the windows into a list of its own, hidden ones included, so a caller may close windows
// while it walks the result.
QList<ProjectWin*> projectWindows() {
    QList<ProjectWin*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<ProjectWin*>(w))
            out << p;
    return out;
}

}  // namespace

void connectProgramHooks() {
    for (const auto& [name, factory] : dialogWindowFactories())
        MenuGlobals::setWindowFactory(name, factory);
    CoreHooks::AgreeWin = runAgreement;
    QPApp::CreateViewerEngine = [] { TesseraGlobals::createEngine(); };
    QPApp::SetViewerGeometry = [](int width, int height, int top, int left) {
        TesseraGlobals::setGeometry(width, height, top, left);
    };

    // Goes on after a refusal: with three visible windows of which the second refuses, the first
    // and third are still asked to close and the result is false. Hidden windows are passed over,
    // so with none visible the result is true.
    ProjectHooks::CloseProjectWindows = [] {
        bool allClosed = true;
        for (ProjectWin* w : projectWindows()) {
            if (!w->isVisible())
                continue;
            if (!w->close())
                allClosed = false;
        }
        return allClosed;
    };
    // The returned document is a member of the new window, so it lives only as long as that window
    // and must not be deleted by the caller. ShowProjectWindow later finds the window again from
    // the document's address.
    ProjectHooks::NewProjectWindow = []() -> ProjectDocument* {
        auto* window = new ProjectWin;
        return &window->doc;
    };
    ProjectHooks::ShowProjectWindow = [](ProjectDocument& project, const QString& title) {
        if (ProjectWin* window = ProjectWin::owning(&project))
            window->showProject(title);
    };
    ProjectWinHooks::ModalPublishers.insert(
        QStringLiteral("Web-based Help"), [](const PublishInputs& in) -> QDialog* {
            // Without a project the dialog gets an empty project path.
            return PubWebWin::create(in.parent, in.settings, in.sourceFolder, in.toc,
                                     in.project ? in.project->qpjfile : QString());
        });
    ProjectWinHooks::ModalPublishers.insert(QStringLiteral("Tessera 4"), [](const PublishInputs& in) -> QDialog* {
        return PubTesWin::create(in.parent, in.settings, in.sourceFolder, in.toc,
                                 in.project ? in.project->qpjfile : QString());
    });
    AppHooks::RunTessera = [](const QString& title, const QString& folder, const QString& page,
                                     const XmlRef& toc) {
        // The engine is made on first use. Folder and title are set before Run, which receives
        // only the page and the contents.
        if (!TesseraGlobals::Tessera)
            TesseraGlobals::createEngine();
        TesseraGlobals::Tessera->HelpFolder = folder;
        TesseraGlobals::Tessera->HelpTitle = title;
        TesseraGlobals::Tessera->Run(page, toc);
    };
    AppHooks::EditAppList = editAppList;
    // Has a slot of its own: it yields a plain QWidget where the map's publishers yield a QDialog,
    // and it takes the project's name in place of its file path.
    ProjectWinHooks::PdfPublisher = [](const PublishInputs& in) -> QWidget* {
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
        // The loop does not stop at the first match, so with several project windows open the one
        // furthest back is returned. No project window gives an empty result.
        ProjectWin* found = nullptr;
        for (QWidget* w : WindowList::frontToBack())
            if (auto* p = qobject_cast<ProjectWin*>(w))
                found = p;
        if (!found)
            return std::nullopt;
        return FarsightWin::Target{found, found->doc.qpjxmlworkshop, &found->doc};
    };
    ProjectWinHooks::OpenMediaWindow = &MediaWin::open;
    ProjectWinHooks::FindAndReplace = [](QWidget* window, ProjectDocument& project) {
        // The callbacks run later, from the search sheet, when the project window may be gone; the
        // QPointer then turns them into no-ops. A window that is not a ProjectWin gives null from
        // the start.
        QPointer<ProjectWin> owner = qobject_cast<ProjectWin*>(window);
        FRSearchWin::FindAndReplace(
            window, project.qpjxmltoc, project.pjdir,
            [owner](const QString& file) {
                if (owner)
                    owner->ViewProjectFile(file, QStringLiteral("none"));
            },
            [owner](const XmlRef& entry) {
                if (owner)
                    owner->OpenResTOC(entry);
            });
    };
    ProjectWinHooks::LinkManager = [](QWidget* window, const LinkChange& change, const XmlRef& toc) {
        auto* owner = qobject_cast<ProjectWin*>(window);
        LinkManWin::LinkManager(window, change.file, change.oldPath, change.newPath, change.kind, toc,
                                owner ? owner->pjdir() : QString());
    };
    FocusReturn::track();
    ProjectWinHooks::OpenCodeWindow = [](const QString& file, const XmlRef& toc, const QString& source) {
        // A failed open has two meanings: `declined` marks one that was turned down, which needs
        // no message; any other failure raises the alert.
        bool declined = false;
        if (!CodeWin::open(file, toc, source, &declined) && !declined)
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
    ProjectWinHooks::NewHTMLPage = [](QWidget* window, const QString& file) {
        // The dialog writes the page and reports it by broadcast.
        QPointer<HTMLDefWin> dialog = new HTMLDefWin(window);
        dialog->defpage = file;
        dialog->setWindowTitle(QFileInfo(file).fileName());
        Prompts::current().runModal(dialog);
        if (dialog)
            dialog->deleteLater();
    };
}

void disconnectProgramHooks() {
    for (const auto& entry : dialogWindowFactories())
        MenuGlobals::setWindowFactory(entry.first, nullptr);
    CoreHooks::AgreeWin = nullptr;
    QPApp::CreateViewerEngine = nullptr;
    QPApp::SetViewerGeometry = nullptr;
    ProjectHooks::CloseProjectWindows = nullptr;
    ProjectHooks::NewProjectWindow = nullptr;
    ProjectHooks::ShowProjectWindow = nullptr;
    // One clear drops the four publisher dialogs, which were inserted one by one.
    ProjectWinHooks::ModalPublishers.clear();
    ProjectWinHooks::PdfPublisher = nullptr;
    ProjectWinHooks::OpenCodeWindow = nullptr;
    ProjectWinHooks::OpenMediaWindow = nullptr;
    ProjectWinHooks::FindAndReplace = nullptr;
    ProjectWinHooks::PageTemplates = nullptr;
    ProjectWinHooks::LinkManager = nullptr;
    ProjectWinHooks::NewHTMLPage = nullptr;
    AppHooks::RunTessera = nullptr;
    AppHooks::EditAppList = nullptr;
    FarsightWin::findProjectWindow = nullptr;
    QPGlobals::OpenCodeWindowFiles = nullptr;
    CodeWinHooks::SpecialCharacters = nullptr;
}
