/*
 * Turns a page layout into one line of six fields parted by semicolons and back again. Reading
 * checks each field before the layout is built, so a damaged text yields nothing rather than a
 * partly filled layout.
 */
#include "core/PageSetupText.h"

#include <QLocale>
#include <QPageSize>
#include <QSizeF>
#include <QStringList>

namespace PageSetupText {

namespace {
QString number(qreal value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}
}  // namespace

QString write(const QPageLayout& layout) {
    const QMarginsF m = layout.margins(QPageLayout::Millimeter);
    return QStringList{QString::number(int(layout.pageSize().id())),
                       QString::number(int(layout.orientation())),
                       number(m.left()), number(m.top()), number(m.right()),
                       number(m.bottom())}
        .join(QLatin1Char(';'));
}

std::optional<QPageLayout> parse(const QString& text) {
    const QStringList p = text.split(QLatin1Char(';'));
    if (p.size() != 6)
        return std::nullopt;
    bool ok = false;
    const int id = p[0].toInt(&ok);
    // The custom id is refused because the text holds no dimensions to go with it.
    if (!ok || id < 0 || id >= int(QPageSize::LastPageSize) || id == int(QPageSize::Custom))
        return std::nullopt;
    const int orientation = p[1].toInt(&ok);
    if (!ok || (orientation != QPageLayout::Portrait && orientation != QPageLayout::Landscape))
        return std::nullopt;
    qreal margin[4];
    for (int i = 0; i < 4; ++i) {
        margin[i] = p[2 + i].toDouble(&ok);
        // Written as !(x >= 0) so that NaN, which fails every comparison, is refused too.
        if (!ok || !(margin[i] >= 0) || !qIsFinite(margin[i]))
            return std::nullopt;
    }
    const QPageSize size{QPageSize::PageSizeId(id)};
    if (!size.isValid())
        return std::nullopt;
    // Margins are checked against the sheet as turned: landscape A4 is 297 by 210 mm, so top 100
    // and bottom 110 are refused.
    QSizeF paper = size.size(QPageSize::Millimeter);
    if (orientation == QPageLayout::Landscape)
        paper.transpose();
    if (margin[0] + margin[2] >= paper.width() || margin[1] + margin[3] >= paper.height())
        return std::nullopt;
    const QPageLayout layout(size, QPageLayout::Orientation(orientation),
                             QMarginsF(margin[0], margin[1], margin[2], margin[3]),
                             QPageLayout::Millimeter);
    return layout;
}

}  // namespace PageSetupText
