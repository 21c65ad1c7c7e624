/*
 * Checks the picture table and its loader: names and numbers, sizes, masks that make white
 * see-through, one shared image per name, and a new try after a failed load. The loader's images
 * and load counts are static state, so the fixture clears them around each test. Pictures come
 * back as pointers into that shared store; the tests read or change them in place and never delete
 * them. The last test draws the whole table on one sheet and can save it as a picture.
 */
#include "app/Pictures.h"
#include "core/CoreHooks.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>

namespace {

// The load counts expected below (1 for a cached picture, 3 after two misses) hold only when
// counting starts from a clean state, so the release runs before each test as well as after it.
class PicturesTest : public ::testing::Test {
protected:
    void SetUp() override { Pictures::releaseAll(); }
    void TearDown() override {
        // A test's hook may refer to a temporary folder local to that test, which is gone by now.
        // Clearing the hook and the pictures keeps both from reaching the next test.
        CoreHooks::ResourcesFolder = nullptr;
        Pictures::releaseAll();
    }
};

// Paints the image on a plain background and reads one pixel back, so a check sees what reaches
// the screen: a fully transparent pixel gives the background colour, an opaque one its own.
QColor over(const QImage& image, const QColor& background, int x, int y) {
    QImage canvas(image.size(), QImage::Format_ARGB32);
    canvas.fill(background);
    QPainter p(&canvas);
    p.drawImage(0, 0, image);
    p.end();
    return canvas.pixelColor(x, y);
}

}  // namespace

TEST_F(PicturesTest, TableHas105NamesAndDistinctNumbers) {
    const auto& table = Pictures::Table();
    ASSERT_EQ(table.size(), 105u);
    // Sets drop duplicates, so a repeated name or number shows up as a size below 105.
    std::set<QString> names;
    std::set<int> numbers;
    for (const auto& e : table) {
        names.insert(QString::fromLatin1(e.name));
        numbers.insert(e.number);
        EXPECT_GE(e.number, 168);
        EXPECT_LE(e.number, 281);
    }
    EXPECT_EQ(names.size(), 105u);
    EXPECT_EQ(numbers.size(), 105u);
    // These nine are the only gaps in the range: 168 to 281 holds 114 numbers, and 114 - 9 leaves
    // the 105 in the table. A new picture therefore has to take one of these or widen the limits
    // above.
    for (int unused : {174, 175, 205, 206, 207, 228, 229, 243, 244})
        EXPECT_EQ(numbers.count(unused), 0u) << unused;
}

TEST_F(PicturesTest, EveryPictureLoadsAtItsSizeAndMasksMatch) {
    for (const auto& e : Pictures::Table()) {
        const QString name = QString::fromLatin1(e.name);
        const QImage* image = Pictures::get(name);
        ASSERT_NE(image, nullptr) << e.name;
        EXPECT_EQ(image->size(), e.size) << e.name;
        if (e.kind == Pictures::Kind::Masked) {
            // A masked picture finds its partner by name alone, its own name plus "mask". The
            // partner must be a plain entry of the same size, because the two are matched pixel by
            // pixel.
            const Pictures::Entry* partner = Pictures::find(name + "mask");
            ASSERT_NE(partner, nullptr) << e.name;
            EXPECT_EQ(partner->kind, Pictures::Kind::Plain);
            EXPECT_EQ(partner->size, e.size) << e.name;
            // The mask makes the corners see-through and keeps the middle of
            // the drawing opaque somewhere.
            int transparent = 0;
            // Each comparison adds 0 or 1. A total of 0 would mean that no mask was applied, and a
            // total of width times height that nothing of the drawing is left.
            for (int y = 0; y < image->height(); ++y)
                for (int x = 0; x < image->width(); ++x)
                    transparent += qAlpha(image->pixel(x, y)) == 0;
            EXPECT_GT(transparent, 0) << e.name;
            EXPECT_LT(transparent, image->width() * image->height()) << e.name;
        }
    }
    // Fixed sizes the windows rely on.
    EXPECT_EQ(Pictures::get("quillpathheader")->size(), QSize(370, 42));
    for (const char* n : {"navlstup", "navlstdown", "navlstcoll", "navlstexp", "navtslarge", "navtssmall"})
        EXPECT_EQ(Pictures::get(n)->size(), QSize(15, 16)) << n;
    for (const char* n : {"docwhite", "docsource", "iconbadfile", "iconbook", "iconfolder"})
        EXPECT_EQ(Pictures::get(n)->size(), QSize(16, 16)) << n;
    // Viewer buttons: faces and mask of one size.
    for (const char* base : {"navback", "navnext", "navhistory"}) {
        const QString b = QString::fromLatin1(base);
        EXPECT_EQ(Pictures::get(b)->size(), Pictures::get(b + "cr")->size());
        EXPECT_EQ(Pictures::get(b)->size(), Pictures::get(b + "mask")->size());
    }
    EXPECT_EQ(Pictures::get("contentsmask")->size(), Pictures::get("bookblue")->size());
    // Editor markers: two halves of equal width.
    for (const char* n : {"blockStartMarker", "blockEndMarker", "blockFoldedMarker",
                          "blockFoldedTrailMarker", "bookmarksimg"})
        EXPECT_EQ(Pictures::get(n)->width() % 2, 0) << n;
}

TEST_F(PicturesTest, LoadedOnceAndSharedWithPartnerLoadedOnce) {
    QImage* first = Pictures::get("tbeditpg");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Pictures::get("tbeditpg"), first);
    EXPECT_EQ(Pictures::loadCount("tbeditpg"), 1);
    // Loading the masked picture has already read its partner, so the count is 1 before the test
    // asks for the mask itself. The request below must then find it in the store.
    EXPECT_EQ(Pictures::loadCount("tbeditpgmask"), 1);
    Pictures::get("tbeditpgmask");
    EXPECT_EQ(Pictures::loadCount("tbeditpgmask"), 1);

    // Partner first, then the masked picture: each read once.
    Pictures::get("iconbookmask");
    Pictures::get("iconbook");
    EXPECT_EQ(Pictures::loadCount("iconbookmask"), 1);
    EXPECT_EQ(Pictures::loadCount("iconbook"), 1);
}

TEST_F(PicturesTest, MaskedPictureShowsBackgroundWherePartnerIsWhite) {
    const QImage* mask = Pictures::get("tbtoolsmask");
    const QImage* image = Pictures::get("tbtools");
    // Both pointers are read from here on, so a failed load has to stop the test.
    ASSERT_TRUE(mask && image);
    // Corner: white in the mask, so the background shows.
    EXPECT_EQ(qGray(mask->pixel(0, 0)), 255);
    EXPECT_EQ(over(*image, Qt::red, 0, 0), QColor(Qt::red));
    // The partner itself is unchanged: opaque everywhere.
    EXPECT_EQ(qAlpha(mask->pixel(0, 0)), 255);
}

TEST_F(PicturesTest, WhiteTransparentKeepsNearlyWhite) {
    QImage image(2, 1, QImage::Format_ARGB32);
    // qRgb gives full alpha, so both pixels start opaque. Only exact white may change: 254 in red
    // alone is enough to keep the second pixel.
    image.setPixel(0, 0, qRgb(255, 255, 255));
    image.setPixel(1, 0, qRgb(254, 255, 255));
    Pictures::makeWhiteTransparent(image);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(1, 0)), 255);

    // No call here clears the white of this picture; its corner must already be see-through as
    // loaded.
    const QImage* note = Pictures::get("iconnote");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(over(*note, Qt::blue, 0, 0), QColor(Qt::blue));
}

TEST_F(PicturesTest, SharedChangeIsSeenByEveryUser) {
    QImage* doc = Pictures::get("docwhite");
    ASSERT_NE(doc, nullptr);
    // This writes into the shared image itself. Making the corner white first means the next call
    // has something to clear there, whatever the drawing holds.
    doc->setPixel(0, 0, qRgb(255, 255, 255));
    Pictures::setWhiteTransparent("docwhite");
    EXPECT_EQ(qAlpha(Pictures::get("docwhite")->pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(Pictures::pixmap("docwhite").toImage().pixel(0, 0)), 0);
}

TEST_F(PicturesTest, MissingFileGivesNothingAndIsTriedAgain) {
    QTemporaryDir dir;
    // The folder exists but is empty, so what fails is the lookup of the single file.
    QDir().mkpath(dir.path() + "/pictures");
    CoreHooks::ResourcesFolder = [&] { return dir.path(); };
    EXPECT_EQ(Pictures::get("docred"), nullptr);
    EXPECT_EQ(Pictures::get("iconurl"), nullptr);
    EXPECT_TRUE(Pictures::icon("docred").isNull());
    // Masked picture without its partner: loaded without a mask.
    QFile::copy(QStringLiteral(QP_SOURCE_DIR "/resources/pictures/tbaddpg.svg"),
                dir.path() + "/pictures/tbaddpg.svg");
    const QImage* noMask = Pictures::get("tbaddpg");
    ASSERT_NE(noMask, nullptr);
    EXPECT_EQ(qAlpha(noMask->pixel(0, 0)), 255);

    QFile::copy(QStringLiteral(QP_SOURCE_DIR "/resources/pictures/docred.svg"),
                dir.path() + "/pictures/docred.svg");
    // The get and the icon call above were the two misses. A miss must not be stored as the
    // answer, or this third try would not find the file that has now arrived.
    EXPECT_NE(Pictures::get("docred"), nullptr);
    EXPECT_EQ(Pictures::loadCount("docred"), 3);  // two misses, one load
    EXPECT_EQ(Pictures::get("unknownpicture"), nullptr);
}

// Draws every picture on one sheet. Set QP_CONTACT_SHEET to a file name to
// write it (docs/pictures.png is made this way).
TEST_F(PicturesTest, ContactSheet) {
    const auto& table = Pictures::Table();
    const int columns = 5;
    const int cellW = 150, cellH = 96, headerH = 70;
    // Rounds up so that a part-filled last row gets its space: 105 pictures give (105 + 4) / 5 =
    // 21 rows, and a sheet of 750 by 2086.
    const int rows = int((table.size() + columns - 1) / columns);
    QImage sheet(columns * cellW, headerH + rows * cellH, QImage::Format_ARGB32);
    sheet.fill(QColor("#E9EDF2"));
    QPainter p(&sheet);
    p.drawImage(10, 14, *Pictures::get("quillpathheader"));
    QFont font("DejaVu Sans");
    font.setPixelSize(9);
    p.setFont(font);
    for (size_t i = 0; i < table.size(); ++i) {
        const auto& e = table[i];
        // Fills row by row: index 7 goes to column 2 of row 1, at x 300 and y 166.
        const int x = int(i % columns) * cellW;
        const int y = headerH + int(i / columns) * cellH;
        const QImage* image = Pictures::get(QString::fromLatin1(e.name));
        ASSERT_NE(image, nullptr);
        // Small pictures twice their size, large ones fitted to the cell.
        QImage shown = *image;
        if (shown.width() <= 40 && shown.height() <= 40)
            shown = shown.scaled(shown.size() * 2);
        else
            shown = shown.scaled(cellW - 10, 66, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        p.fillRect(x + 4, y + 2, cellW - 8, cellH - 4, Qt::white);
        // Centres the picture in the 66 pixels above the caption: one of 16 by 16 is drawn at 32
        // by 32, 59 from the cell's left edge and 6 + 17 = 23 from its top.
        p.drawImage(x + (cellW - shown.width()) / 2, y + 6 + (66 - shown.height()) / 2, shown);
        p.setPen(Qt::black);
        p.drawText(QRect(x, y + cellH - 20, cellW, 14), Qt::AlignCenter,
                   QStringLiteral("%1 (%2)").arg(e.name).arg(e.number));
    }
    p.end();
    const QByteArray out = qgetenv("QP_CONTACT_SHEET");
    // Without the variable the test still proves that every picture loads and can be drawn; only
    // the file is left out.
    if (!out.isEmpty()) {
        ASSERT_TRUE(sheet.save(QString::fromLocal8Bit(out)));
    }
}
