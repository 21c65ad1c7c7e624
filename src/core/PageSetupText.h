#pragma once

#include <QPageLayout>
#include <QString>

#include <optional>

// The page setup kept as text in the preferences and publisher settings:
// "pageSizeId;orientation;left;top;right;bottom", margins in millimetres.
namespace PageSetupText {

QString write(const QPageLayout& layout);

// The layout the text describes, or nothing when it is not such a text
// (wrong field count, unknown size or orientation, a negative or non-numeric
// margin, margins that leave no room on the page).
std::optional<QPageLayout> parse(const QString& text);

}  // namespace PageSetupText
