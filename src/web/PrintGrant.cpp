/*
 * Turns a document's size into a print time limit, and supplies the script that measures the size
 * and the reader of its answer.
 */
#include "web/PrintGrant.h"

#include <QVariantList>
#include <algorithm>
#include <climits>
#include <cmath>

namespace PrintGrant {

namespace {
constexpr qint64 kBytesPerMB = 1024 * 1024;
}

int grantMs(const Measure& measure, const Rates& rates) {
    const qint64 base = std::max(0, rates.baseMs);
    // Clamped before they are multiplied: no measure overflows the sum.
    const qint64 bytes = std::clamp<qint64>(measure.bytes, 0, qint64(1) << 31);
    const qint64 pages = std::clamp<qint64>(measure.pages, 0, qint64(1) << 30);
    // The clamps keep the products within 64 bits: 2^31 bytes times an int rate stays below 2^62.
    // Half a MB at 1000 ms per MB adds 500 ms.
    qint64 allowance = bytes * std::max(0, rates.perMBMs) / kBytesPerMB + pages * std::max(0, rates.perPageMs);
    // The ceiling bounds base and allowance together: base 10000 and ceiling 60000 leave at most
    // 50000, and a ceiling below the base leaves 0.
    if (rates.ceilingMs > 0)
        allowance = std::min<qint64>(allowance, std::max<qint64>(0, rates.ceilingMs - base));
    return int(std::min<qint64>(INT_MAX, base + allowance));
}

QString measureScript(double pageHeightPx) {
    const double page = std::isfinite(pageHeightPx) && pageHeightPx >= 1 ? pageHeightPx : 1000;
    return QStringLiteral("(function (d) { if (!d) return [0, 0]; "
                          "var h = Math.max(d.scrollHeight, d.offsetHeight, document.body ? document.body.scrollHeight : 0); "
                          "return [d.outerHTML.length, Math.ceil(h / %1) + 1]; })(document.documentElement)")
        .arg(page, 0, 'f', 2);
}

Measure measureOf(const QVariant& answer) {
    const QVariantList parts = answer.toList();
    if (parts.size() != 2)
        return {};
    const auto whole = [](const QVariant& v) {
        bool ok = false;
        const double d = v.toDouble(&ok);
        // The cap at 1e15 keeps the double within qint64's range before it is converted.
        return ok && std::isfinite(d) && d > 0 ? qint64(std::min(d, 1e15)) : qint64(0);
    };
    return {whole(parts[0]), whole(parts[1])};
}

}  // namespace PrintGrant
