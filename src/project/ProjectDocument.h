#pragma once

#include "core/XmlRef.h"
#include "project/PublisherDefaults.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <pugixml.hpp>

// The open project: its parsed document, the references to its sections and
// the operations that parse, bind, repair, create, save and mark it. The
// project window owns one and forwards its operations to it; everything
// here works without a window. What the window shows goes out through the
// hooks (an empty hook does nothing).
//
// Every operation reports its own failures through the alert routines and
// lets the caller go on, except SaveProject, which throws.
class ProjectDocument {
public:
    struct Hooks {
        // The source folder `pjdir` was set: list it (ProjectBrowser.Populate).
        std::function<void()> Populate;
        // `qpjxmltoc` was bound: refill the table-of-contents list.
        std::function<void()> PopulateTOCList;
        // `qpjxmlworkshop` was bound: refill the workshop list.
        std::function<void()> PopulateWorkList;
        // The modified flag changed: show it in the window.
        std::function<void(bool modified)> SetWindowModified;
    };

    ProjectDocument() = default;
    ProjectDocument(const ProjectDocument&) = delete;
    ProjectDocument& operator=(const ProjectDocument&) = delete;

    Hooks hooks;

    QString projectname;
    QString qpjfile;  // absolute path of the project file; empty: none
    std::shared_ptr<pugi::xml_document> qpjxmldoc;
    XmlRef qpjxmlsource;
    XmlRef qpjxmltoc;
    XmlRef qpjxmlworkshop;
    XmlRef qpjxmlpubweb;
    XmlRef qpjxmlpubapple;
    XmlRef qpjxmlpubmshh;
    XmlRef qpjxmlpubtes;
    XmlRef qpjxmlpubpdf;

    // The source folder shown in the source-file list (ListFiles.pjdir).
    QString pjdir;

    // --- Document --------------------------------------------------------

    // Parses the text into a new `qpjxmldoc`; on failure keeps the old one
    // and alerts. Section references are not touched.
    void SetXMLDocProject(const QByteArray& text);
    // Takes a document already parsed (the open parses before it creates
    // the window).
    void adoptDocument(std::shared_ptr<pugi::xml_document> document);
    // The bytes SaveProject writes.
    QByteArray serialized() const;
    // Writes the project file atomically and clears the modified flag.
    // Without a project file nothing happens. Throws QPError when the file
    // cannot be written; the old file and the flag are then unchanged.
    void SaveProject();
    // Sets the program's modified flag and the window's mark.
    void NeedSaving(bool flag);
    // The question before the window closes. True when it may close: not
    // modified, saved, or "Don't Save". A failed save is reported and keeps
    // it open.
    bool ConfirmClose();

    // --- Binding a parsed document ----------------------------------------

    // Re-parses the text and binds every section again. A text that does
    // not parse keeps the current document and binds it again.
    void ResetXMLProjectAll(const QByteArray& text);
    // The eight binders, in the order an open runs them.
    void bindAllSections(const QString& sourceAnchor);
    void SetXMLOpenSource(const QString& anchor);
    void SetXMLOpenTOC();
    void SetXMLOpenWorkshop();
    void SetXMLOpenPubWeb() { SetXMLOpenPub(PublisherFormat::WebHelp); }
    void SetXMLOpenPubApple() { SetXMLOpenPub(PublisherFormat::AppleHelp); }
    void SetXMLOpenPubMSHH() { SetXMLOpenPub(PublisherFormat::MSHH); }
    void SetXMLOpenPubTes() { SetXMLOpenPub(PublisherFormat::Tessera); }
    void SetXMLOpenPubPDF() { SetXMLOpenPub(PublisherFormat::PDF); }
    void SetXMLOpenPub(PublisherFormat format);

    // --- Filling a new document --------------------------------------------

    void SetXMLNewSource(const QString& folder);
    void SetXMLNewTOC(int mode);
    void SetXMLNewWorkshop();
    void SetXMLNewPubWeb() { SetXMLNewPub(PublisherFormat::WebHelp); }
    void SetXMLNewPubApple() { SetXMLNewPub(PublisherFormat::AppleHelp); }
    void SetXMLNewPubMSHH() { SetXMLNewPub(PublisherFormat::MSHH); }
    void SetXMLNewPubTes() { SetXMLNewPub(PublisherFormat::Tessera); }
    void SetXMLNewPubPDF() { SetXMLNewPub(PublisherFormat::PDF); }
    void SetXMLNewPub(PublisherFormat format);

    // --- Table of contents --------------------------------------------------

    // Appends an empty `helpbook` of that name to TOC and binds it.
    void GenerateNewTOC(const QString& name);
    // The same, filled from the source folder's tree.
    void GenerateTSTOC(const QString& name);
    // Appends the chapters and pages of `folder` to `parent`; `prefix` is
    // the encoded source path of the folder, ending in "/".
    void GenerateTSTOCSub(const XmlRef& parent, const QString& folder, const QString& prefix);

    // --- Publishing -------------------------------------------------------

    // True when no reserved output name is at the top of the source folder.
    // A missing source folder is reported and gives false.
    bool CheckPubNames() const;

    // The cached settings element of a format.
    XmlRef& publisherRef(PublisherFormat format);

    // Sets `pjdir` and lists it.
    void setSourceFolder(const QString& folder);

private:
    void bindField(XmlRef& field, const pugi::xpath_query& query) const;
    void walkFolder(pugi::xml_node parent, const QString& folder, const QString& prefix,
                    QSet<QString>& ancestors);
    void walkSubFolder(pugi::xml_node parent, const QString& folder, const QString& prefix,
                       QSet<QString>& ancestors);
    const std::shared_ptr<pugi::xml_document>& requireDocument() const;
};
