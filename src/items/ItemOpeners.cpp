/*
 * Turns commands of the project window into modal item editors. An opener creates the editor,
 * marks it as new or fills it from an existing element, and passes it to show(), which attaches
 * the project, runs it and schedules its deletion. Page and chapter editors work on the project's
 * table of contents tree, the others on its workshop tree. The two preset functions turn a row
 * selection into the location that the openers for new entries take.
 */
#include "items/ItemOpeners.h"

#include "app/MenuGlobals.h"
#include "core/Prompts.h"
#include "items/TChapWin.h"
#include "items/TPageWin.h"
#include "items/WorkCatWin.h"
#include "items/WorkDocWin.h"
#include "items/WorkURLWin.h"
#include "project/ProjectDocument.h"

#include <QLineEdit>
#include <QPointer>
#include <cstring>

namespace ItemOpeners {

namespace {
// The null test has to come first, as the name is read through the reference. The comparison is
// case-sensitive: "category" does not match "Category".
bool named(const XmlRef& ref, const char* name) {
    return !ref.isNull() && std::strcmp(ref->name(), name) == 0;
}

// Shows the editor modally and lets it go once the event loop is back.
int show(ItemEditor* editor, ProjectDocument& project) {
    // Set only now, after the opener has filled the editor, so filling steps such as Populate
    // cannot count on it.
    editor->project = &project;
    // The editor can be destroyed during the modal run, for example with its parent window; the
    // guard is null then and deleteLater is skipped.
    const QPointer<ItemEditor> guard(editor);
    const int result = Prompts::current().runModal(editor);
    if (guard)
        guard->deleteLater();
    return result;
}
}  // namespace

// Falls back to root unless exactly one usable row is selected. A chapter row stands for itself; a
// page inside a chapter gives that chapter, and a page directly under the root gives the root.
XmlRef tocPreset(const XmlRef& root, const QList<XmlRef>& selectedRows) {
    if (selectedRows.size() != 1 || selectedRows.first().isNull())
        return root;
    const XmlRef& row = selectedRows.first();
    if (named(row, "chapter"))
        return row;
    return row.at(row->parent());
}

// Same scheme as tocPreset, with "Category" as the container: a selected document or link gives
// the element that holds it.
XmlRef workshopPreset(const XmlRef& workshop, const QList<XmlRef>& selectedRows) {
    if (selectedRows.size() != 1 || selectedRows.first().isNull())
        return workshop;
    const XmlRef& row = selectedRows.first();
    if (named(row, "Category"))
        return row;
    return row.at(row->parent());
}

int TOCTopicPageNew(ProjectDocument& project, QWidget* window, const XmlRef& location,
                    const QString& file, const QString& title) {
    auto* editor = new TPageWin(window);
    // The source folder and the new-entry flag are set before the menu and fields are filled.
    editor->sourcewell = project.pjdir;
    editor->brandnew = true;
    editor->PopLocMenu(project.qpjxmltoc, location);
    if (!file.isEmpty())
        editor->FillSourceField(file);
    // Comes after the source field, so a title that was passed in has the last word.
    if (!title.isEmpty())
        editor->TitleField->setText(title);
    return show(editor, project);
}

int AddTopicPage(ProjectDocument& project, QWidget* window, const XmlRef& location,
                 const QString& file, const QString& title) {
    // Must come before the page editor opens, because the call below returns only after that
    // editor is finished.
    MenuGlobals::closeWindows(QStringLiteral("HTMLDefWin"));
    return TOCTopicPageNew(project, window, location, file, title);
}

int TOCTopicChapNew(ProjectDocument& project, QWidget* window, const XmlRef& location) {
    auto* editor = new TChapWin(window);
    editor->brandnew = true;
    editor->PopLocMenu(project.qpjxmltoc, location);
    return show(editor, project);
}

// The element name picks the editor. brandnew is not touched here, which is what sets an edit
// apart from the two openers for new entries.
int TOCTopicEdit(ProjectDocument& project, QWidget* window, const XmlRef& entry) {
    if (named(entry, "page")) {
        auto* editor = new TPageWin(window);
        editor->sourcewell = project.pjdir;
        editor->Populate(project.qpjxmltoc, entry);
        return show(editor, project);
    }
    if (named(entry, "chapter")) {
        auto* editor = new TChapWin(window);
        editor->Populate(project.qpjxmltoc, entry);
        return show(editor, project);
    }
    // No editor was created, so the caller gets the same answer as after a cancel.
    return QDialog::Rejected;
}

int OpenResTOC(ProjectDocument& project, QWidget* window, const XmlRef& entry) {
    MenuGlobals::closeWindows(QStringLiteral("FRSearchWin"));
    return TOCTopicEdit(project, window, entry);
}

int WorkshopDocNew(ProjectDocument& project, QWidget* window, const XmlRef& category) {
    auto* editor = new WorkDocWin(window);
    editor->setWindowTitle(QStringLiteral("New Document"));
    // The new-record flag is set before the menu is filled, and category is the entry to
    // preselect, usually from workshopPreset.
    editor->newdocrec = true;
    editor->PopCatMenu(project.qpjxmlworkshop, category);
    return show(editor, project);
}

int WorkshopURLNew(ProjectDocument& project, QWidget* window, const XmlRef& category) {
    auto* editor = new WorkURLWin(window);
    editor->setWindowTitle(QStringLiteral("New URL"));
    editor->newurlrec = true;
    editor->PopCatMenu(project.qpjxmlworkshop, category);
    return show(editor, project);
}

int WorkshopCatNew(ProjectDocument& project, QWidget* window) {
    auto* editor = new WorkCatWin(window);
    editor->setWindowTitle(QStringLiteral("New Category"));
    editor->newcatrec = true;
    // A new category takes no preset; it gets the Workshop element itself.
    editor->mainworknode = project.qpjxmlworkshop;
    return show(editor, project);
}

// Unlike TOCTopicEdit, the workshop editors do not test the element's name, so the caller must
// choose the opener that suits the item.
int WorkshopDocEdit(ProjectDocument& project, QWidget* window, const XmlRef& item) {
    auto* editor = new WorkDocWin(window);
    editor->Populate(project.qpjxmlworkshop, item);
    return show(editor, project);
}

int WorkshopURLEdit(ProjectDocument& project, QWidget* window, const XmlRef& item) {
    auto* editor = new WorkURLWin(window);
    editor->Populate(project.qpjxmlworkshop, item);
    return show(editor, project);
}

int WorkshopCatEdit(ProjectDocument& project, QWidget* window, const XmlRef& category) {
    auto* editor = new WorkCatWin(window);
    editor->Populate(project.qpjxmlworkshop, category);
    return show(editor, project);
}

}  // namespace ItemOpeners
