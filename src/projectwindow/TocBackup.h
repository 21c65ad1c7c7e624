#pragma once

#include "core/XmlRef.h"

#include <QByteArray>
#include <QDate>
#include <QString>

class ProjectDocument;

// The table-of-contents backup file: the `helpbook` element alone, written by
// Export TOC and read back, with the upgrades of older files, by Replace TOC.
namespace TocBackup {

// The declaration, one line end, then the element exactly as serialised.
QByteArray exportText(pugi::xml_node helpbook);

// "QPTOC_" + the date as yyyy-MM-dd + ".xml".
QString defaultExportName(const QDate& date);

// The text-level upgrades of an older backup file, in order: every "*"
// removed; a `desc="undefined"` put before every "/>" when no ` desc="`
// occurs; "<helpbook>" named "Default" when no "<helpbook name=" occurs.
QByteArray upgradeText(QByteArray text);

struct ReplaceResult {
    enum class Status {
        Replaced,
        NotXml,        // the upgraded text is not well-formed XML
        NoHelpbook,    // no `helpbook` at the root of the file
        NoCurrentToc,  // the project's TOC holds no `helpbook` to replace
    };
    Status status = Status::NotXml;
    QString error;  // the parser's message for NotXml
};

// Puts the file's `helpbook` in place of the project's one(s) of the bound
// name, then binds the whole project again from its text. A project whose
// table of contents is not bound gets the imported `helpbook` appended to
// its `TOC` element (created when missing). Marks nothing modified.
// Throws XmlError when the document refuses a node.
ReplaceResult replaceToc(ProjectDocument& project, const QByteArray& fileText);

}  // namespace TocBackup
