#pragma once

#include "RgbColor.h"

#include <QImage>
#include <QString>
#include <functional>

// Shared helpers of the editor control that the text model draws with.
namespace EditFieldGlobals {

// Each of red, green and blue lowered by amount, kept at 0 or above.
RgbColor DarkerColor(RgbColor color, int amount);
// Each of red, green and blue raised by amount, kept at 255 or below.
RgbColor LighterColor(RgbColor color, int amount);

// A marker picture from a picture holding the image in its left half and
// its mask in its right half (white transparent, black opaque, greys in
// between); the image is half the source's width, the odd column dropped.
// A null source gives a null picture.
QImage loadMaskedPicture(const QImage& source);

// The number of leading characters two texts share, letter case ignored.
int LongestCommonPrefixIndex(const QString& a, const QString& b);

// The folded-block trail marker drawn behind a folded line. The editor
// control installs the provider that makes the picture; until then there is
// no picture (a null image).
QImage BlockFoldedTrailImage();
void setBlockFoldedTrailImageProvider(std::function<QImage()> provider);

}  // namespace EditFieldGlobals
