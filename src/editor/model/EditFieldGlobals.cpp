/*
 * Shades colours, cuts a marker picture out of an image-and-mask pair, compares text starts and
 * hands out one shared trail picture. The colour and text helpers keep no state. The trail picture
 * and its provider live in two function-local statics, so the picture is made only when first
 * asked for and after a provider is installed.
 */
#include "EditFieldGlobals.h"

#include <algorithm>

namespace EditFieldGlobals {

namespace {
// Works on red, green and blue apart, so no carry runs into a neighbour: 0x10F080 raised by 32
// gives 0x30FFA0, the green stopping at 255. Bits above the low 24 are dropped.
RgbColor shade(RgbColor color, int amount) {
    auto part = [&](int shift) {
        const int value = int((color >> shift) & 0xFF) + amount;
        return RgbColor(std::clamp(value, 0, 255)) << shift;
    };
    return part(16) | part(8) | part(0);
}

std::function<QImage()>& trailProvider() {
    static std::function<QImage()> provider;
    return provider;
}
QImage& trailImage() {
    static QImage image;
    return image;
}
}  // namespace

RgbColor DarkerColor(RgbColor color, int amount) {
    return shade(color, -amount);
}

RgbColor LighterColor(RgbColor color, int amount) {
    return shade(color, amount);
}

QImage loadMaskedPicture(const QImage& source) {
    if (source.isNull())
        return QImage();
    const int w = source.width() / 2;
    const int h = source.height();
    const QImage from = source.convertToFormat(QImage::Format_ARGB32);
    QImage picture(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb pixel = from.pixel(x, y);
            const QRgb mask = from.pixel(w + x, y);
            // The mask's own transparency counts as white.
            const int grey = (qRed(mask) + qGreen(mask) + qBlue(mask)) / 3;
            const int maskGrey = 255 - (255 - grey) * qAlpha(mask) / 255;
            // The pixel's own alpha is scaled by how dark the mask is: an opaque pixel under an
            // opaque grey of 128 gets 255 * 127 / 255 = 127.
            const int alpha = qAlpha(pixel) * (255 - maskGrey) / 255;
            picture.setPixel(x, y, qRgba(qRed(pixel), qGreen(pixel), qBlue(pixel), alpha));
        }
    }
    return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

int LongestCommonPrefixIndex(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    // Compares unit by unit, so "Foobar" and "fooX" give 3.
    while (i < n && QStringView(a).mid(i, 1).compare(QStringView(b).mid(i, 1), Qt::CaseInsensitive) == 0)
        ++i;
    return int(i);
}

QImage BlockFoldedTrailImage() {
    // Made on first use and shared; a missing picture is tried again next time.
    if (trailImage().isNull() && trailProvider())
        trailImage() = trailProvider()();
    return trailImage();
}

void setBlockFoldedTrailImageProvider(std::function<QImage()> provider) {
    trailProvider() = std::move(provider);
    // Dropping the made picture lets the next request ask the new provider.
    trailImage() = QImage();
}

}  // namespace EditFieldGlobals
