#include "publish/web/WebGenerator.h"

#include "core/CopyTree.h"
#include "core/CoreHooks.h"
#include "core/Escape.h"
#include "core/FileHelpers.h"
#include "core/FolderListing.h"
#include "core/QPError.h"
#include "core/QPGlobals.h"
#include "core/SourcePaths.h"
#include "core/SystemHelpers.h"
#include "core/TextEncoding.h"
#include "publish/common/LinkCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <exception>
#include <future>

namespace {

const QString NL = QStringLiteral("\n");
const QString kDoctype = QStringLiteral(
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">");
const QString kTableRow = QStringLiteral("<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\"><tr>");
const QString kNoFrames = QStringLiteral(
    "<p>This page utilizes frames, but your browser does not support frames. To view this page, please use a "
    "web browser that supports frames, such as Internet Explorer, Netscape, Safari, etc.</p>");
const QString kSep = QStringLiteral("<<QP>>");

QString attrOf(pugi::xml_node n, const char* name) {
    return QString::fromUtf8(n.attribute(name).value());
}

// Project text shown as HTML text, non-ASCII as character references.
QString htmlName(const QString& text) {
    return QPGlobals::ConvertSpChar(htmlText(text));
}

// A file path as an href/src attribute value.
QString href(const QString& path) {
    return htmlAttr(urlPath(path));
}

// "220"/"30" when the field is empty or one blank, else the text unchanged.
QString sizeOr(const QString& text, const char* fallback) {
    if (text.isEmpty() || text == QLatin1String(" "))
        return QString::fromLatin1(fallback);
    return text;
}

QString stepWords(const QString& step) {
    static const QList<QPair<QString, QString>> words{
        {"AreTOCLinksValid", "checking the source links"},
        {"CopyStaticItems", "copying the source files, images and logo"},
        {"SaveNavBar", "the toolbar pages"},
        {"MakeTOCFiles", "the table-of-contents pages"},
        {"CreateTOC", "the table-of-contents pages"},
        {"CreateTOCSub", "the table-of-contents pages"},
        {"CreateFrameset", "the frameset pages"},
        {"CompileSearch", "the search data"},
        {"SaveIndex", "the keyword index"},
        {"SaveCSLinks", "the context-sensitive help list"},
        {"SaveSearch", "the search pages"},
        {"SaveSettings", "saving the publisher settings"},
        {"Components", "the shipped components (images and search form)"},
    };
    for (const auto& w : words)
        if (w.first == step)
            return w.second;
    return step;
}

}  // namespace

WebGenerator::WebGenerator(WebPublishJob job, ProgressSink& progress)
    : m_job(std::move(job)), o(m_job.options), m_progress(progress) {
    m_ext = m_job.extension;
    if (m_ext.isEmpty())
        m_ext = QPGlobals::defhfext;
    if (m_ext.isEmpty())
        m_ext = QStringLiteral(".html");
    m_version = m_job.version.isEmpty() ? QPGlobals::GetAppVersion() : m_job.version;
}

QString WebGenerator::finishHeadline(const StepFailures& failures) {
    if (!failures.any())
        return QStringLiteral("Publication is complete! Your new Web-based Help system is now ready to use.");
    return QStringLiteral("Publication has ended, but parts of your Web-based Help system could not be published.");
}

QString WebGenerator::finishDetail(const StepFailures& failures) {
    const QString guide = QStringLiteral(
        "See \"Context-Sensitive Help.txt\" (in your help folder) and the Quillpath User Guide for details on how "
        "to use your new help system.");
    if (!failures.any())
        return guide;
    QStringList parts;
    for (const QString& step : failures.failed()) {
        const QString w = stepWords(step);
        if (!parts.contains(w))
            parts.append(w);
    }
    return QStringLiteral("These steps failed: ") + parts.join(QStringLiteral("; ")) +
           QStringLiteral(". The messages shown during publishing tell why. ") + guide;
}

WebGenerator::Outcome WebGenerator::run() {
    // 1.-2. Required options.
    if (o.logoImage && o.logoFile.isEmpty()) {
        QPGlobals::AlertNotice(QStringLiteral("Logo image has not yet been defined."),
                               QStringLiteral("Either select an image or disable the feature by unchecking the "
                                              "Logo checkbox in order to continue."));
        return Outcome::Refused;
    }
    const auto incomplete = [] {
        QPGlobals::AlertWarning(QStringLiteral("One or more fields are incomplete."),
                                QStringLiteral("Please complete all required fields with appropriate data."));
    };
    if (!o.logoImage && o.logoText.isEmpty()) {
        incomplete();
        return Outcome::Refused;
    }
    if (o.tabContents.isEmpty() || o.tabIndex.isEmpty() || o.tabSearch.isEmpty()) {
        incomplete();
        return Outcome::Refused;
    }

    const auto resetProgress = [this] {
        m_progress.setValue(0);
        m_progress.setMaximum(100);
        m_progress.setLabel(QString());
    };

    // 3. Link check.
    if (!AreTOCLinksValid()) {
        resetProgress();
        return Outcome::Stopped;
    }
    CopyStaticItems();
    MakeTOCFiles();
    CompileSearch();
    if (!o.removeToolbar)
        SaveIndex();
    m_progress.setLabel(QStringLiteral("Finishing..."));
    m_progress.setValue(0);
    m_progress.setMaximum(0);
    SaveCSLinks();
    if (!o.removeToolbar)
        SaveSearch();
    if (o.saveSettings && o.saveOffered) {
        m_progress.setLabel(QStringLiteral("Saving Current Publisher Settings..."));
        m_progress.setValue(0);
        m_progress.setMaximum(0);
        m_broadcast = o.save(m_job.settings);
        if (!m_broadcast)
            m_failures.record(QStringLiteral("SaveSettings"));
    }
    resetProgress();

    // 13. The finish state; the run reached its end.
    QPGlobals::pubfintext1 = finishHeadline(m_failures);
    QPGlobals::pubfintext2 = finishDetail(m_failures);
    QPGlobals::pubfinfolder = m_job.outputFolder;
    QPGlobals::pubfinsuccess = true;
    return Outcome::Finished;
}

// ---------------------------------------------------------------------------
// Files

QString WebGenerator::outPath(const QString& name) const {
    return m_job.outputFolder + QLatin1Char('/') + name;
}

void WebGenerator::writePage(const QString& name, const QString& text, const QString& charset,
                             const QString& deferredStep) {
    if (m_job.outputFolder.isEmpty())
        throw QPError(QStringLiteral("The output folder does not exist."));
    const QString path = outPath(name);
    CharSetText encoded = QPGlobals::CharSetTextEncoding(charset, text);
    if (!encoded.ok)
        throw QPError(encoded.error + QStringLiteral(" File: ") + path);
    m_names.take(name);
    if (!deferredStep.isEmpty()) {
        m_writer.write(path, std::move(encoded.bytes), deferredStep);
        return;
    }
    const QString error = OutputWriter::writeFile(path, encoded.bytes);
    if (!error.isEmpty())
        throw QPError(QStringLiteral("The file ") + path + QStringLiteral(" could not be written: ") + error);
}

void WebGenerator::reportWrites() {
    QStringList steps;
    QHash<QString, QStringList> files;
    for (const OutputWriter::Failure& f : m_writer.wait()) {
        if (!steps.contains(f.step))
            steps.append(f.step);
        files[f.step].append(f.path + ": " + f.error);
    }
    steps.sort();  // the workers finish in no set order
    for (const QString& step : steps) {
        QStringList list = files[step];
        list.sort();
        m_failures.report(step, QStringLiteral("These files could not be written:\n") + list.join(NL));
    }
}

void WebGenerator::claimFixedName(const QString& name) {
    if (m_namesSeeded && m_names.isTaken(name))
        throw QPError(QStringLiteral("An item named \"%1\" copied from your source folder is in the way of a "
                                     "generated page, which was not written. Please rename that item.")
                          .arg(name));
}

QString WebGenerator::componentsFolder() const {
    if (!m_job.componentsFolder.isEmpty())
        return m_job.componentsFolder;
    const QString resources = CoreHooks::ResourcesFolder ? CoreHooks::ResourcesFolder() : resourcesFolder();
    return resources + QStringLiteral("/Components");
}

void WebGenerator::componentsMissing() {
    m_failures.record(QStringLiteral("Components"));
    QPGlobals::AlertWarning(QStringLiteral("One or more required components could not be found."),
                            QStringLiteral("The Components folder must remain in the same directory as the "
                                           "Quillpath application."));
}

// ---------------------------------------------------------------------------
// Icons

QString WebGenerator::GetChapIcon() const {
    if (o.removeIcons)
        return QString();
    static const char* const names[] = {"blue", "green", "orange", "purple", "red"};
    const int i = o.tocIcon >= 0 && o.tocIcon <= 4 ? o.tocIcon : 0;
    return QStringLiteral("<img src=\"qpimages/book%1.gif\" width=\"16\" height=\"16\" border=\"0\" alt=\"Chapter\">")
        .arg(QLatin1String(names[i]));
}

QString WebGenerator::GetChapOpenIcon() const {
    if (o.removeIcons)
        return QString();
    static const char* const names[] = {"blue", "green", "orange", "purple", "red"};
    const int i = o.tocIcon >= 0 && o.tocIcon <= 4 ? o.tocIcon : 0;
    return QStringLiteral(
               "<img src=\"qpimages/book%1open.gif\" width=\"16\" height=\"16\" border=\"0\" alt=\"Selected Chapter\">")
        .arg(QLatin1String(names[i]));
}

QString WebGenerator::GetPageIcon() const {
    if (o.removeIcons)
        return QString();
    return QStringLiteral("<img src=\"qpimages/docwhite.gif\" width=\"16\" height=\"15\" border=\"0\" alt=\"Page\">");
}

QString WebGenerator::GetNavIcon() const {
    static const char* const words[] = {"gray", "blue", "gold", "green", "purple", "red"};
    const int i = o.headButtons >= 0 && o.headButtons <= 5 ? o.headButtons : 0;
    return QLatin1String(words[i]);
}

// ---------------------------------------------------------------------------
// Link check and copying

bool WebGenerator::AreTOCLinksValid() {
    return ::AreTOCLinksValid(m_job.helpbook.node(), m_job.sourceFolder, m_progress, m_failures);
}

void WebGenerator::CopyStaticItems() {
    const QString step = QStringLiteral("CopyStaticItems");
    m_progress.setLabel(QStringLiteral("Publishing Source Files..."));
    if (!o.removeToolbar)
        SaveNavBar();
    QStringList problems;
    const CopyOptions omissions = publishOmissions();
    try {
        const QFileInfoList items = listFolderSorted(m_job.sourceFolder);
        if (!QFileInfo(m_job.sourceFolder).isDir())
            throw QPError(QStringLiteral("The source folder could not be found."));
        m_progress.setValue(0);
        m_progress.setMaximum(int(items.size()));
        // The top-level items are copied side by side; each fills its own
        // part of the output folder.
        std::vector<CopyReport> reports(size_t(items.size()));
        std::vector<std::promise<void>> done(size_t(items.size()));
        std::vector<std::future<void>> finished;
        finished.reserve(done.size());
        for (auto& d : done)
            finished.push_back(d.get_future());
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (omissions.omits(items[i].fileName())) {
                done[size_t(i)].set_value();
                continue;
            }
            m_writer.run([this, &items, &reports, &done, &omissions, i] {
                try {
                    reports[size_t(i)] = copyTree(items[i].filePath(), m_job.outputFolder, omissions);
                } catch (const std::exception& e) {
                    reports[size_t(i)].issues.push_back({items[i].filePath(), QString::fromUtf8(e.what())});
                }
                done[size_t(i)].set_value();
            });
        }
        for (size_t i = 0; i < finished.size(); ++i) {
            finished[i].wait();
            m_progress.setValue(int(i) + 1);
            if (!reports[i].ok())
                problems.append(reports[i].message());
        }
        m_writer.wait();

        const QString images = componentsFolder() + QStringLiteral("/qpimages");
        if (!QFileInfo(images).isDir()) {
            componentsMissing();
            m_componentsReported = true;
        } else {
            const CopyReport report = copyTree(images, m_job.outputFolder, omissions);
            if (!report.ok())
                problems.append(report.message());
        }

        if (o.logoImage && !o.logoFile.isEmpty() && QFileInfo(o.logoFile).isFile()) {
            const CopyReport report = copyTree(o.logoFile, m_job.outputFolder, omissions);
            if (!report.ok())
                problems.append(report.message());
        }
    } catch (const std::exception& e) {
        problems.append(QString::fromUtf8(e.what()));
    }
    if (!problems.isEmpty())
        m_failures.report(step, QStringLiteral("These items could not be copied:\n") + problems.join(NL));
}

// ---------------------------------------------------------------------------
// Toolbar pages

void WebGenerator::SaveNavBar() {
    try {
        m_progress.setMaximum(3);
        m_progress.setValue(0);
        const QString icon = GetNavIcon();
        const QString labels[3] = {htmlName(o.tabContents), htmlName(o.tabIndex), htmlName(o.tabSearch)};
        const QString font = htmlAttr(o.tocFontText());
        const QString margin = o.logoMarginText();
        const QString size = o.logoTextSizeText();
        const bool css = o.htmlFlavour != 1;
        const QString ext = jsString(urlPath(m_ext));

        QString head;
        head += kDoctype + NL;
        head += QStringLiteral("<html><head><title>Quillpath Web-based Help Toolbar</title>") + NL;
        head += QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=") +
                htmlAttr(o.charSetText()) + "\">" + NL;
        head += QStringLiteral("<meta name=\"generator\" content=\"Quillpath ") + htmlAttr(m_version) + "\">" + NL;
        head += QStringLiteral("<script language=\"JavaScript\">") + NL;
        const auto fn = [&](const QString& name, const QString& l1, const QString& l2) {
            head += QStringLiteral("function ") + name + "(){" + NL + l1 + NL + l2 + NL + "}" + NL;
        };
        fn("goContents", "parent.qptoc.location='toc" + ext + "';",
           "parent.qptoolbar.location='qptoolbar_c" + ext + "';");
        fn("goIndex", "parent.qptoc.location='qpwebdex" + ext + "';",
           "parent.qptoolbar.location='qptoolbar_i" + ext + "';");
        fn("goSearch", "parent.qptoc.location='qpsearch" + ext + "';",
           "parent.qptoolbar.location='qptoolbar_s" + ext + "';");
        fn("goBack", "history.go(-1);", "parent.qpmain.focus();");
        fn("goNext", "history.go(1);", "parent.qpmain.focus();");
        fn("goHome", "parent.location='index" + ext + "';", "parent.qpmain.focus();");
        fn("goPrint", "parent.qpmain.focus();", "parent.qpmain.print();");
        head += QStringLiteral("</script>") + NL;
        if (css) {
            head += QStringLiteral("<style type=\"text/css\">") + NL;
            head += ".toccat { font-family: " + font +
                    "; font-size: 11px; font-weight: bold; line-height: normal; font-style: normal; }" + NL;
            head += ".tocpage { font-family: " + font +
                    "; font-size: 11px; font-weight: normal; line-height: normal; font-style: normal; }" + NL;
            head += ".toctitle { padding: " + margin + "px; font-family: " + font + "; font-size: " + size +
                    "px; color: " + o.headtitlecolor +
                    "; font-weight: bold; line-height: normal; font-style: normal; }" + NL;
            head += "A:link { color: " + o.toctextcolor + "; text-decoration: none; }" + NL;
            head += "A:visited { color: " + o.toctextcolor + "; text-decoration: none; }" + NL;
            head += "A:active { color: " + o.toctextcolor + "; text-decoration: none; }" + NL;
            head += "A:hover { color: " + o.toctextcolor + "; text-decoration: underline; }" + NL;
            head += QStringLiteral("</style>") + NL;
        }
        head += QStringLiteral("</head>") + NL;
        const QString tc = o.toctextcolor;
        head += "<body bgcolor=\"" + o.headbgcolor + "\" text=\"" + tc + "\" link=\"" + tc + "\" vlink=\"" + tc +
                "\" alink=\"" + tc +
                "\" leftmargin=\"0\" topmargin=\"0\" marginwidth=\"0\" marginheight=\"0\">"
                "<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\" width=\"100%\">" +
                NL;
        const QString spacer =
            QStringLiteral("<td valign=\"top\"><img src=\"qpimages/indent.gif\" width=\"5\" height=\"1\" border=\"0\"></td>");
        head += QStringLiteral("<tr>") + NL;
        head += QStringLiteral("<td valign=\"top\" align=\"left\">") + NL;
        head += QStringLiteral("<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\">") + NL;
        head += QStringLiteral("<tr>") + NL;
        head += spacer + NL;
        head += QStringLiteral("<td valign=\"top\">") + NL;
        head += QStringLiteral("<table border=\"0\" cellspacing=\"3\" cellpadding=\"6\">") + NL;
        head += QStringLiteral("<tr>") + NL;

        QString tail;
        tail += QStringLiteral("</tr></table>") + NL;
        tail += QStringLiteral("</td>") + NL;
        tail += spacer + NL;
        if (!o.removeToolbarButtons) {
            tail += QStringLiteral("<td valign=\"top\">") + NL;
            tail += QStringLiteral("<table border=\"0\" cellspacing=\"0\" cellpadding=\"5\"><tr>") + NL;
            const char* const buttons[4][3] = {{"goBack", "back", "Back"},
                                               {"goNext", "next", "Next"},
                                               {"goHome", "home", "Home"},
                                               {"goPrint", "print", "Print"}};
            for (const auto& b : buttons)
                tail += QStringLiteral("<td valign=\"top\"><a href=\"JavaScript:%1();\"><img src=\"qpimages/nav%2%3.gif\" "
                                       "width=\"19\" height=\"19\" border=\"0\" alt=\"%4\" title=\"%4\"></a></td>")
                            .arg(QLatin1String(b[0]), QLatin1String(b[1]), icon, QLatin1String(b[2])) +
                        NL;
            tail += QStringLiteral("</tr></table>") + NL;
            tail += QStringLiteral("</td>") + NL;
            tail += spacer + NL;
        }
        tail += QStringLiteral("</tr></table>") + NL;
        tail += QStringLiteral("</td>") + NL;
        tail += QStringLiteral("<td valign=\"top\" align=\"right\">") + NL;
        if (o.removeLogo) {
            tail += QStringLiteral("&nbsp;") + NL;
        } else if (!o.logoImage) {
            const QString text = htmlName(o.logoText);
            if (!css)
                tail += "<font face=\"" + font + "\" size=\"4\" color=\"" + o.headtitlecolor +
                        "\"><img src=\"qpimages/indent.gif\" width=\"1\" height=\"" + margin +
                        "\" border=\"0\"><br><b>" + text + "</b><img src=\"qpimages/indent.gif\" width=\"" + margin +
                        "\" height=\"1\" border=\"0\"></font>" + NL;
            else
                tail += "<div class=\"toctitle\">" + text + "</div>" + NL;
        } else if (!o.logoFile.isEmpty() && QFileInfo(o.logoFile).isFile()) {
            tail += "<img src=\"" + href(QFileInfo(o.logoFile).fileName()) + "\" alt=\"" + htmlAttr(o.helpTitle) +
                    "\" width=\"" + QString::number(o.logoWidth) + "\" height=\"" + QString::number(o.logoHeight) +
                    "\" border=\"0\" vspace=\"" + margin + "\" hspace=\"" + margin + "\">" + NL;
        }
        tail += QStringLiteral("</td></tr></table>") + NL;
        tail += QStringLiteral("</body></html>");

        m_progress.setValue(1);
        const char* const functions[3] = {"goContents", "goIndex", "goSearch"};
        const char* const files[3] = {"qptoolbar_c", "qptoolbar_i", "qptoolbar_s"};
        for (int page = 0; page < 3; ++page) {
            QString cells;
            for (int t = 0; t < 3; ++t) {
                const bool selected = t == page;
                const QString colour = selected ? o.tocbgcolor : o.headtabcolor;
                const QString link = QStringLiteral("<a href=\"JavaScript:%1();\">").arg(QLatin1String(functions[t])) +
                                     labels[t] + "</a>";
                QString cell;
                if (!css)
                    cell = "<td valign=\"top\" bgcolor=\"" + colour + "\"><font face=\"" + font + "\" size=\"2\">" +
                           (selected ? "<b>" + link + "</b>" : link) + "</font>";
                else
                    cell = "<td valign=\"top\" bgcolor=\"" + colour + "\" class=\"" +
                           (selected ? "toccat" : "tocpage") + "\">" + link;
                if (t == 0)
                    cell += QStringLiteral("<br>&nbsp;").repeated(css ? 3 : 5);
                cell += QStringLiteral("</td>");
                cells += cell + NL;
            }
            writePage(QLatin1String(files[page]) + m_ext, head + cells + tail, o.charSetText());
            if (page < 2)
                m_progress.setValue(page + 2);
        }
    } catch (const std::exception& e) {
        m_failures.report(QStringLiteral("SaveNavBar"), QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------
// Table-of-contents pages and framesets

QString WebGenerator::chapterRow(bool open, int linkNumber, const QString& icon, const QString& title,
                                 int cellWidth, int indentWidth) const {
    Q_UNUSED(open);
    const QString target = href((linkNumber == 0 ? QStringLiteral("toc") : "toc" + QString::number(linkNumber)) + m_ext);
    return tocRow(true, target, icon, title, cellWidth, indentWidth);
}

QString WebGenerator::pageRow(const QString& source, const QString& title, int cellWidth, int indentWidth) const {
    return tocRow(false, href(source), GetPageIcon(), title, cellWidth, indentWidth);
}

// A chapter row opens its contents page in the contents frame and shows the
// title in bold (HTML 3); a page row opens the page in the main frame.
QString WebGenerator::tocRow(bool chapter, const QString& target, const QString& icon, const QString& title,
                             int cellWidth, int indentWidth) const {
    const QString font = htmlAttr(o.tocFontText());
    const QString indent =
        indentWidth < 0 ? QString()
                        : QStringLiteral("<img src=\"qpimages/indent.gif\" width=\"%1\" height=\"1\" border=\"0\">")
                              .arg(indentWidth);
    const QString width = QString::number(cellWidth);
    const QString link = "<a href=\"" + target + (chapter ? "\" target=\"qptoc\">" : "\" target=\"qpmain\">");
    const QString cssClass = chapter ? QStringLiteral("toccat") : QStringLiteral("tocpage");
    QString row = kTableRow + NL;
    if (o.htmlFlavour == 1) {
        const QString name = link + title + "</a>";
        row += "<td align=\"right\" valign=\"top\" width=\"" + width + "\"><font face=\"" + font + "\" size=\"2\">" +
               indent + link + icon + "</a></font></td>" + NL;
        row += "<td align=\"left\"><font face=\"" + font + "\" size=\"2\">" + (chapter ? "<b>" + name + "</b>" : name) +
               "</font></td></tr></table>" + NL;
    } else {
        row += "<td align=\"right\" valign=\"top\" width=\"" + width + "\" class=\"" + cssClass + "\">" + indent + link +
               icon + "</a></td>" + NL;
        row += "<td align=\"left\" class=\"" + cssClass + "\">" + link + title + "</a></td></tr></table>" + NL;
    }
    return row;
}

void WebGenerator::MakeTOCFiles() {
    try {
        m_progress.setLabel(QStringLiteral("Publishing Table of Contents..."));
        m_progress.setValue(0);
        m_progress.setMaximum(0);
        if (!m_namesSeeded) {
            m_names.seed(m_job.outputFolder);
            m_namesSeeded = true;
        }
        const pugi::xml_node root = m_job.helpbook.node();
        if (!root)
            throw QPError(QStringLiteral("The project has no table of contents."));
        m_chapters.build(root);
        CreateTOC(root, 0);
        const int count = m_chapters.count();
        if (count > 0) {
            m_progress.setLabel(QStringLiteral("Publishing Table of Contents..."));
            m_progress.setValue(0);
            m_progress.setMaximum(count);
            for (int i = 0; i < count; ++i) {
                m_progress.setValue(i);
                CreateTOC(m_chapters.chapters()[size_t(i)], i + 1);
            }
        }
    } catch (const std::exception& e) {
        m_failures.report(QStringLiteral("MakeTOCFiles"), QString::fromUtf8(e.what()));
    }
    reportWrites();
}

void WebGenerator::buildTocHead() {
    const bool css = o.htmlFlavour != 1;
    const QString font = htmlAttr(o.tocFontText());
    const QString size = o.tocFontSizeText();
    QString& page = m_tocHead;
    page += kDoctype + NL;
    page += QStringLiteral("<html><head><title>Table of Contents</title>") + NL;
    page += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + htmlAttr(o.charSetText()) + "\">" + NL;
    page += "<meta name=\"generator\" content=\"Quillpath " + htmlAttr(m_version) + "\">" + NL;
    if (o.htmlFlavour == 0) {
        page += QStringLiteral("<style type=\"text/css\">") + NL;
        page += ".toccat { font-family: " + font + "; font-size: " + size +
                "px; font-weight: bold; line-height: normal; font-style: normal; }" + NL;
        page += ".tocpage { font-family: " + font + "; font-size: " + size +
                "px; font-weight: normal; line-height: normal; font-style: normal; }" + NL;
        page += ".toctitle { font-family: " + font + "; font-size: " + o.logoTextSizeText() +
                "px; color: " + o.headtitlecolor + "; font-weight: bold; line-height: normal; font-style: normal; }" +
                NL;
        page += "A:link { color: " + o.toctextcolor + "; text-decoration: none; }" + NL;
        page += "A:visited { color: " + o.toctextcolor + "; text-decoration: none; }" + NL;
        page += "A:active { color: " + o.toctextcolor + "; text-decoration: none; }" + NL;
        page += "A:hover { color: " + o.toclinkcolor + "; text-decoration: underline; }" + NL;
        page += QStringLiteral("</style>") + NL;
    }
    page += QStringLiteral("</head>") + NL;
    const QString tc = o.toctextcolor;
    page += "<body bgcolor=\"" + o.tocbgcolor + "\" text=\"" + tc + "\" link=\"" + tc + "\" vlink=\"" + tc +
            "\" alink=\"" + tc + "\" leftmargin=\"10\" topmargin=\"10\" marginwidth=\"10\" marginheight=\"10\">" + NL;

    if (!o.removeLogo && o.removeToolbar) {
        const QString table = QStringLiteral("<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\">");
        if (!o.logoImage) {
            const QString text = htmlName(o.logoText);
            page += table + NL;
            if (!css) {
                page += "<tr><td><font face=\"" + font + "\" size=\"4\" color=\"" + o.headtitlecolor + "\"><b>" +
                        text + "</b></font></td></tr>" + NL;
                page += QStringLiteral("<tr><td><font size=\"2\">&nbsp;</font></td></tr></table>") + NL;
            } else {
                page += "<tr><td class=\"toctitle\">" + text + "</td></tr>" + NL;
                page += QStringLiteral("<tr><td class=\"tocpage\">&nbsp;</td></tr></table>") + NL;
            }
        } else if (!o.logoFile.isEmpty() && QFileInfo(o.logoFile).isFile()) {
            page += table + NL;
            page += "<tr><td><a href=\"" + href("toc" + m_ext) + "\" target=\"qptoc\"><img src=\"" +
                    href(QFileInfo(o.logoFile).fileName()) + "\" alt=\"" + htmlAttr(o.helpTitle) + "\" width=\"" +
                    QString::number(o.logoWidth) + "\" height=\"" + QString::number(o.logoHeight) +
                    "\" border=\"0\"></a></td></tr></table>" + NL;
        }
    }

}

void WebGenerator::CreateTOC(pugi::xml_node openChapter, int number) {
    try {
        const QString file = (number == 0 ? QStringLiteral("toc") : "toc" + QString::number(number)) + m_ext;
        if (m_tocHead.isEmpty())
            buildTocHead();
        QString page = m_tocHead;
        const pugi::xml_node root = m_chapters.root();
        const pugi::xml_node main = m_chapters.mainPage();
        for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element)
                continue;
            if (std::strcmp(child.name(), "chapter") == 0) {
                const QString title = htmlName(attrOf(child, "name"));
                const int n = m_chapters.number(child);
                if (m_chapters.inPath(openChapter, child)) {
                    page += chapterRow(true, 0, GetChapOpenIcon(), title, 20, -1);
                    page += CreateTOCSub(child, openChapter, number, 20, 0);
                } else {
                    QString& row = m_topRows[child.internal_object()];
                    if (row.isEmpty())
                        row = chapterRow(false, n, GetChapIcon(), title, 20, -1);
                    page += row;
                }
            } else if (std::strcmp(child.name(), "page") == 0) {
                const QString name = attrOf(child, "name");
                const QString source = attrOf(child, "source");
                QString& row = m_topRows[child.internal_object()];
                if (row.isEmpty())
                    row = pageRow(source, htmlName(name), 20, -1);
                page += row;
                if (number == 0)
                    CreateFrameset(0, child == main, name, source);
            }
        }
        page += QStringLiteral("</body></html>");
        // Checked last, so the page's framesets are written all the same.
        claimFixedName(file);
        writePage(file, page, o.charSetText(), QStringLiteral("CreateTOC"));
    } catch (const std::exception& e) {
        m_failures.report(QStringLiteral("CreateTOC"), QString::fromUtf8(e.what()));
    }
}

QString WebGenerator::CreateTOCSub(pugi::xml_node chapter, pugi::xml_node openChapter, int openNumber, int cellWidth,
                                   int indentWidth) {
    try {
        cellWidth += 16;
        indentWidth += 16;
        const int listed = m_chapters.number(chapter);
        QString rows;
        for (pugi::xml_node child = chapter.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element)
                continue;
            if (std::strcmp(child.name(), "chapter") == 0) {
                const QString title = htmlName(attrOf(child, "name"));
                if (m_chapters.inPath(openChapter, child)) {
                    rows += chapterRow(true, listed, GetChapOpenIcon(), title, cellWidth, indentWidth);
                    rows += CreateTOCSub(child, openChapter, openNumber, cellWidth, indentWidth);
                } else {
                    rows += chapterRow(false, m_chapters.number(child), GetChapIcon(), title, cellWidth, indentWidth);
                }
            } else if (std::strcmp(child.name(), "page") == 0) {
                const QString name = attrOf(child, "name");
                const QString source = attrOf(child, "source");
                rows += pageRow(source, htmlName(name), cellWidth, indentWidth);
                if (openNumber == listed)
                    CreateFrameset(listed, false, name, source);
            }
        }
        return rows;
    } catch (const std::exception& e) {
        m_failures.report(QStringLiteral("CreateTOCSub"), QString::fromUtf8(e.what()));
        return QString();
    }
}

void WebGenerator::CreateFrameset(int chapterNumber, bool main, const QString& name, const QString& source) {
    try {
        const QString width = sizeOr(o.tocWidth, "220");
        const QString height = sizeOr(o.headHeight, "30");
        QString file;
        if (main) {
            file = (o.altMainName ? QStringLiteral("indexhelp") : QStringLiteral("index")) + m_ext;
            claimFixedName(file);
        } else {
            file = m_names.takeFree(FramesetNames::cleanedName(source));
        }
        cslinks += file + " = " + QPGlobals::ConvertSpChar(name) + NL;

        const QString title = main ? htmlName(o.helpTitle) : htmlName(name);
        const bool toolbar = !o.removeToolbar;
        QString page;
        page += kDoctype + NL;
        page += "<html><head><title>" + title + "</title>" + NL;
        page += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + htmlAttr(o.charSetText()) +
                "\"></head>" + NL;
        page += "<meta name=\"generator\" content=\"Quillpath " + htmlAttr(m_version) + "\">" + NL;
        if (toolbar) {
            page += "<frameset rows=\"" + htmlAttr(height) + ",*\" frameborder=\"0\" framespacing=\"0\" border=\"0\">" + NL;
            page += "<frame name=\"qptoolbar\" src=\"" + href("qptoolbar_c" + m_ext) +
                    "\" marginwidth=\"0\" marginheight=\"0\" scrolling=\"no\" noresize>" + NL;
        }
        page += "<frameset cols=\"" + htmlAttr(width) + ",*\" frameborder=\"0\" framespacing=\"0\" border=\"0\">" + NL;
        page += "<frame name=\"qptoc\" src=\"" +
                href((chapterNumber == 0 ? QStringLiteral("toc") : "toc" + QString::number(chapterNumber)) + m_ext) +
                "\" marginwidth=\"10\" marginheight=\"10\" scrolling=\"auto\">" + NL;
        page += "<frame name=\"qpmain\" src=\"" + href(source) +
                "\" marginwidth=\"10\" marginheight=\"10\" scrolling=\"auto\">" + NL;
        if (toolbar)
            page += QStringLiteral("</frameset>") + NL;
        page += QStringLiteral("<noframes><body bgcolor=\"#FFFFFF\" text=\"#666666\">") + NL;
        page += kNoFrames + NL;
        page += QStringLiteral("</body></noframes></frameset></html>");
        writePage(file, page, o.charSetText(), QStringLiteral("CreateFrameset"));
    } catch (const std::exception& e) {
        m_failures.report(QStringLiteral("CreateFrameset"), QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------
// Search data and keyword index

void WebGenerator::CompileSearch() {
    try {
        indexarray.clear();
        const std::vector<pugi::xml_node> pages = ChapterNumbers::allPages(m_job.helpbook.node());
        if (pages.empty())
            return;
        m_progress.setLabel(o.removeToolbar ? QStringLiteral("Compiling Context-Sensitive Help Links...")
                                            : QStringLiteral("Compiling Keywords and Context-Sensitive Links..."));
        m_progress.setValue(0);
        m_progress.setMaximum(int(pages.size()));
        const bool latin1 = o.charSetText() == QLatin1String("ISO-8859-1");
        const auto value = [latin1](const QString& text) {
            const QString html = htmlText(text);
            return jsString(latin1 ? QPGlobals::ConvertSpChar(html) : html);
        };
        for (size_t i = 0; i < pages.size(); ++i) {
            m_progress.setValue(int(i));
            if (o.removeToolbar)
                continue;
            const pugi::xml_node p = pages[i];
            const QString key = attrOf(p, "key");
            const QString source = attrOf(p, "source");
            QString keys = key.toLower();
            keys.replace(QLatin1String(", "), QLatin1String(" "));
            keys.replace(QLatin1Char(','), QLatin1Char(' '));
            const QString n = QString::number(searchnum);
            searchdata += "keys[" + n + "]=\"" + value(keys) + "\";" + NL;
            searchdata += "title[" + n + "]=\"" + value(attrOf(p, "name")) + "\";" + NL;
            searchdata += "descp[" + n + "]=\"" + value(attrOf(p, "desc")) + "\";" + NL;
            searchdata += "path[" + n + "]=\"" + jsString(urlPath(source)) + "\";" + NL;
            ++searchnum;

            QString words = key;
            words.replace(QLatin1String(", "), QLatin1String(","));
            words.remove(QLatin1Char('"'));
            words = QPGlobals::ConvertSpChar(htmlText(words));
            if (words.isEmpty())
                continue;
            for (const QString& field : words.split(QLatin1Char(',')))
                indexarray.append(field + kSep + source);
        }
    } catch (const std::exception& e) {
        m_failures.report(QStringLiteral("CompileSearch"), QString::fromUtf8(e.what()));
    }
}

void WebGenerator::SaveIndex() {
    try {
        claimFixedName("qpwebdex" + m_ext);
        std::stable_sort(indexarray.begin(), indexarray.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        m_progress.setLabel(QStringLiteral("Publishing Index..."));
        m_progress.setValue(0);
        m_progress.setMaximum(int(indexarray.size()) - 1);
        const bool css = o.htmlFlavour != 1;
        const QString font = htmlAttr(o.tocFontText());
        const QString tc = o.toctextcolor;
        QString page;
        page += kDoctype + NL;
        page += QStringLiteral("<html><head><title>Quillpath Web-based Index</title>") + NL;
        page += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + htmlAttr(o.charSetText()) + "\">" + NL;
        page += "<meta name=\"generator\" content=\"Quillpath " + htmlAttr(m_version) + "\">" + NL;
        if (css) {
            page += QStringLiteral("<style type=\"text/css\">") + NL;
            page += ".tocpage { font-family: " + font + "; font-size: " + o.tocFontSizeText() +
                    "px; font-weight: normal; line-height: normal; font-style: normal; }" + NL;
            page += "A:link { color: " + tc + "; text-decoration: none; }" + NL;
            page += "A:visited { color: " + tc + "; text-decoration: none; }" + NL;
            page += "A:active { color: " + tc + "; text-decoration: none; }" + NL;
            page += "A:hover { color: " + o.toclinkcolor + "; text-decoration: underline; }" + NL;
            page += QStringLiteral("</style>") + NL;
        }
        page += QStringLiteral("</head>") + NL;
        page += "<body bgcolor=\"" + o.tocbgcolor + "\" text=\"" + tc + "\" link=\"" + tc + "\" vlink=\"" + tc +
                "\" alink=\"" + tc + "\" leftmargin=\"10\" topmargin=\"10\" marginwidth=\"10\" marginheight=\"10\">" + NL;
        page += QStringLiteral("<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"1\">") + NL;

        // The row being built: its start, its further links, its end.
        QString rowStart, rowLinks;
        const QString rowEnd = css ? QStringLiteral("</td></tr>") : QStringLiteral("</font></td></tr>");
        bool haveRow = false;
        int repeat = 2;
        QString previous;
        for (int i = 0; i < indexarray.size(); ++i) {
            m_progress.setValue(i);
            const QString& entry = indexarray[i];
            const int at = int(entry.indexOf(kSep));
            const QString keyword = at < 0 ? entry : entry.left(at);
            const QString source = at < 0 ? QString() : entry.mid(at + kSep.size());
            const QString link = "<a href=\"" + href(source) + "\" target=\"qpmain\">";
            if (keyword.compare(previous, Qt::CaseInsensitive) == 0) {
                if (haveRow)
                    rowLinks += ", " + link + QString::number(repeat) + "</a>";
                ++repeat;
            } else {
                if (haveRow)
                    page += rowStart + rowLinks + rowEnd + NL;
                rowStart = css ? "<tr><td class=\"tocpage\">&nbsp;" + link + keyword + "</a>"
                               : "<tr><td><font face=\"" + font + "\" size=\"2\">&nbsp;" + link + keyword + "</a>";
                rowLinks.clear();
                haveRow = true;
                repeat = 2;
            }
            previous = keyword;
        }
        if (haveRow)
            page += rowStart + rowLinks + rowEnd + NL;
        page += QStringLiteral("</table></body></html>");
        writePage("qpwebdex" + m_ext, page, o.charSetText());
    } catch (const std::exception& e) {
        m_failures.report(QStringLiteral("SaveIndex"), QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------
// Context-sensitive help list and search pages

void WebGenerator::SaveCSLinks() {
    try {
        const QString file = QStringLiteral("Context-Sensitive Help.txt");
        claimFixedName(file);
        QString text;
        text += QStringLiteral("CONTEXT-SENSITIVE HELP:") + NL;
        text += QStringLiteral("For linking directly to specific pages within your help system, ") + NL;
        text += QStringLiteral("link to the special index file configured for the page you want. ") + NL;
        text += QStringLiteral("A complete list of your context-sensitive help links are listed ") + NL;
        text += QStringLiteral("below. See the Quillpath User Guide for details.") + NL;
        text += NL;
        text += cslinks;
        writePage(file, text, QStringLiteral("UTF-8"));
    } catch (const std::exception& e) {
        m_failures.report(QStringLiteral("SaveCSLinks"), QString::fromUtf8(e.what()));
    }
}

void WebGenerator::SaveSearch() {
    try {
        const QString templateName =
            o.htmlFlavour == 1 ? QStringLiteral("qpsearchform.html") : QStringLiteral("qpsearchform_css.html");
        QFile tmpl(componentsFolder() + QLatin1Char('/') + templateName);
        if (!tmpl.exists()) {
            componentsMissing();
            return;
        }
        if (!tmpl.open(QIODevice::ReadOnly))
            throw QPError(QStringLiteral("The search form template could not be read."));
        const QString text = QString::fromUtf8(tmpl.readAll());
        tmpl.close();

        const bool latin1 = o.charSetText() == QLatin1String("ISO-8859-1");
        const QString formEncoding = latin1 ? QStringLiteral("ISO-8859-1") : QStringLiteral("UTF-8");
        const auto valueOf = [&](const QString& placeholder) -> QString {
            if (placeholder == QLatin1String("TEXTENC"))
                return formEncoding;
            if (placeholder == QLatin1String("ENCQUERY"))
                return latin1 ? QStringLiteral("encodeQuery(prequery)") : QStringLiteral("prequery");
            if (placeholder == QLatin1String("KEYCOUNT"))
                return QString::number(searchnum);
            if (placeholder == QLatin1String("KEYINDEX"))
                return searchdata;
            if (placeholder == QLatin1String("NAVBG"))
                return o.tocbgcolor;
            if (placeholder == QLatin1String("NAVTEXT"))
                return o.toctextcolor;
            if (placeholder == QLatin1String("NAVLINK"))
                return o.toclinkcolor;
            if (placeholder == QLatin1String("NAVFONT"))
                return o.tocFontText();
            return o.tocFontSizeText();  // NAVFSIZE
        };
        // One pass: a value that holds a placeholder's text is not replaced again.
        static const QRegularExpression placeholders(
            QStringLiteral("##(TEXTENC|ENCQUERY|KEYCOUNT|KEYINDEX|NAVBG|NAVTEXT|NAVLINK|NAVFONT|NAVFSIZE)##"));
        QString filled;
        qsizetype last = 0;
        for (auto it = placeholders.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            filled += QStringView(text).mid(last, m.capturedStart() - last);
            filled += valueOf(m.captured(1));
            last = m.capturedEnd();
        }
        filled += QStringView(text).mid(last);

        const QString form = "qpsearchform" + m_ext;
        claimFixedName(form);
        writePage(form, filled, formEncoding);

        const QString head2 = QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">");
        const QString generator = "<meta name=\"generator\" content=\"Quillpath " + htmlAttr(m_version) + "\"></head>";
        QString frameset;
        frameset += kDoctype + NL;
        frameset += QStringLiteral("<html><head><title>Quillpath Web-based Help Search</title>") + NL;
        frameset += head2 + NL + generator + NL;
        frameset += QStringLiteral("<frameset rows=\"40,*\" frameborder=\"0\" framespacing=\"0\" border=\"0\">") + NL;
        frameset += "<frame name=\"qpsearch\" src=\"" + href(form) +
                    "\" marginwidth=\"6\" marginheight=\"6\" scrolling=\"no\" noresize>" + NL;
        frameset += "<frame name=\"qpresults\" src=\"" + href("qpblank" + m_ext) +
                    "\" marginwidth=\"10\" marginheight=\"10\" scrolling=\"auto\">" + NL;
        frameset += QStringLiteral("<noframes><body bgcolor=\"#FFFFFF\" text=\"#666666\">") + NL;
        frameset += kNoFrames + NL;
        frameset += QStringLiteral("</body></noframes></frameset></html>") + NL;
        claimFixedName("qpsearch" + m_ext);
        writePage("qpsearch" + m_ext, frameset, QStringLiteral("ISO-8859-1"));

        const QString tc = o.toctextcolor;
        QString blank;
        blank += kDoctype + NL;
        blank += QStringLiteral("<html><head><title>Quillpath Web-based Search</title>") + NL;
        blank += head2 + NL + generator + NL;
        blank += "<body bgcolor=\"" + o.tocbgcolor + "\" text=\"" + tc + "\" link=\"" + tc + "\" vlink=\"" + tc +
                 "\" alink=\"" + tc + "\" leftmargin=\"10\" topmargin=\"10\" marginwidth=\"10\" marginheight=\"10\">" + NL;
        blank += QStringLiteral("<p>&nbsp;</p></body></html>") + NL;
        claimFixedName("qpblank" + m_ext);
        writePage("qpblank" + m_ext, blank, QStringLiteral("ISO-8859-1"));
    } catch (const std::exception& e) {
        m_failures.report(QStringLiteral("SaveSearch"), QString::fromUtf8(e.what()));
    }
}
