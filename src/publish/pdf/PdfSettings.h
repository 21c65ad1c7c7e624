#pragma once

#include "publish/common/PublisherSettings.h"

#include <QPageLayout>
#include <QString>
#include <optional>

// Which title page a run makes; None until a mode is chosen or loaded.
enum class PdfTitleMode { None, Generic, Custom };

// What the PDF window's settings hold.
struct PdfSettings {
    QString title;
    QString author;
    int fontIndex = 0;
    PdfTitleMode titleMode = PdfTitleMode::None;
    QString tocTitle;
    QString customTitlePage;  // empty: none
    // The configured page setup; none while the default paper is in use.
    std::optional<QPageLayout> pageSetup;
};

// The page setup's text, empty for the default paper.
QString pdfSetupString(const std::optional<QPageLayout>& pageSetup);

// Loads the `PDF` element into `values` (which hold the window's opening
// values): only present children change what they name. `FileIcon` restores
// the page setup when its text is one the program wrote; a foreign text
// restores nothing.
void loadPdfSettings(const PublisherSettings& settings, PdfSettings& values);

// Writes the values into the element's existing children. An empty page
// setup leaves `FileIcon`, no custom title page leaves `FileLogo` as they are.
void savePdfSettings(PublisherSettings& settings, const PdfSettings& values);
