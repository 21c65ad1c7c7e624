/*
 * Keeps the metrics in step with the font, since a QFontMetricsF does not follow later changes to
 * the QFont it was built from.
 */
#include "MeasureGraphics.h"

#include "editor/model/PainterGraphics.h"

MeasureGraphics::MeasureGraphics(const QString& fontName, int fontSize)
    : mFontName(fontName),
      mFontSize(fontSize),
      mFont(PainterGraphics::fontFor(fontName, fontSize)),
      metrics(mFont) {}

void MeasureGraphics::setFont(const QString& fontName, int fontSize) {
    mFontName = fontName;
    mFontSize = fontSize;
    // Replaces the whole font, so bold, italic or underline set earlier is not carried over.
    mFont = PainterGraphics::fontFor(fontName, fontSize);
    changed();
}

void MeasureGraphics::setBold(bool value) {
    // An unchanged style skips rebuilding the metrics.
    if (mFont.bold() != value) {
        mFont.setBold(value);
        changed();
    }
}

void MeasureGraphics::setItalic(bool value) {
    if (mFont.italic() != value) {
        mFont.setItalic(value);
        changed();
    }
}

void MeasureGraphics::setUnderline(bool value) {
    if (mFont.underline() != value) {
        mFont.setUnderline(value);
        changed();
    }
}
