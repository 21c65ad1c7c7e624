// libFuzzer target: arbitrary bytes as a published help folder (its
// tstoc.xml, its tsindex.xml, one page and a search term, in that order,
// separated by "\n--8<--\n"), then what the viewer does with them: set-up,
// the contents list with the selection walk to the page, Expand and Collapse,
// the index with its type-ahead, and the search with its highlighting. The
// view never loads a page. Checks that each contents row's path follows its
// place, that Expand and Collapse leave the rows they should, that the
// index read in small parts holds the rows of one parse, and that the
// search's streaming match, in the page's text and in its bytes, agrees
// with the stripped text.
#include "SilentPrompts.h"
#include "core/ExternalUrl.h"
#include "core/Prompts.h"
#include "viewer/ContentsModel.h"
#include "viewer/TesseraViewer.h"
#include "viewer/ViewerData.h"
#include "viewer/ViewerText.h"
#include "web/PageServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QTemporaryDir* folder = nullptr;
TesseraViewer* viewer = nullptr;

void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void write(const QString& name, const QByteArray& bytes) {
    QFile out(folder->filePath(name));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        fail("the help folder cannot be written");
}

QString kindOf(const QModelIndex& row) {
    return row.data(ContentsModel::KindRole).toString();
}

// A row's path as its place in the list gives it.
QString expectedPath(QModelIndex row) {
    QStringList steps;
    for (; row.isValid(); row = row.parent()) {
        const QString kind = kindOf(row);
        int n = 0;
        for (int i = 0; i <= row.row(); ++i)
            if (kindOf(row.model()->index(i, 0, row.parent())) == kind)
                ++n;
        steps.prepend(kind + QLatin1Char('[') + QString::number(n) + QLatin1Char(']'));
    }
    return QStringLiteral("helpbook/") + steps.join(QLatin1Char('/'));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    PageServer::registerScheme();
    // Kept to the end of the process: the program's own statics go first.
    static QApplication* app = new QApplication(*argc, *argv);
    Q_UNUSED(app);
    static SilentPrompts prompts;
    Prompts::install(&prompts);
    ExternalUrl::opener() = [](const QUrl&) { return true; };  // nothing leaves the run
    static QTemporaryDir dir;
    folder = &dir;
    QDir(dir.path()).mkpath(QStringLiteral("Sub Dir"));
    write(QStringLiteral("a.html"), "<html><head><title>A</title></head><body><p>Alpha &amp; beta</p></body></html>");
    write(QStringLiteral("Sub Dir/b.htm"), "<body>caf\xe9 <b>bold</b> text");
    viewer = new TesseraViewer;
    viewer->HelpFolder = dir.path();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<QByteArray> pieces;
    const QByteArray cut = "\n--8<--\n";
    qsizetype from = 0;
    while (pieces.size() < 3) {
        const qsizetype at = input.indexOf(cut, from);
        if (at < 0)
            break;
        pieces << input.mid(from, at - from);
        from = at + cut.size();
    }
    pieces << input.mid(from);
    write(QStringLiteral("tstoc.xml"), pieces.value(0));
    if (pieces.size() > 1)
        write(QStringLiteral("tsindex.xml"), pieces.value(1));
    else
        QFile::remove(folder->filePath(QStringLiteral("tsindex.xml")));
    // The index read in small parts holds the rows of one parse.
    if (pieces.size() > 1) {
        const QByteArray& xml = pieces[1];
        viewerdata::IndexList parts;
        const bool partsOk = viewerdata::indexFromBytes(xml, &parts, 16);
        pugi::xml_document doc;
        viewerdata::IndexList whole;
        const bool wholeOk = bool(doc.load_buffer(xml.constData(), size_t(xml.size())));
        if (wholeOk)
            whole.addTopics(doc.document_element());
        if (partsOk != wholeOk)
            fail("the index read in parts and in one parse disagree on its validity");
        if (partsOk && parts.size() != whole.size())
            fail("the index read in parts has other rows");
        for (size_t i = 0; partsOk && i < parts.size() && i < whole.size(); ++i)
            if (parts.name(i) != whole.name(i) || parts.source(i) != whole.source(i))
                fail("the index read in parts has another row");
    }
    const QByteArray page = pieces.value(2);
    write(QStringLiteral("fuzz page.html"), page);
    QString term = QString::fromUtf8(pieces.value(3)).left(40);
    if (viewerdata::refusedTerm(term))
        term = QStringLiteral("a");

    // The page's text: the search's streaming match against the stripped text.
    const QString text = viewertext::readPage(folder->filePath(QStringLiteral("fuzz page.html")));
    if (viewertext::strippedContains(text, term) !=
        viewertext::StripHTML(text).contains(term, Qt::CaseInsensitive))
        fail("the streaming match and the stripped text disagree");
    // The search's match in the page's bytes (UTF-8 pages are not converted).
    QFile pageFile(folder->filePath(QStringLiteral("fuzz page.html")));
    viewertext::FoldedMatcher matcher(term);
    if (!pageFile.open(QIODevice::ReadOnly) ||
        viewertext::pageHolds(pageFile.readAll(), matcher) != viewertext::strippedContains(text, term))
        fail("the match in the page's bytes and in its text disagree");
    const QString marked = viewertext::highlightText(term, text);
    if (marked.size() < text.size())
        fail("highlighting lost text");

    if (!viewer->CustomizeHelp(XmlRef()))
        return 0;
    viewer->OpenPage(QString());  // the contents list alone: the view loads nothing
    viewer->ListTOC(folder->filePath(QStringLiteral("fuzz page.html")));
    viewer->TabSelected(0);
    viewer->BtnExpand_MouseDown();
    const auto rows = viewer->contentsRows();
    for (const QModelIndex& row : rows) {
        if (row.data(ContentsModel::PathRole).toString() != expectedPath(row))
            fail("a row's path does not follow its place");
        if (!viewer->HelpList->isExpanded(row) && viewer->contents()->rowCount(row) > 0)
            fail("a closed chapter holds rows");
        if (kindOf(row) == QLatin1String("chapter") && viewer->contents()->rowCount(row) > 0 &&
            !viewer->HelpList->isExpanded(row))
            fail("Expand left a chapter closed");
    }
    viewer->BtnCollapse_MouseDown();
    if (viewer->contentsRows().size() != size_t(viewer->contents()->rowCount()))
        fail("Collapse left rows below the top level");
    for (const QModelIndex& row : viewer->contentsRows())
        if (viewer->contents()->rowCount(row) != 0)
            fail("Collapse kept rows below the top level");

    // The index's type-ahead with the start of an entry, and the search.
    if (!viewer->index().empty())
        viewer->IndexField->setText(viewer->index().name(0).left(3));
    viewer->TabSelected(2);
    viewer->SearchField->setText(term);
    viewer->StartSearch();
    const auto hits = viewerdata::searchContents(viewer->toc(), term, true, folder->path());
    if (term.toLower() != QLatin1String("tessera credits") && int(hits.size()) != viewer->SearchList->count())
        fail("the search list and the search disagree");
    return 0;
}
