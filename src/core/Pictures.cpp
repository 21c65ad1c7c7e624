/*
 * Turns a picture name into one shared QImage, read from disk on first request and kept until the
 * slots are emptied. A request goes from the slot map to the table, then to readPicture, then
 * through the step that the entry's kind asks for, and only the finished image is stored. A masked
 * picture fetches its mask by the same path. Pixmaps and icons are copies, while
 * setWhiteTransparent changes the shared image itself. Pointers from get hold until releaseAll,
 * which get registers to run when the application object is destroyed.
 */
#include "core/Pictures.h"

#include "core/CoreHooks.h"
#include "core/FolderListing.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <map>
#include <memory>

namespace Pictures {

namespace {

using K = Kind;

// One name's cached image and its read count. The image sits behind a pointer so that the address
// handed out by get stays the same while the slot is filled. After a failed read the slot exists
// with a null image.
struct Slot {
    std::unique_ptr<QImage> image;
    int loads = 0;
};

// The map is built at the first call, so it is ready whatever the order in which static objects
// are initialised.
std::map<QString, Slot>& pictureSlots() {
    static std::map<QString, Slot> s;
    return s;
}

// Keeps releaseAll from being registered again at every load.
bool postRoutineAdded = false;

// Reads the picture file, drawn on white for the kinds whose white matters.
std::unique_ptr<QImage> readPicture(const Entry& e) {
    const QString base = folder() + "/" + QString::fromLatin1(e.name);
    // Masked and WhiteTransparent pictures need an opaque white ground. Where the drawing leaves a
    // pixel bare it ends as FFFFFFFF, which makeWhiteTransparent then clears; for a masked picture
    // every pixel starts opaque, so the mask alone decides the opacity.
    const bool onWhite = e.kind != K::Plain;
    // An SVG wins over a PNG of the same name. One that does not parse fails the request; the PNG
    // is not tried in its place.
    if (QFileInfo::exists(base + ".svg")) {
        QSvgRenderer renderer(base + ".svg");
        if (!renderer.isValid())
            return nullptr;
        auto image = std::make_unique<QImage>(e.size, QImage::Format_ARGB32);
        image->fill(onWhite ? Qt::white : Qt::transparent);
        QPainter p(image.get());
        // The drawing is scaled to fill the entry's size, whatever size the SVG itself declares.
        renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(e.size)));
        return image;
    }
    if (QFileInfo::exists(base + ".png")) {
        QImage read(base + ".png");
        if (read.isNull())
            return nullptr;
        // A PNG keeps the pixel size of its file; the entry's size is used for SVG drawings only.
        auto image = std::make_unique<QImage>(read.convertToFormat(QImage::Format_ARGB32));
        if (onWhite) {
            QImage white(image->size(), QImage::Format_ARGB32);
            white.fill(Qt::white);
            QPainter p(&white);
            p.drawImage(0, 0, *image);
            // Painting must end before the image is handed on by assignment.
            p.end();
            *image = white;
        }
        return image;
    }
    return nullptr;
}

}  // namespace

// Built once and never changed, so pointers to its entries stay valid for the run. A Masked entry
// needs a partner with "mask" added to its name, as "iconbook" has "iconbookmask". The partner is
// Plain, so loading it asks for no further mask.
const std::vector<Entry>& Table() {
    static const std::vector<Entry> table = {
        // Start and dialog pictures.
        {"quillpathheader", 168, K::Plain, {370, 42}},
        {"picprojnew", 169, K::Plain, {80, 80}},
        {"picprojimp", 170, K::Plain, {80, 80}},
        {"picprojopen", 171, K::Plain, {80, 80}},
        {"defaultahbi", 202, K::Plain, {16, 16}},
        {"defaultbookicon", 226, K::WhiteTransparent, {24, 24}},
        // Toolbar pictures and their masks.
        {"tbaddpg", 195, K::Masked, {32, 32}},
        {"tbaddpgmask", 196, K::Plain, {32, 32}},
        {"tbeditpg", 172, K::Masked, {32, 32}},
        {"tbeditpgmask", 173, K::Plain, {32, 32}},
        {"tbaddht", 193, K::Masked, {32, 32}},
        {"tbaddhtmask", 194, K::Plain, {32, 32}},
        {"tbeditht", 192, K::Masked, {32, 32}},
        {"tbedithtmask", 191, K::Plain, {32, 32}},
        {"tbtools", 200, K::Masked, {32, 32}},
        {"tbtoolsmask", 201, K::Plain, {32, 32}},
        {"tbprevhb", 188, K::Masked, {32, 32}},
        {"tbprevhbmask", 189, K::Plain, {32, 32}},
        {"tbexphb", 190, K::Masked, {32, 32}},
        {"tbexphbmask", 187, K::Plain, {32, 32}},
        {"teeditor", 217, K::Masked, {32, 32}},
        {"teeditormask", 223, K::Plain, {32, 32}},
        {"tepage", 222, K::Masked, {32, 32}},
        {"tepagemask", 216, K::Plain, {32, 32}},
        {"teformat", 224, K::Masked, {32, 32}},
        {"teformatmask", 218, K::Plain, {32, 32}},
        {"tetables", 220, K::Masked, {32, 32}},
        {"tetablesmask", 219, K::Plain, {32, 32}},
        {"testyles", 215, K::Masked, {32, 32}},
        {"testylesmask", 214, K::Plain, {32, 32}},
        {"tecss", 221, K::Masked, {32, 32}},
        {"tecssmask", 213, K::Plain, {32, 32}},
        {"teobjects", 225, K::Masked, {32, 32}},
        {"teobjectsmask", 212, K::Plain, {32, 32}},
        {"teforms", 209, K::Masked, {32, 32}},
        {"teformsmask", 208, K::Plain, {32, 32}},
        {"tespecial", 211, K::Masked, {32, 32}},
        {"tespecialmask", 210, K::Plain, {32, 32}},
        // Workshop category and item-editor icons.
        {"iconnote", 183, K::WhiteTransparent, {16, 16}},
        {"icontodo", 179, K::WhiteTransparent, {16, 16}},
        {"icontest", 186, K::WhiteTransparent, {16, 16}},
        {"iconfeature", 180, K::WhiteTransparent, {16, 16}},
        {"iconbug", 177, K::WhiteTransparent, {16, 16}},
        {"iconlimitation", 185, K::WhiteTransparent, {16, 16}},
        {"iconhtml", 176, K::WhiteTransparent, {16, 16}},
        {"iconurl", 178, K::WhiteTransparent, {16, 16}},
        {"iconhistory", 184, K::WhiteTransparent, {16, 16}},
        {"iconfolder", 204, K::WhiteTransparent, {16, 16}},
        {"iconfolderleop", 239, K::Masked, {16, 16}},
        {"iconfolderleopmask", 240, K::Plain, {16, 16}},
        {"iconemail", 203, K::WhiteTransparent, {16, 16}},
        // Project list icons.
        {"iconbook", 181, K::Masked, {16, 16}},
        {"iconbookmask", 182, K::Plain, {16, 16}},
        {"iconbookopen", 227, K::WhiteTransparent, {16, 16}},
        {"docwhite", 251, K::Plain, {16, 16}},
        {"docgold", 249, K::Plain, {16, 16}},
        {"docred", 250, K::Plain, {16, 16}},
        {"urlwhite", 197, K::WhiteTransparent, {16, 16}},
        {"urlgold", 199, K::WhiteTransparent, {16, 16}},
        {"urlred", 198, K::WhiteTransparent, {16, 16}},
        {"iconsource", 236, K::WhiteTransparent, {16, 16}},
        {"iconkeywords", 237, K::WhiteTransparent, {16, 16}},
        {"icondescription", 238, K::WhiteTransparent, {16, 16}},
        // Document-kind icons.
        {"docsource", 235, K::WhiteTransparent, {16, 16}},
        {"doccss", 231, K::WhiteTransparent, {16, 16}},
        {"docjs", 232, K::WhiteTransparent, {16, 16}},
        {"docxml", 233, K::WhiteTransparent, {16, 16}},
        {"docrtf", 234, K::WhiteTransparent, {16, 16}},
        {"iconbadfile", 230, K::WhiteTransparent, {16, 16}},
        // Picture button faces.
        {"PillNormal", 241, K::Plain, {14, 14}},
        {"PillOver", 245, K::Plain, {14, 14}},
        {"PillNormalMask", 242, K::Plain, {14, 14}},
        // Viewer pictures.
        {"navback", 253, K::Plain, {17, 19}},
        {"navbackcr", 254, K::Plain, {17, 19}},
        {"navbackmask", 255, K::Plain, {17, 19}},
        {"navnext", 268, K::Plain, {17, 19}},
        {"navnextcr", 269, K::Plain, {17, 19}},
        {"navnextmask", 270, K::Plain, {17, 19}},
        {"navhistory", 257, K::Plain, {11, 9}},
        {"navhistorycr", 258, K::Plain, {11, 9}},
        {"navhistorymask", 259, K::Plain, {11, 9}},
        {"navhome", 260, K::Plain, {19, 19}},
        {"navhomemask", 261, K::Plain, {19, 19}},
        {"navprint", 271, K::Plain, {19, 19}},
        {"navprintmask", 272, K::Plain, {19, 19}},
        {"navindex", 262, K::Plain, {26, 22}},
        {"navindexmask", 263, K::Plain, {26, 22}},
        {"navsearch", 273, K::Plain, {26, 22}},
        {"navsearchmask", 274, K::Plain, {26, 22}},
        {"contentsmask", 248, K::Plain, {16, 16}},
        {"bookblue", 246, K::Plain, {16, 16}},
        {"bookblueopen", 247, K::Plain, {16, 16}},
        {"navfind", 256, K::Plain, {16, 16}},
        {"grabber", 252, K::Plain, {3, 24}},
        {"navlstup", 267, K::Plain, {15, 16}},
        {"navlstdown", 265, K::Plain, {15, 16}},
        {"navlstcoll", 264, K::Plain, {15, 16}},
        {"navlstexp", 266, K::Plain, {15, 16}},
        {"navtslarge", 275, K::Plain, {15, 16}},
        {"navtssmall", 276, K::Plain, {15, 16}},
        // Editor markers: image and mask side by side.
        {"blockStartMarker", 280, K::Plain, {24, 12}},
        {"blockEndMarker", 277, K::Plain, {24, 12}},
        {"blockFoldedMarker", 278, K::Plain, {24, 12}},
        {"blockFoldedTrailMarker", 279, K::Plain, {24, 12}},
        {"bookmarksimg", 281, K::Plain, {24, 12}},
    };
    return table;
}

// Linear search by exact name, case included: "pillnormal" does not find "PillNormal".
const Entry* find(const QString& name) {
    for (const Entry& e : Table())
        if (name == QLatin1String(e.name))
            return &e;
    return nullptr;
}

// The hook is asked at each call, so a folder set later applies to pictures not yet loaded.
QString folder() {
    const QString resources =
        CoreHooks::ResourcesFolder ? CoreHooks::ResourcesFolder() : resourcesFolder();
    return resources + "/pictures";
}

// Only fully opaque white is changed: FFFFFFFF becomes 00FFFFFF, while FFFEFFFF and
// half-transparent white stay. A second pass therefore changes nothing. An image in another format
// is first converted in place, because the loop reads each pixel as a 32-bit QRgb.
void makeWhiteTransparent(QImage& image) {
    if (image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0x00FFFFFF) == 0x00FFFFFF && qAlpha(line[x]) == 255)
                line[x] = qRgba(255, 255, 255, 0);
    }
}

// Changes the cached image, so later calls of get, pixmap and icon show it; pixmaps and icons made
// earlier do not. An unknown or unreadable picture is skipped.
void setWhiteTransparent(const QString& name) {
    if (QImage* image = get(name))
        makeWhiteTransparent(*image);
}

// The mask is converted into a copy and stays untouched; only the image is written to.
void applyMask(QImage& image, const QImage& mask) {
    if (image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    const QImage m = mask.convertToFormat(QImage::Format_ARGB32);
    // The overlap of the two sizes bounds the loops: a 16 x 16 mask on a 24 x 24 image changes
    // only the top-left 16 x 16 pixels.
    const int w = std::min(image.width(), m.width());
    const int h = std::min(image.height(), m.height());
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const auto* ml = reinterpret_cast<const QRgb*>(m.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // A transparent mask pixel counts as white.
            const int grey = qAlpha(ml[x]) == 0 ? 255 : qGray(ml[x]);
            // The mask can only lower opacity, never raise it. For an opaque pixel, mask grey 0
            // gives 255, grey 100 gives 155 and grey 255 gives 0. Plain SVG masks are drawn on a
            // transparent ground whose colour bits are 0, so without the rule above their bare
            // areas would read as black and stay opaque.
            const int alpha = std::min(qAlpha(line[x]), 255 - grey);
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), alpha);
        }
    }
}

// Returns the shared object, not a copy: the slot map owns it and callers must not delete it.
QImage* get(const QString& name) {
    auto it = pictureSlots().find(name);
    // The image is checked too, since a failed read leaves a slot without one.
    if (it != pictureSlots().end() && it->second.image)
        return it->second.image.get();
    const Entry* e = find(name);
    if (!e)
        return nullptr;
    // A load made before the application object exists still works and leaves the registration to
    // a later load.
    if (!postRoutineAdded && QCoreApplication::instance()) {
        qAddPostRoutine(releaseAll);
        postRoutineAdded = true;
    }
    // Counted before the file is looked for, so a failed attempt counts as well.
    ++pictureSlots()[name].loads;
    std::unique_ptr<QImage> image = readPicture(*e);
    // Nothing is stored on failure, which is why the next request tries the file again.
    if (!image)
        return nullptr;
    switch (e->kind) {
    case K::Plain:
        break;
    case K::WhiteTransparent:
        makeWhiteTransparent(*image);
        break;
    case K::Masked:
        // This nested call fills the mask's own slot and raises its own count, so a later request
        // for the mask by name reads no file.
        if (const QImage* mask = get(name + "mask"))
            applyMask(*image, *mask);
        break;
    }
    // Stored only when prepared, so no caller sees an unprepared picture.
    Slot& slot = pictureSlots()[name];
    slot.image = std::move(image);
    return slot.image.get();
}

// The pixmap is separate from the cached image, so painting on it does not alter what others get.
QPixmap pixmap(const QString& name) {
    const QImage* image = get(name);
    return image ? QPixmap::fromImage(*image) : QPixmap();
}

QIcon icon(const QString& name) {
    const QImage* image = get(name);
    return image ? QIcon(QPixmap::fromImage(*image)) : QIcon();
}

// Looks up with find rather than [], so asking about a name never requested gives 0 and adds no
// slot.
int loadCount(const QString& name) {
    auto it = pictureSlots().find(name);
    return it == pictureSlots().end() ? 0 : it->second.loads;
}

// Destroys the images, so every pointer got from get dangles afterwards. The read counts go too
// and start again from 0; the next request loads the picture anew.
void releaseAll() {
    pictureSlots().clear();
}

}  // namespace Pictures
