/*
 * Keeps one table of file kinds and turns type names joined by ";" into dialog filters and
 * file-name checks. The table fills itself on first use: All, which find, Filter and Matches go
 * through, and the four accessors at the end call Declare before they read it. The records sit in
 * a single function-local static, so the pointers and references handed out stay valid while the
 * program runs.
 */
#include "app/FileTypes.h"

#include <QFileInfo>

namespace {

// The list points at this struct's own members, so a copy would carry pointers into the original.
struct Declared {
    FileType pQuillpathProject, pQPAlias, pImageJpeg, pImageGif, pAppleHelpFile, pTextXml,
        pMacQPAlias, pApplicationPdf, pTextHtml, pVirtualVolume, pVVItem, pAppExeMac,
        pAppExeWin, pTextCss;
    std::vector<const FileType*> all;
};

Declared& declared() {
    static Declared d;
    return d;
}

void set(FileType& t, const char* name, const char* ext, const char* type, const char* creator) {
    t.Name = QString::fromLatin1(name);
    t.Extensions = QString::fromLatin1(ext);
    t.MacType = QString::fromLatin1(type);
    t.MacCreator = QString::fromLatin1(creator);
    // Each call appends, so the order of the calls in Declare is the order All reports.
    declared().all.push_back(&t);
}

}  // namespace

QStringList FileType::extensionList() const {
    return Extensions.split(';', Qt::SkipEmptyParts);
}

QString FileType::dialogFilter() const {
    QStringList globs;
    for (const QString& e : extensionList())
        globs << "*" + e;
    return Name + " (" + (globs.isEmpty() ? QStringLiteral("*") : globs.join(' ')) + ")";
}

namespace FileTypes {

void Declare() {
    Declared& d = declared();
    // A filled list marks the work as done; without this return a second call would list each type
    // twice.
    if (!d.all.empty())
        return;
    set(d.pQuillpathProject, "Quillpath Project", ".qpj", "Vdsc", "LKQP");
    set(d.pQPAlias, "QPAlias", "", "????", "????");
    set(d.pImageJpeg, "image/jpeg", ".jfif;.jpe;.jpeg;.jpg", "JPEG", "????");
    set(d.pImageGif, "image/gif", ".gif", "GIFf", "????");
    set(d.pAppleHelpFile, "Apple Help File", ".htm;.html", "TEXT", "hbwr");
    set(d.pTextXml, "text/xml", ".xml", "TEXT", "????");
    set(d.pMacQPAlias, "MacQPAlias", "", "????", "????");
    set(d.pApplicationPdf, "application/pdf", ".pdf", "PDF ", "prvw");
    set(d.pTextHtml, "text/html", ".htm;.html", "TEXT", "????");
    set(d.pVirtualVolume, "Tessera Volume", ".vv", "VVol", "????");
    set(d.pVVItem, "VV Item", "", "????", "????");
    set(d.pAppExeMac, "Mac Application", ".app", "APPL", "????");
    set(d.pAppExeWin, "Windows Application", ".exe", "????", "????");
    set(d.pTextCss, "text/css", ".css", "TEXT", "????");
}

const std::vector<const FileType*>& All() {
    Declare();
    return declared().all;
}

// The comparison is exact and case-sensitive: "text/HTML" finds nothing.
const FileType* find(const QString& name) {
    for (const FileType* t : All())
        if (t->Name == name)
            return t;
    return nullptr;
}

QString Filter(const QString& names) {
    QStringList known;
    QStringList globs;
    for (const QString& n : names.split(';', Qt::SkipEmptyParts)) {
        const FileType* t = find(n);
        if (!t)
            continue;
        known << t->Name;
        // Types may share extensions: "Apple Help File;text/html" gives "Apple Help File,
        // text/html (*.htm *.html)", each pattern once.
        for (const QString& e : t->extensionList())
            if (!globs.contains("*" + e))
                globs << "*" + e;
    }
    if (known.isEmpty())
        return QStringLiteral("All Files (*)");
    return known.join(", ") + " (" + (globs.isEmpty() ? QStringLiteral("*") : globs.join(' ')) +
           ")";
}

bool Matches(const QString& names, const QString& fileName) {
    const QString name = QFileInfo(fileName).fileName();
    for (const QString& n : names.split(';', Qt::SkipEmptyParts)) {
        const FileType* t = find(n);
        if (!t)
            continue;
        // The name must be longer than the extension: "a.GIF" matches ".gif", a file called just
        // ".gif" does not. A type without extensions matches no file here, although its dialog
        // filter shows them all.
        for (const QString& e : t->extensionList())
            if (name.endsWith(e, Qt::CaseInsensitive) && name.size() > e.size())
                return true;
    }
    return false;
}

const FileType& QuillpathProject() {
    Declare();
    return declared().pQuillpathProject;
}
const FileType& ApplicationPdf() {
    Declare();
    return declared().pApplicationPdf;
}
const FileType& TextHtml() {
    Declare();
    return declared().pTextHtml;
}
const FileType& TextCss() {
    Declare();
    return declared().pTextCss;
}

}  // namespace FileTypes
