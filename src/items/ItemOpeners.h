#pragma once

#include "core/XmlRef.h"

#include <QList>
#include <QString>

class ProjectDocument;
class QWidget;

// How the project window opens the item editors: each opener creates a fresh
// editor, configures it for a new or an existing entry, shows it as a sheet
// of the window through Prompts::runModal and returns the result code. The
// editor reports what it saved by broadcast.
namespace ItemOpeners {

// The preset location of a new page or chapter: the one selected row's
// chapter, or its parent for a page; the root with no or several rows.
XmlRef tocPreset(const XmlRef& root, const QList<XmlRef>& selectedRows);
// The preset category of a new item: the one selected row's Category, or
// the category holding a selected item; the Workshop element otherwise.
XmlRef workshopPreset(const XmlRef& workshop, const QList<XmlRef>& selectedRows);

// "New Page"; with a file (a dropped source file, a new page to list) its
// source path fills the source field.
int TOCTopicPageNew(ProjectDocument& project, QWidget* window, const XmlRef& location,
                    const QString& file = QString(), const QString& title = QString());
// A source file dropped on the table of contents, or a new page that asks
// for an entry: closes any open new-page dialog, then opens a new page
// editor with the file's source path (and the page's title, when given).
int AddTopicPage(ProjectDocument& project, QWidget* window, const XmlRef& location,
                 const QString& file, const QString& title = QString());
// "New Chapter".
int TOCTopicChapNew(ProjectDocument& project, QWidget* window, const XmlRef& location);
// "Edit Topic" on a page or chapter element; any other element opens nothing
// and gives QDialog::Rejected.
int TOCTopicEdit(ProjectDocument& project, QWidget* window, const XmlRef& entry);

// A page or chapter opened from the project-wide find results: closes the
// find and replace window first, then as TOCTopicEdit.
int OpenResTOC(ProjectDocument& project, QWidget* window, const XmlRef& entry);

int WorkshopDocNew(ProjectDocument& project, QWidget* window, const XmlRef& category);
int WorkshopURLNew(ProjectDocument& project, QWidget* window, const XmlRef& category);
int WorkshopCatNew(ProjectDocument& project, QWidget* window);
int WorkshopDocEdit(ProjectDocument& project, QWidget* window, const XmlRef& item);
int WorkshopURLEdit(ProjectDocument& project, QWidget* window, const XmlRef& item);
int WorkshopCatEdit(ProjectDocument& project, QWidget* window, const XmlRef& category);

}  // namespace ItemOpeners
