#include "EditFieldGlobals.h"

#include <algorithm>

namespace EditFieldGlobals {

namespace {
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

QImage BlockFoldedTrailImage() {
    // Made on first use and shared; a missing picture is tried again next time.
    if (trailImage().isNull() && trailProvider())
        trailImage() = trailProvider()();
    return trailImage();
}

void setBlockFoldedTrailImageProvider(std::function<QImage()> provider) {
    trailProvider() = std::move(provider);
    trailImage() = QImage();
}

}  // namespace EditFieldGlobals
