/*
 * Carries the PDF options between a PdfSettings value and the publisher's stored settings. Loading
 * and saving use the same child and attribute names for each option, so a change to one has to be
 * made in the other. The page setup travels as text, encoded as UTF-8 and then Base64.
 */
#include "publish/pdf/PdfSettings.h"

#include "core/PageSetupText.h"
#include "core/QPGlobals.h"
#include "publish/pdf/PdfPages.h"

QString pdfSetupString(const std::optional<QPageLayout>& pageSetup) {
    return pageSetup ? PageSetupText::write(*pageSetup) : QString();
}

void loadPdfSettings(const PublisherSettings& s, PdfSettings& v) {
    if (s.hasChild("HelpInfo")) {
        v.title = s.attr("HelpInfo", "title");
        // The author is kept under the attribute "folder", which savePdfSettings writes to match.
        v.author = s.attr("HelpInfo", "folder");
    }
    const QString font = s.attr("FontName", "main");
    // The font is stored by name and looked up here, so a name that is not in the list leaves row
    // 0.
    v.fontIndex = 0;
    const QStringList& entries = pdfFontEntries();
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i] == font)
            v.fontIndex = i;
    v.titleMode = s.attr("Switch", "logo") == QLatin1String("T") ? PdfTitleMode::Custom : PdfTitleMode::Generic;
    const QString tocTitle = s.attr("ExStr", "val1");
    v.tocTitle = tocTitle.isEmpty() ? QStringLiteral("Table of Contents") : tocTitle;
    const QString icon = s.text("FileIcon");
    v.pageSetup.reset();
    if (!icon.isEmpty()) {
        // By default fromBase64 skips characters outside its alphabet, so line breaks in the
        // stored text do no harm.
        const QByteArray setup = QByteArray::fromBase64(icon.toLatin1());
        v.pageSetup = PageSetupText::parse(QString::fromUtf8(setup));
    }
    const QString logo = s.fileRef("FileLogo");
    if (!logo.isEmpty())
        v.customTitlePage = logo;
}

void savePdfSettings(PublisherSettings& s, const PdfSettings& v) {
    s.setAttr("HelpInfo", "title", v.title);
    s.setAttr("HelpInfo", "folder", v.author);
    for (const char* a : {"bgc", "textc", "linkc", "start"})
        s.setAttr("Config", a, QString());
    const QStringList& entries = pdfFontEntries();
    // An index outside the list, such as the -1 of a popup with no selection, must not reach
    // entries[].
    s.setAttr("FontName", "main",
              v.fontIndex >= 0 && v.fontIndex < entries.size() ? entries[v.fontIndex] : QString());
    s.setAttr("Switch", "remico", QStringLiteral("F"));
    s.setAttr("Switch", "logo", PublisherSettings::writeBool(v.titleMode == PdfTitleMode::Custom));
    for (const char* a : {"border", "remtb", "usesr"})
        s.setAttr("Switch", a, QStringLiteral("F"));
    for (const char* a : {"val1", "val2", "val3"})
        s.setAttr("ExBoo", a, QStringLiteral("F"));
    s.setAttr("ExStr", "val1", v.tocTitle);
    s.setAttr("ExStr", "val2", QString());
    s.setAttr("ExStr", "val3", QString());
    const QString setup = pdfSetupString(v.pageSetup);
    if (!setup.isEmpty())
        s.setText("FileIcon", QPGlobals::Base64Lines(setup.toUtf8()));
    if (!v.customTitlePage.isEmpty())
        s.setFileRef("FileLogo", v.customTitlePage);
}
