/*
 * Keeps a project's XML document and the references to its sections, and takes it from text to
 * bound sections to a saved file. A text is parsed first, then the binders look up each section by
 * a fixed path, store a reference and call the hooks that refill the lists. A missing publisher
 * section is created with defaults, and a table of contents can be built by walking the source
 * folder. Binders and generators run inside guarded, so one failed step does not stop the next.
 * Binding must follow a change of document, because swapping it leaves the references as they
 * were.
 */
#include "project/ProjectDocument.h"

#include "core/FileHelpers.h"
#include "core/FolderListing.h"
#include "core/QPError.h"
#include "core/QPGlobals.h"
#include "core/SourcePaths.h"
#include "core/TextEncoding.h"
#include "project/ProjectFile.h"
#include "project/ReservedNames.h"
#include "project/XmlChecked.h"

#include <QDir>
#include <QFileInfo>
#include <map>

namespace {

QString reportLine(const char* routine) {
    return QStringLiteral("Please report this %1 error to ").arg(QString::fromLatin1(routine)) +
           QPGlobals::supportcontact;
}

// The alerts every routine of the document shows for a failure of its own
// body: an XML failure names the data, any other gives its message.
void reportFailure(const char* routine, const char* xmlHeadline, const std::exception& error) {
    // The cast gives null for any other exception type. An XmlError's own message is not shown;
    // the caller's headline takes its place.
    if (dynamic_cast<const XmlError*>(&error)) {
        QPGlobals::AlertWarning(QString::fromUtf8(xmlHeadline), reportLine(routine));
        return;
    }
    QPGlobals::AlertWarning(reportLine(routine),
                            QStringLiteral("ERROR: ") + QString::fromUtf8(error.what()));
}

// Runs a routine's body and turns a std::exception into an alert, so the caller carries on. A
// return inside the body leaves only the lambda, not the method around it; a result has to come
// out through a captured variable, as in SetXMLOpenPub.
template <typename Body>
void guarded(const char* routine, const char* xmlHeadline, Body&& body) {
    try {
        body();
    } catch (const std::exception& error) {
        reportFailure(routine, xmlHeadline, error);
    }
}

const char* const kNotAccessible = "The selected project or one of its components could not be accessed.";

// The key is a std::string copy, so a path from a temporary buffer, such as the one SetXMLOpenPub
// passes, may go away after the call. The returned reference stays valid because the map owns each
// query until the program ends. No lock guards the map.
const pugi::xpath_query& query(const char* path) {
    // Compiled once per path; the paths are fixed texts.
    static std::map<std::string, std::unique_ptr<pugi::xpath_query>> cache;
    auto& slot = cache[path];
    if (!slot)
        slot = std::make_unique<pugi::xpath_query>(path);
    return *slot;
}

// Paths are relative to the document node, so they start with the root element's name. No match
// gives a null node, which callers test before use.
pugi::xml_node firstMatch(const pugi::xml_document& document, const char* path) {
    return query(path).evaluate_node(document).node();
}

QString publishersPath(PublisherFormat format) {
    return QStringLiteral("QuillpathProject/Publishers/") +
           QString::fromLatin1(publisherFormat(format).element);
}

// QFileInfo::exists follows links and is false for a link whose target is gone. The second test
// makes such a link count as present.
bool itemExists(const QString& path) {
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool isTextNode(pugi::xml_node node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// The longer ".html" has to go first: removing ".htm" from "Setup.html" would leave "Setupl".
QString pageTitle(QString title) {
    title.remove(QStringLiteral(".html"), Qt::CaseInsensitive);
    title.remove(QStringLiteral(".htm"), Qt::CaseInsensitive);
    title.remove(QStringLiteral(".txt"), Qt::CaseInsensitive);
    return title;
}

// The title of an item made from its name: every occurrence of its first
// four characters removed, "%Q" read as "?".
QString itemTitle(const QString& displayName) {
    // For "010_Setup.html" the first four characters are "010_", which leaves "Setup.html";
    // pageTitle later cuts that to "Setup". Chapters keep the title as it is here.
    QString title = displayName;
    title.remove(displayName.left(4), Qt::CaseInsensitive);
    title.replace(QStringLiteral("%Q"), QStringLiteral("?"), Qt::CaseInsensitive);
    return QPGlobals::ConvertToUTF8(title);
}

}  // namespace

// --- Document --------------------------------------------------------------

void ProjectDocument::SetXMLDocProject(const QByteArray& text) {
    try {
        QString error;
        // Parsed into a local first, so a text that fails leaves the current document in place.
        auto document = projectfile::parse(text, &error);
        if (!document) {
            QPGlobals::AlertWarning(QStringLiteral("QPJ Project XML data could not be loaded."),
                                    reportLine("SetXMLDocProject"));
            return;
        }
        qpjxmldoc = std::move(document);
    } catch (const std::exception& error) {
        QPGlobals::AlertWarning(reportLine("SetXMLDocProject"),
                                QStringLiteral("ERROR: ") + QString::fromUtf8(error.what()));
    }
}

// A null pointer is ignored and the current document kept. Nothing is bound here, so
// bindAllSections has to follow before the section references are used.
void ProjectDocument::adoptDocument(std::shared_ptr<pugi::xml_document> document) {
    if (document)
        qpjxmldoc = std::move(document);
}

QByteArray ProjectDocument::serialized() const {
    return qpjxmldoc ? projectfile::serialize(*qpjxmldoc) : QByteArray();
}

void ProjectDocument::SaveProject() {
    if (qpjfile.isEmpty())
        return;
    // Without this check serialized would return empty bytes, and they would replace the file's
    // contents.
    if (!qpjxmldoc)
        throw QPError("The project has no document to save.");
    const QByteArray bytes = serialized();
    if (const QPGlobals::WriteResult written = QPGlobals::writeFileAtomic(qpjfile, bytes); !written)
        throw QPError(written.error);
    // Reached only after a successful write. A throw above leaves the modified flag set, so the
    // next ConfirmClose asks again.
    NeedSaving(false);
}

void ProjectDocument::NeedSaving(bool flag) {
    // The global is set before the hook runs, so a hook that reads it sees the new value.
    QPGlobals::needtosave = flag;
    if (hooks.SetWindowModified)
        hooks.SetWindowModified(flag);
}

bool ProjectDocument::ConfirmClose() {
    if (!QPGlobals::needtosave)
        return true;
    const int answer = QPGlobals::AlertChoice(
        QStringLiteral("Do you want to save the changes made to the current open project?"),
        QStringLiteral("If you don't save before closing, your changes will be lost."),
        QPGlobals::StyleSave);
    // Answer 2 keeps the project open and answer 1 saves first. Any other answer closes without
    // saving.
    if (answer == 2)
        return false;
    if (answer != 1)
        return true;
    // SaveProject reports by throwing, so the failure is turned into an alert here and the false
    // result keeps the unsaved changes open.
    try {
        SaveProject();
    } catch (const std::exception& error) {
        QPGlobals::AlertWarning(QStringLiteral("The project could not be saved."),
                                QStringLiteral("Please check your user permissions and try "
                                               "again. ERROR: ") +
                                    QString::fromUtf8(error.what()));
        return false;
    }
    return true;
}

// Gives the shared pointer rather than the bare document, because an XmlRef is built from both the
// document and the node. Throwing here spares each routine its own null check.
const std::shared_ptr<pugi::xml_document>& ProjectDocument::requireDocument() const {
    if (!qpjxmldoc)
        throw QPError("No project document is loaded.");
    return qpjxmldoc;
}

void ProjectDocument::setSourceFolder(const QString& folder) {
    // The hook takes no argument, so the folder must be stored before the list is filled from it.
    pjdir = folder;
    if (hooks.Populate)
        hooks.Populate();
}

// Returns the member itself, so the binders assign through it. PDF leaves the switch and shares
// the final return, which also gives every other value a reference.
XmlRef& ProjectDocument::publisherRef(PublisherFormat format) {
    switch (format) {
    case PublisherFormat::WebHelp:
        return qpjxmlpubweb;
    case PublisherFormat::AppleHelp:
        return qpjxmlpubapple;
    case PublisherFormat::MSHH:
        return qpjxmlpubmshh;
    case PublisherFormat::Tessera:
        return qpjxmlpubtes;
    case PublisherFormat::PDF:
        break;
    }
    return qpjxmlpubpdf;
}

// --- Binding -----------------------------------------------------------------

void ProjectDocument::ResetXMLProjectAll(const QByteArray& text) {
    // A failed parse only alerts, so the binding below still runs, then on the document that was
    // already there.
    SetXMLDocProject(text);
    bindAllSections(pjdir);
}

// The source comes first and sets pjdir. Each binder handles its own failure, so a broken section
// does not keep the later ones from being bound.
void ProjectDocument::bindAllSections(const QString& sourceAnchor) {
    SetXMLOpenSource(sourceAnchor);
    SetXMLOpenTOC();
    SetXMLOpenWorkshop();
    for (const PublisherFormatInfo& info : publisherFormats())
        SetXMLOpenPub(info.format);
}

// Finds the source folder in three steps: the path stored in the Source element, then a folder
// named "Source" beside the anchor, then an alert. The anchor is a path whose parent folder is
// searched, such as the project file or the current source folder. Without an existing anchor the
// second step is skipped and no alert is shown.
void ProjectDocument::SetXMLOpenSource(const QString& anchor) {
    guarded("SetXMLOpenSource", "Source Files XML data could not be loaded.", [&] {
        const auto& document = requireDocument();
        const pugi::xml_node source = firstMatch(*document, "QuillpathProject/Source");
        // Bound whatever else happens, so the reference never stays in a
        // replaced document.
        qpjxmlsource = source ? XmlRef(document, source) : XmlRef();

        const bool anchored = itemExists(anchor);
        // For an anchor "/work/Help/Guide.qpj" this gives "/work/Help/Source". It is worked out
        // before setSourceFolder is called, because ResetXMLProjectAll passes pjdir itself as the
        // anchor and that call changes it.
        const QString fallback =
            anchored ? QFileInfo(anchor).absolutePath() + QStringLiteral("/Source") : QString();
        const auto sourceAlert = [] {
            QPGlobals::AlertWarning(
                QString::fromLatin1(kNotAccessible),
                QStringLiteral("Quillpath is unable to access the source files location. Select "
                               "\"Change Source Folder\" from Source Files menu."));
        };

        // With no element there is nowhere to store a reference, so a folder found here is used
        // but not written to the document.
        if (!source) {
            if (!anchored)
                return;
            if (itemExists(fallback))
                setSourceFolder(fallback);
            else
                sourceAlert();
            return;
        }
        pugi::xml_node text = source.first_child();
        // An empty Source, as in a new project's text, is not an error: pjdir stays as it is and
        // no alert appears.
        if (!text || !isTextNode(text))
            return;
        // An empty result means the stored reference no longer leads to a folder, and the search
        // goes on beside the anchor.
        const QString stored = QPGlobals::LoadFileRef(QString::fromUtf8(text.value()));
        if (!stored.isEmpty()) {
            setSourceFolder(stored);
            return;
        }
        if (!anchored)
            return;
        if (itemExists(fallback)) {
            // The stale reference is replaced in the document, so the next binding finds the
            // folder directly. set_value returns false on failure, which is raised as an XmlError
            // to get the XML headline.
            if (!text.set_value(QPGlobals::SaveFileRef(fallback).toUtf8().constData()))
                throw XmlError("The source folder reference could not be replaced.");
            setSourceFolder(fallback);
            return;
        }
        sourceAlert();
    });
}

void ProjectDocument::SetXMLOpenTOC() {
    guarded("SetXMLOpenTOC", "TOC XML data could not be loaded.", [&] {
        const auto& document = requireDocument();
        // Binds the first helpbook inside TOC, not TOC itself. A TOC element without a helpbook
        // therefore counts as missing.
        const pugi::xml_node toc = firstMatch(*document, "QuillpathProject/TOC/helpbook");
        // Never left pointing into a replaced document.
        qpjxmltoc = XmlRef();
        if (!toc) {
            QPGlobals::AlertWarning(
                QString::fromLatin1(kNotAccessible),
                QStringLiteral("Quillpath is unable to access the project's Table of Contents. "
                               "Select \"Replace TOC\" from TOC menu to create a new TOC."));
            return;
        }
        qpjxmltoc = XmlRef(document, toc);
        if (hooks.PopulateTOCList)
            hooks.PopulateTOCList();
    });
}

void ProjectDocument::SetXMLOpenWorkshop() {
    guarded("SetXMLOpenWorkshop", "Workshop XML data could not be loaded.", [&] {
        const auto& document = requireDocument();
        const pugi::xml_node workshop = firstMatch(*document, "QuillpathProject/Workshop");
        qpjxmlworkshop = XmlRef();
        if (!workshop) {
            QPGlobals::AlertWarning(
                QString::fromLatin1(kNotAccessible),
                QStringLiteral("Quillpath is unable to access the project's Workshop."));
            return;
        }
        qpjxmlworkshop = XmlRef(document, workshop);
        if (hooks.PopulateWorkList)
            hooks.PopulateWorkList();
    });
}

void ProjectDocument::SetXMLOpenPub(PublisherFormat format) {
    const PublisherFormatInfo& info = publisherFormat(format);
    // Carries the outcome out of the lambda. The repair runs after this guard and has its own, so
    // a failure there is reported under the creating routine's name.
    bool missing = false;
    guarded(info.openRoutine, info.loadHeadline, [&] {
        const auto& document = requireDocument();
        const pugi::xml_node element =
            firstMatch(*document, publishersPath(format).toLatin1().constData());
        if (element) {
            publisherRef(format) = XmlRef(document, element);
            return;
        }
        QPGlobals::AlertWarning(
            QString::fromLatin1(kNotAccessible),
            QStringLiteral("Quillpath is unable to access the project's %1 settings, so default "
                           "values will be assigned.")
                .arg(QString::fromLatin1(info.label)));
        missing = true;
    });
    if (missing)
        SetXMLNewPub(format);
}

// --- New document --------------------------------------------------------------

void ProjectDocument::SetXMLNewSource(const QString& folder) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    guarded("SetXMLNewSource", "Source Files XML data could not be created.", [&] {
        const auto& document = requireDocument();
        const pugi::xml_node source = firstMatch(*document, "QuillpathProject/Source");
        if (source) {
            qpjxmlsource = XmlRef(document, source);
            // The text is appended, not replaced, so this expects the empty Source of a new
            // project. SetXMLOpenSource reads only the first child.
            xmlchecked::appendText(source, QPGlobals::SaveFileRef(folder));
        } else {
            QPGlobals::AlertWarning(
                QStringLiteral("Source XML Node could not be found in QPJ project file."),
                reportLine("SetXMLNewSource"));
        }
        // Also done when the element is missing: the files are listed, but the document then holds
        // no record of the folder.
        setSourceFolder(folder);
    });
}

void ProjectDocument::SetXMLNewTOC(int mode) {
    guarded("SetXMLNewTOC", "TOC XML data could not be created.", [&] {
        // Mode 1 fills the contents from pjdir, so the source folder must be set before this call.
        // Any other mode gives an empty helpbook.
        if (mode == 1)
            GenerateTSTOC(QStringLiteral("Default"));
        else
            GenerateNewTOC(QStringLiteral("Default"));
        // The generators do not call the hook themselves. They report their own failures and
        // return, so the list is refilled after a failed one too.
        if (hooks.PopulateTOCList)
            hooks.PopulateTOCList();
    });
}

// Only binds: the categories are already in the text the document was parsed from. The hook runs
// even when the element was not found.
void ProjectDocument::SetXMLNewWorkshop() {
    guarded("SetXMLNewWorkshop", "Workshop XML data could not be created.", [&] {
        const auto& document = requireDocument();
        const pugi::xml_node workshop = firstMatch(*document, "QuillpathProject/Workshop");
        if (workshop) {
            qpjxmlworkshop = XmlRef(document, workshop);
        } else {
            QPGlobals::AlertWarning(
                QStringLiteral("Workshop XML Node could not be found in QPJ project file."),
                reportLine("SetXMLNewWorkshop"));
        }
        if (hooks.PopulateWorkList)
            hooks.PopulateWorkList();
    });
}

// Appends without looking for an existing element of the format. Call it only when there is none,
// as SetXMLOpenPub does, or a later binding finds the older element first.
void ProjectDocument::SetXMLNewPub(PublisherFormat format) {
    const PublisherFormatInfo& info = publisherFormat(format);
    guarded(info.newRoutine, info.createHeadline, [&] {
        const auto& document = requireDocument();
        const pugi::xml_node publishers = firstMatch(*document, "QuillpathProject/Publishers");
        if (!publishers) {
            QPGlobals::AlertWarning(
                QStringLiteral("Publisher XML Node could not be found in QPJ project file."),
                reportLine(info.newRoutine));
            return;
        }
        const pugi::xml_node element = xmlchecked::appendElement(publishers, info.element);
        // Bound before the defaults go in, so an error while filling them still leaves the format
        // with an element.
        publisherRef(format) = XmlRef(document, element);
        fillPublisherDefaults(element, format);
    });
}

// --- Table of contents -------------------------------------------------------

void ProjectDocument::GenerateNewTOC(const QString& name) {
    guarded("GenerateNewTOC", "New TOC XML data could not be generated.", [&] {
        const auto& document = requireDocument();
        const pugi::xml_node toc = firstMatch(*document, "QuillpathProject/TOC");
        if (!toc) {
            QPGlobals::AlertWarning(
                QStringLiteral("TOC XML Node could not be found in QPJ project file."),
                reportLine("GenerateNewTOC"));
            return;
        }
        // An existing helpbook is not removed. The new one is bound now, but SetXMLOpenTOC takes
        // the first in the document, so a replacement needs the old one removed beforehand.
        const pugi::xml_node helpbook = xmlchecked::appendElement(toc, "helpbook");
        qpjxmltoc = XmlRef(document, helpbook);
        xmlchecked::setAttribute(helpbook, "name", name);
    });
}

void ProjectDocument::GenerateTSTOC(const QString& name) {
    if (pjdir.isEmpty() || !QFileInfo(pjdir).isDir()) {
        QPGlobals::AlertWarning(
            QStringLiteral("Tessera TOC XML data could not be generated."),
            QStringLiteral("An empty new TOC was generated instead. Please report this error to ") +
                QPGlobals::supportcontact);
        GenerateNewTOC(name);
        return;
    }
    guarded("GenerateTSTOC", "Tessera TOC XML data could not be generated.", [&] {
        const auto& document = requireDocument();
        const pugi::xml_node toc = firstMatch(*document, "QuillpathProject/TOC");
        if (!toc) {
            QPGlobals::AlertWarning(
                QStringLiteral("TOC XML Node could not be found in QPJ project file."),
                reportLine("GenerateTSTOC"));
            return;
        }
        const pugi::xml_node helpbook = xmlchecked::appendElement(toc, "helpbook");
        qpjxmltoc = XmlRef(document, helpbook);
        xmlchecked::setAttribute(helpbook, "name", name);
        // The root's real path goes in first, so a link inside the tree that leads back to the
        // root is recognised.
        QSet<QString> ancestors{QFileInfo(pjdir).canonicalFilePath()};
        walkFolder(helpbook, pjdir, QString(), ancestors);
    });
}

void ProjectDocument::GenerateTSTOCSub(const XmlRef& parent, const QString& folder,
                                       const QString& prefix) {
    // Starts empty because walkSubFolder adds the folder itself.
    QSet<QString> ancestors;
    walkSubFolder(parent.node(), folder, prefix, ancestors);
}

// Walks one folder below an element and guards it on its own, so an unreadable or failing branch
// is reported while its siblings still get their entries. The set holds the real paths of the
// folders now open on the way down, not all folders seen; two links to one folder are therefore
// both listed.
void ProjectDocument::walkSubFolder(pugi::xml_node parent, const QString& folder,
                                    const QString& prefix, QSet<QString>& ancestors) {
    guarded("GenerateTSTOCSub", "Tessera TOC Sub-Node XML data could not be generated.", [&] {
        if (!parent)
            throw QPError("No table-of-contents element was given.");
        // Canonical paths resolve links, so one folder compares equal by whichever route it was
        // reached. The path is empty when the folder does not exist.
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        // A link back to a folder being walked would never end.
        if (canonical.isEmpty() || ancestors.contains(canonical))
            return;
        ancestors.insert(canonical);
        try {
            walkFolder(parent, folder, prefix, ancestors);
        } catch (...) {
            // The guard swallows the exception and the parent's loop goes on with the same set. A
            // path left behind would make later links to this folder look like loops.
            ancestors.remove(canonical);
            throw;
        }
        ancestors.remove(canonical);
    });
}

// Turns each folder into a chapter and each text file into a page, in the listing's sorted order.
// If encoding leaves the names unchanged, "010_Setup" holding "020_Install.html" gives chapter
// "Setup" with page "Install", whose source is "010_Setup/020_Install.html".
void ProjectDocument::walkFolder(pugi::xml_node parent, const QString& folder,
                                 const QString& prefix, QSet<QString>& ancestors) {
    static const QString kKeywords = QStringLiteral("undefined, replace, with, keywords");
    for (const QFileInfo& item : listFolderSorted(folder)) {
        const QString fileName = item.fileName();
        if (fileName.startsWith(QLatin1Char('.')))
            continue;
        const QString title = itemTitle(fileName);
        // Looking for ".htm" covers ".html" as well. Files with neither text are left out.
        const bool textFile = fileName.contains(QStringLiteral(".htm"), Qt::CaseInsensitive) ||
                              fileName.contains(QStringLiteral(".txt"), Qt::CaseInsensitive);
        // Compared as whole names, ignoring case, at every depth: "Images" is skipped but
        // "images2" is not.
        if (fileName.compare(QStringLiteral("images"), Qt::CaseInsensitive) == 0 ||
            fileName.compare(QStringLiteral("media"), Qt::CaseInsensitive) == 0)
            continue;
        const QString encoded = QPGlobals::EncodeSourcePath(fileName);
        if (item.isDir()) {
            // Skipped before the chapter is made; walkSubFolder would also stop the loop, but only
            // after an empty chapter had been added.
            if (item.isSymLink() && ancestors.contains(item.canonicalFilePath()))
                continue;
            const pugi::xml_node chapter = xmlchecked::appendElement(parent, "chapter");
            xmlchecked::setAttribute(chapter, "name", title);
            // The prefix grows by one encoded name and a slash per level, so page sources stay
            // relative to the folder where the walk began.
            walkSubFolder(chapter, item.filePath(), prefix + encoded + QLatin1Char('/'),
                          ancestors);
        } else if (textFile) {
            const QString name = pageTitle(title);
            const pugi::xml_node page = xmlchecked::appendElement(parent, "page");
            xmlchecked::setAttribute(page, "name", name);
            xmlchecked::setAttribute(page, "source", prefix + encoded);
            xmlchecked::setAttribute(page, "key", kKeywords);
            xmlchecked::setAttribute(page, "desc", name);
        }
    }
}

// --- Publishing ----------------------------------------------------------------

bool ProjectDocument::CheckPubNames() const {
    if (pjdir.isEmpty() || !QFileInfo(pjdir).isDir()) {
        QPGlobals::AlertWarning(
            QStringLiteral("There was a problem accessing either your TOC or one of its linked "
                           "HTML source files."),
            QStringLiteral("ERROR: Your HTML source files could not be located."));
        return false;
    }
    // A reserved name gives false with no alert from here, unlike the missing folder above.
    return firstReservedName(pjdir, QPGlobals::defhfext).isEmpty();
}
