/*
 * Helpers for tests that make small PDFs with Qt and examine finished ones with the qpdf library
 * or the qpdf and pdfinfo commands. The command helpers wait up to 60 seconds and judge by what
 * the process leaves: output, or an exit code. A tool that cannot start gives empty output rather
 * than an error, so a test should compare with expected content. For bookmarks, outline() fetches
 * qpdf's JSON and outlineLines() flattens the tree into lines that are easy to compare.
 */
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <vector>

namespace pdftest {

// A PDF of `pages` pages of w × h points, each showing its label and number.
inline QByteArray makePdf(int pages, double w, double h, const QString& label = QStringLiteral("page")) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point, so text at (20, 40) sits 20 points in and
    // 40 down.
    writer.setResolution(72);
    // ExactMatch keeps the given size; a fuzzy match could turn 594 × 842 into A4's 595 × 842. The
    // layout is set before the painter opens the first page.
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(w, h), QPageSize::Point, QString(), QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    QPainter painter(&writer);
    // Starting the painter already opens page one, so newPage() is called just between pages. A
    // count of 0 still gives one blank page.
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.drawText(QPointF(20, 40), QStringLiteral("%1 %2").arg(label).arg(i + 1));
    }
    // Finishes the PDF; until then the bytes are incomplete.
    painter.end();
    return bytes;
}

// Replaces any old content. A failed open or a short write gives false.
inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Width and height of every page's media box.
inline std::vector<QSizeF> pageSizes(const QString& file) {
    std::vector<QSizeF> out;
    QPDF pdf;
    // qpdf throws on a file it cannot read, so a broken PDF ends the test with an exception, not
    // an empty list.
    pdf.processFile(QFile::encodeName(file).constData());
    for (QPDFPageObjectHelper& p : QPDFPageDocumentHelper(pdf).getAllPages()) {
        // A media box need not start at zero: [10 10 605 852] gives 595 × 842. Page rotation is
        // not applied.
        const auto r = p.getMediaBox().getArrayAsRectangle();
        out.emplace_back(r.urx - r.llx, r.ury - r.lly);
    }
    return out;
}

// `qpdf --json --json-key=KEY file` parsed; empty when qpdf fails.
inline QJsonObject qpdfJson(const QString& file, const QString& key) {
    QProcess p;
    p.start(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=") + key, file});
    p.waitForFinished(60000);
    // Missing or cut-off output does not parse, and the null document's object() is empty.
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// `qpdf --check file` succeeded.
inline bool qpdfCheck(const QString& file) {
    QProcess p;
    p.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
    p.waitForFinished(60000);
    // qpdf exits with 3 for mere warnings, so those count as failure too.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A program's standard output (pdftotext, pdfinfo).
inline QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// pdfinfo's fields ("Title", "Author", ...).
inline QMap<QString, QString> pdfInfo(const QString& file) {
    QMap<QString, QString> fields;
    for (const QString& line : run(QStringLiteral("pdfinfo"), {file}).split(QLatin1Char('\n'))) {
        // Splits at the first colon, so "Title: A: B" gives "A: B". Lines without a colon, or
        // starting with one, are skipped.
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0)
            fields.insert(line.left(colon), line.mid(colon + 1).trimmed());
    }
    return fields;
}

// The outline as "title>page" lines, children indented by two spaces, "+"
// after the page for an open item that has children.
inline void outlineLines(const QJsonArray& items, int depth, QStringList& out) {
    for (const QJsonValue& v : items) {
        const QJsonObject o = v.toObject();
        // A parent on page 1, open with a child on page 2, gives "Intro>1+" and then "  Setup>2".
        // Without a numeric page the line shows 0.
        out << QString(depth * 2, QLatin1Char(' ')) + o.value("title").toString() + ">" +
                   QString::number(o.value("destpageposfrom1").toInt()) + (o.value("open").toBool() && !o.value("kids").toArray().isEmpty() ? "+" : "");
        outlineLines(o.value("kids").toArray(), depth + 1, out);
    }
}

// No outline and a failed qpdf both give an empty list.
inline QStringList outline(const QString& file) {
    QStringList out;
    outlineLines(qpdfJson(file, QStringLiteral("outlines")).value("outlines").toArray(), 0, out);
    return out;
}

}  // namespace pdftest
