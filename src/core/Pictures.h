#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <vector>

// The program's named pictures: loaded by name on first use from
// resources/pictures (NAME.svg, or NAME.png with NAME@2x.png), prepared once
// and kept for the run. Every request returns the same image object, so a
// change one user makes (white drawn as transparent) is seen by all.
namespace Pictures {

enum class Kind { Plain, Masked, WhiteTransparent };

struct Entry {
    const char* name;
    int number;     // the original resource number
    Kind kind;
    QSize size;     // the size the picture is drawn at
};

// All 105 pictures.
const std::vector<Entry>& Table();
const Entry* find(const QString& name);

// The loaded, prepared picture; nullptr when its file is missing or the name
// is unknown (tried again at the next request). Main thread only.
QImage* get(const QString& name);
// Convenience forms of get(); null pixmap / empty icon when missing.
QPixmap pixmap(const QString& name);
QIcon icon(const QString& name);

// Pure white pixels (exactly FFFFFF) become transparent; nearly white ones stay.
void makeWhiteTransparent(QImage& image);
void setWhiteTransparent(const QString& name);
// Uses the mask's pixels as the image's mask from the top-left corner, at the
// mask's own size: black is opaque, white transparent, greys in between.
// Pixels outside the mask keep their own opacity.
void applyMask(QImage& image, const QImage& mask);

// The folder the pictures are read from.
QString folder();

// How many times a picture file has been read (tests).
int loadCount(const QString& name);

// Empties every slot (program end; tests).
void releaseAll();

}  // namespace Pictures
