/*
 * Loads a project file into the pieces a publish run works on and finds publisher settings
 * elements in it. read() fills the document that settings() searches; without a document
 * settings() returns a null ref.
 */
#include "publish/common/PublishProject.h"

#include "core/QPError.h"
#include "core/QPGlobals.h"
#include "project/ProjectFile.h"

#include <QFileInfo>

XmlRef PublishProject::settings(const char* element) const {
    if (!document)
        return {};
    // In pugixml a child of a null node is again null, so a missing level needs no test of its
    // own.
    const pugi::xml_node publishers = document->child("QuillpathProject").child("Publishers");
    const pugi::xml_node node = publishers.child(element);
    return node ? XmlRef(document, node) : XmlRef();
}

PublishProject PublishProject::read(const QString& path) {
    QByteArray text;
    if (projectfile::readProjectText(path, &text) != projectfile::ReadStatus::Ok)
        throw QPError(QStringLiteral("The project file \"%1\" cannot be read.").arg(path));
    QString error;
    PublishProject p;
    p.document = projectfile::parse(text, &error);
    if (!p.document)
        throw QPError(QStringLiteral("The project file \"%1\" cannot be parsed: %2").arg(path, error));
    p.projectFile = QFileInfo(path).absoluteFilePath();
    const pugi::xml_node root = p.document->child("QuillpathProject");
    const pugi::xml_node helpbook = root.child("TOC").child("helpbook");
    if (!helpbook)
        throw QPError(QStringLiteral("The project file \"%1\" has no table of contents.").arg(path));
    p.helpbook = XmlRef(p.document, helpbook);
    p.sourceFolder = QPGlobals::LoadFileRef(root.child("Source"));
    // Without a usable saved reference, /work/guide/book.xml gets /work/guide/Source; the folder
    // is not checked for existence here.
    if (p.sourceFolder.isEmpty())
        p.sourceFolder = QFileInfo(path).absolutePath() + QStringLiteral("/Source");
    return p;
}
