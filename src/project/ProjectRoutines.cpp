#include "project/ProjectRoutines.h"

#include "core/CopyTree.h"
#include "core/FolderListing.h"
#include "core/QPGlobals.h"
#include "core/XMLGlobals.h"
#include "project/DefaultWorkshop.h"
#include "project/ProjectDocument.h"
#include "project/ProjectFile.h"
#include "project/XmlChecked.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

namespace {

std::unique_ptr<ProjectDocument>& headlessSlot() {
    static std::unique_ptr<ProjectDocument> project;
    return project;
}

bool closeProjectWindows() {
    if (ProjectHooks::CloseProjectWindows)
        return ProjectHooks::CloseProjectWindows();
    auto& project = headlessSlot();
    if (project && !project->ConfirmClose())
        return false;
    project.reset();
    return true;
}

ProjectDocument* newProjectWindow() {
    ProjectDocument* project = nullptr;
    if (ProjectHooks::NewProjectWindow) {
        project = ProjectHooks::NewProjectWindow();
    } else {
        headlessSlot() = std::make_unique<ProjectDocument>();
        project = headlessSlot().get();
    }
    if (!project)
        throw QPError("The project window could not be created.");
    // The window's open event starts the project as not modified.
    QPGlobals::needtosave = false;
    return project;
}

void showProjectWindow(ProjectDocument& project, const QString& title) {
    if (ProjectHooks::ShowProjectWindow)
        ProjectHooks::ShowProjectWindow(project, title);
}

void alertCannotOpen() {
    QPGlobals::AlertWarning(
        QStringLiteral("The Quillpath project file could not be opened."),
        QStringLiteral("Make sure the file you are trying to open is a valid Quillpath project "
                       "and has not been corrupted."));
}

void alertCannotCreate(const QString& detail) {
    QPGlobals::AlertWarning(QStringLiteral("A new Quillpath project could not be created."),
                            detail);
}

const QString kCheckPermissions = QStringLiteral("Please check your user permissions and try again.");

// A project name that cannot be a file name in the project folder.
bool unusableName(const QString& name) {
    return name.contains(QLatin1Char('/')) || name.contains(QChar(0)) ||
           name == QLatin1String(".") || name == QLatin1String("..");
}

bool sameFolder(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// The project's "Source" folder: the caller's own when it is that folder,
// else a new one holding copies of the page set. Empty when it cannot be
// created.
QString settleSourceFolder(const QString& folder, const QString& sourceFolder) {
    const QString source = QDir(folder).filePath(QStringLiteral("Source"));
    if (sameFolder(sourceFolder, source))
        return source;
    if (!QDir().mkpath(source))
        return {};
    if (sourceFolder.isEmpty() || !QFileInfo(sourceFolder).isDir())
        return source;
    // The received folder is the link folder of the whole import: a link
    // to a file anywhere in it is copied, one out of it is left out.
    CopyOptions options;
    options.linkFolder = sourceFolder;
    CopyReport all;
    for (const QFileInfo& item : listFolderSorted(sourceFolder)) {
        const CopyReport report = copyTree(item.filePath(), source, options);
        all.issues.insert(all.issues.end(), report.issues.begin(), report.issues.end());
        all.copiedFiles += report.copiedFiles;
    }
    if (!all.ok())
        QPGlobals::AlertWarning(
            QStringLiteral("Some items could not be copied into the new project's Source folder."),
            all.message());
    return source;
}

}  // namespace

ProjectDocument* headlessProject() {
    return headlessSlot().get();
}

void releaseHeadlessProject() {
    headlessSlot().reset();
}

namespace QPGlobals {

void OpenQPProject(const QString& file) {
    try {
        if (!closeProjectWindows())
            return;
        QByteArray text;
        switch (projectfile::readProjectText(file, &text)) {
        case projectfile::ReadStatus::Ok:
            break;
        case projectfile::ReadStatus::OlderFormat:
            AlertWarning(
                QStringLiteral(
                    "This older project format is not compatible with this Quillpath version."),
                QStringLiteral("You must first convert this QPJ file into the new project format "
                               "using the free utility."));
            return;
        case projectfile::ReadStatus::Missing:
        case projectfile::ReadStatus::Unreadable:
            alertCannotOpen();
            return;
        }
        // Parsed before any window exists, so a broken file opens nothing.
        auto document = projectfile::parse(text);
        text.clear();
        if (!document) {
            AlertWarning(QStringLiteral("The project file's XML data could not be read."),
                         QStringLiteral("Make sure the QPJ file you are trying to open is a valid "
                                        "Quillpath project (XML-based format)."));
            return;
        }
        const QString path = QFileInfo(file).absoluteFilePath();
        ProjectDocument* project = newProjectWindow();
        project->adoptDocument(std::move(document));
        project->bindAllSections(path);
        project->qpjfile = path;
        const QString name = projectfile::projectNameOf(path);
        XMLGlobals::UpdateRecentList(path);
        project->projectname = name;
        showProjectWindow(*project, QStringLiteral("Quillpath Project: ") + name);
    } catch (const std::exception&) {
        alertCannotOpen();
    }
}

void NewQPProject(const QString& folder, const QString& name, const QString& sourceFolder,
                  int mode) {
    ProjectDocument* project = nullptr;
    // A window created before a failure stays open with what it has: shown
    // and marked modified, so it is never a hidden receiver of broadcasts
    // and the next open asks about it like any other. It is not recorded in
    // the recent list.
    auto keepFailed = [&] {
        if (!project)
            return;
        project->projectname = name;
        project->NeedSaving(true);
        showProjectWindow(*project, QStringLiteral("Quillpath Project: ") + name);
    };
    try {
        if (!closeProjectWindows())
            return;
        if (folder.isEmpty() || unusableName(name)) {
            alertCannotCreate(kCheckPermissions);
            return;
        }
        const QString file = QDir(folder).absoluteFilePath(name + QStringLiteral(".qpj"));
        project = newProjectWindow();
        project->qpjfile = file;
        // Parsed the way a project file is read, so the saved file has the
        // skeleton's line ends.
        QByteArray skeleton = newProjectSkeleton();
        projectfile::dropFirstLineEnd(skeleton);
        project->SetXMLDocProject(skeleton);
        const QString source = settleSourceFolder(folder, sourceFolder);
        project->SetXMLNewSource(source);
        project->SetXMLNewTOC(mode);
        project->SetXMLNewWorkshop();
        project->SetXMLNewPubWeb();
        project->SetXMLNewPubApple();
        project->SetXMLNewPubMSHH();
        project->SetXMLNewPubTes();
        project->SetXMLNewPubPDF();
        project->SaveProject();
        XMLGlobals::UpdateRecentList(file);
        project->projectname = name;
        showProjectWindow(*project, QStringLiteral("Quillpath Project: ") + name);
    } catch (const XmlError&) {
        alertCannotCreate(QStringLiteral("Please report this NewQPProject XML error to ") +
                          supportcontact);
        keepFailed();
    } catch (const std::exception&) {
        alertCannotCreate(kCheckPermissions);
        keepFailed();
    }
}

}  // namespace QPGlobals
