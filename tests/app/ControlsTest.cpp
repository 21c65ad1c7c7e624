/*
 * Drives the project browser, the colour well, the header bar and the pill arrow directly, and
 * checks what they show, store and emit. The browser tests build a small folder tree on disk in
 * SetUp() and read the rows by index and column. The widget tests send mouse and key events
 * straight to the widget, count its signals with Counter and compare rendered pixels.
 * ScriptedPrompts takes the place of dialogs: it is constructed, and given its answers, before the
 * step that would open one.
 */
#include "app/BevelHeader.h"
#include "app/PillArrow.h"
#include "app/ProjectBrowser.h"
#include "app/SmartColorWell.h"
#include "core/QPError.h"
#include "core/SystemHelpers.h"
#include "support/KilledWrite.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

// Counts the emissions of a signal.
struct Counter {
    int n = 0;
    int count() const { return n; }
    template <class Sender, class Signal>
    Counter(Sender* sender, Signal signal) {
        // The connection holds this Counter's address, so the object must stay where it is and
        // outlive the sender's last emission. The generic lambda drops the arguments, so a signal
        // of any signature can be counted.
        QObject::connect(sender, signal, [this](auto&&...) { ++n; });
    }
};

QString hex(const QColor& c) {
    return c.name(QColor::HexRgb).toUpper();
}

// Delivers the event to w at once, with no hit test, so a point outside the widget still reaches
// it as it would during a mouse grab. A release reports no button held, because Qt's buttons()
// describes the state after the event.
void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, mods);
    QApplication::sendEvent(w, &e);
}

}  // namespace

// --- DetectFormat and the project browser -----------------------------------

TEST(DetectFormat, ByTheLeftmostMediaExtension) {
    // Only the two folders are made on disk; names such as PHOTO.JPG do not exist there, so their
    // kind comes from the name alone. In "x.gif.mov" the .gif decides, and "notes.mid.txt" is
    // audio although it ends in .txt. The folder "pics.png" gives "image": the extension wins over
    // being a folder.
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/sub");
    QDir().mkpath(dir.path() + "/pics.png");
    const struct {
        const char* name;
        const char* kind;
    } cases[] = {
        {"PHOTO.JPG", "image"},   {"clip.aiff", "audio"},  {"movie.mpeg4", "video"},
        {"x.gif.mov", "image"},   {"notes.mid.txt", "audio"}, {"song.M4A", "audio"},
        {"flash.swf", "video"},   {"page.html", "none"},   {"noextension", "none"},
        {"sub", "folder"},        {"pics.png", "image"},   {"a.jpeg", "image"},
        {"b.mpg", "video"},       {"c.wav", "audio"},      {"d.mp4", "video"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProjectBrowser::DetectFormat(dir.path() + "/" + c.name), QLatin1String(c.kind))
            << c.name;
}

class BrowserTest : public ::testing::Test {
protected:
    // The tree holds one example of each special row: names that differ in case, hidden files at
    // two levels, an empty folder, a folder named like a picture, and a link to a folder outside
    // root.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + "/src";
        testfiles::write(root + "/B.txt", "b");
        testfiles::write(root + "/a.html", "a");
        testfiles::write(root + "/.hidden", "h");
        testfiles::write(root + "/sub/c.css", "c");
        testfiles::write(root + "/sub/.h2", "h");
        testfiles::write(root + "/sub/deeper/d.png", "d");
        QDir().mkpath(root + "/empty");
        QDir().mkpath(root + "/pics.png");
        testfiles::write(dir.path() + "/outside/o.txt", "o");
        QFile::link(dir.path() + "/outside", root + "/link");
    }
    // A null parent means the top level, which a QTreeWidget reaches through calls of its own.
    static QStringList names(QTreeWidgetItem* parent, ProjectBrowser& b) {
        QStringList out;
        const int n = parent ? parent->childCount() : b.topLevelItemCount();
        for (int i = 0; i < n; ++i)
            out << (parent ? parent->child(i) : b.topLevelItem(i))->text(0);
        return out;
    }
    QTemporaryDir dir;
    QString root;
};

TEST_F(BrowserTest, ListsSortedSkipsHiddenAndExpandsLazily) {
    ProjectBrowser browser;
    browser.pjdir = root;
    browser.Populate();
    // The order ignores case: by character code "B.txt" would come before "a.html". The indexes
    // used below follow from this list: 2 is empty, 3 link, 4 pics.png and 5 sub.
    EXPECT_EQ(names(nullptr, browser),
              QStringList({"a.html", "B.txt", "empty", "link", "pics.png", "sub"}));
    QTreeWidgetItem* sub = browser.topLevelItem(5);
    EXPECT_EQ(sub->childCount(), 0);
    // The row has no children until it is expanded, so without this policy Qt would draw no
    // expander and the user could not open it.
    EXPECT_EQ(sub->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_EQ(sub->text(ProjectBrowser::KindColumn), "folder");
    EXPECT_EQ(sub->text(ProjectBrowser::RefColumn), root + "/sub");
    EXPECT_TRUE(sub->text(1).isEmpty());

    sub->setExpanded(true);
    EXPECT_EQ(names(sub, browser), QStringList({"c.css", "deeper"}));
    // Read again from disk at every expansion.
    testfiles::write(root + "/sub/new.txt", "n");
    sub->setExpanded(false);
    // Collapsing drops the children, which is what makes the next expansion read the folder again
    // and find new.txt.
    EXPECT_EQ(sub->childCount(), 0);
    sub->setExpanded(true);
    EXPECT_EQ(names(sub, browser), QStringList({"c.css", "deeper", "new.txt"}));

    // A folder named like a picture is a folder row of kind "image".
    QTreeWidgetItem* pics = browser.topLevelItem(4);
    EXPECT_EQ(pics->text(ProjectBrowser::KindColumn), "image");
    EXPECT_EQ(pics->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);

    // A link to a folder: its own name, the target's path, and it expands.
    QTreeWidgetItem* link = browser.topLevelItem(3);
    // The canonical path is compared because the temporary folder may itself lie behind a link.
    EXPECT_EQ(link->text(ProjectBrowser::RefColumn), QFileInfo(dir.path() + "/outside").canonicalFilePath());
    link->setExpanded(true);
    EXPECT_EQ(names(link, browser), QStringList({"o.txt"}));

    // An empty folder expands to nothing and stays a folder row.
    QTreeWidgetItem* empty = browser.topLevelItem(2);
    empty->setExpanded(true);
    EXPECT_EQ(empty->childCount(), 0);
    EXPECT_EQ(empty->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);

    // Populate again collapses everything.
    browser.Populate();
    // sub was left expanded with three children, so 0 here shows that Populate() dropped them.
    EXPECT_EQ(browser.topLevelItem(5)->childCount(), 0);
    EXPECT_FALSE(browser.topLevelItem(5)->isExpanded());
    EXPECT_FALSE(browser.topLevelItem(0)->icon(0).isNull());
}

// A name written in ISO-2022-JP (ASCII with escapes to the file system) is
// shown in Japanese; its row still names the file itself.
TEST_F(BrowserTest, AJapaneseEncodedNameIsShownReadable) {
    const QByteArray name = "\x1b$BF|K\\8l\x1b(B.html";  // "日本語.html"
    const QString listed = QFile::decodeName(name);
    ASSERT_TRUE(testfiles::write(root + "/sub/" + listed, "j"));
    ProjectBrowser browser;
    browser.pjdir = root + "/sub";
    browser.Populate();
    QTreeWidgetItem* row = nullptr;
    // The row is sought by its path, since the name column holds the readable form and would not
    // match the name on disk.
    for (int i = 0; i < browser.topLevelItemCount(); ++i)
        if (browser.topLevelItem(i)->text(ProjectBrowser::RefColumn).endsWith(listed))
            row = browser.topLevelItem(i);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(ProjectBrowser::NameColumn),
              QString::fromUtf16(u"\u65e5\u672c\u8a9e.html"));
    // Compared as bytes: the path in the row must encode back to exactly the name on disk, or the
    // file could not be opened from it.
    EXPECT_EQ(QFile::encodeName(row->text(ProjectBrowser::RefColumn)),
              QFile::encodeName(root + "/sub/") + name);
}

// A listing that puts back a page torn by a killed write names it there and then.
TEST_F(BrowserTest, AListingNamesThePageItPutBack) {
    const QByteArray old = "<p>one</p>\n<p>two</p>\n";
    ASSERT_TRUE(testfiles::write(root + "/sub/torn.html", old));
    // The hard link gives the page a second name for the same file. Replacing torn.html by a
    // renamed new file would part the two names, while a write in place keeps them together.
    ASSERT_EQ(::link(QFile::encodeName(root + "/sub/torn.html").constData(),
                     QFile::encodeName(root + "/sub/twin.html").constData()),
              0);
    ASSERT_TRUE(testfiles::killInsideWriteInPlace(root + "/sub/torn.html", "<h1>"));
    ScriptedPrompts prompts;
    prompts.answer(1);
    ProjectBrowser browser;
    browser.pjdir = root;
    browser.Populate();
    // Populate() reads only the top level, so the torn page inside sub is not met until that row
    // is expanded.
    EXPECT_TRUE(prompts.headlines().isEmpty());  // nothing torn at the top
    browser.topLevelItem(5)->setExpanded(true);
    EXPECT_EQ(prompts.headlines(),
              QStringList{root + "/sub/torn.html was put back as it was before a save that did not finish."});
    EXPECT_EQ(testfiles::read(root + "/sub/torn.html"), old);
}

TEST_F(BrowserTest, FolderGoneWarnsAndNoSourceFolderFails) {
    ScriptedPrompts prompts;
    prompts.answer(1);
    ProjectBrowser browser;
    browser.pjdir = root;
    browser.Populate();
    // The folder goes after its row was made, so the failure shows up at the expansion and not in
    // Populate().
    QDir(root + "/sub").removeRecursively();
    browser.topLevelItem(5)->setExpanded(true);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message,
              "An error occurred when listing the contents of this directory or volume.");
    EXPECT_EQ(browser.topLevelItem(5)->childCount(), 0);

    // With pjdir left unset there is no tree to show, and the failure reaches the caller as an
    // exception, not as an alert like that of a folder inside the tree.
    ProjectBrowser none;
    EXPECT_THROW(none.Populate(), QPError);
}

// --- Colour well ---------------------------------------------------------------

TEST(ColorWell, Conversions) {
    SmartColorWell well;
    // The HTML form drops the first character, whatever it is, and reads pairs at fixed places.
    // "#FFF" gives FF, F and nothing, hence FF 0F 00; "FF8000" loses its first F and gives F8, 00
    // and 0.
    const struct {
        const char* html;
        const char* expected;
    } html[] = {
        {"#0a0B0c", "#0A0B0C"}, {"#FFF", "#FF0F00"}, {"FF8000", "#F80000"},
        {"", "#000000"},        {"#ff8000", "#FF8000"},
    };
    for (const auto& c : html) {
        well.setColorFromHTMLString(c.html);
        EXPECT_EQ(well.getColorAsHTMLString(), QLatin1String(c.expected)) << c.html;
    }
    // The hex form reads one number up to the first character that is not a hex digit and keeps
    // its low 24 bits. "FF80zz" is 0xFF80, so red is 00; "#ff8000" and "orange" stop at once and
    // give black; "12FF8000" loses the 12.
    const struct {
        const char* text;
        const char* expected;
    } drops[] = {
        {"ff8000", "#FF8000"}, {"#ff8000", "#000000"}, {"orange", "#000000"},
        {"FF80zz", "#00FF80"}, {"FF", "#0000FF"},      {"12FF8000", "#FF8000"},
    };
    for (const auto& c : drops) {
        well.setColorFromHexString(c.text);
        EXPECT_EQ(hex(well.getColor()), QLatin1String(c.expected)) << c.text;
    }
    well.setColor(Qt::black);
    // The hex text is a plain number without padding: black is "0" and pure blue "FF", not six
    // digits.
    EXPECT_EQ(well.getColorAsHexString(), "0");
    well.setColor(QColor(0, 0, 255));
    EXPECT_EQ(well.getColorAsHexString(), "FF");
    well.setColor(QColor(255, 128, 0));
    EXPECT_EQ(well.getColorAsHexString(), "FF8000");
    // The values lie on both sides of the byte borders, 255 to 256 and 65535 to 65536, where a
    // mistaken shift or mask would show.
    for (int n : {0, 1, 255, 256, 65535, 65536, 0xFF8000, 16777215})
        EXPECT_EQ(SmartColorWell::color2Integer(SmartColorWell::integer2Color(n)), n) << n;
}

TEST(ColorWell, EverySetterRaisesColorChangeEvenWhenUnchanged) {
    SmartColorWell well;
    Counter spy(&well, &SmartColorWell::ColorChange);
    well.setColor(Qt::black);
    well.setColor(Qt::black);
    // Text that is no number still sets a colour, black, and so still raises the signal.
    well.setColorFromHexString("junk");
    well.setColorFromHTMLString("#000000");
    EXPECT_EQ(spy.count(), 4);
}

TEST(ColorWell, OpeningSetsMarginAndDimming) {
    // A margin of 0 asks for a default that depends on the height: 5 at 20 pixels, 2 at 19. A
    // negative margin becomes 0, and a positive one is kept. The colour itself is dimmed in the
    // cases that end with margins 2 and 0, not in those with 5 and 7.
    const struct {
        int height, margin, expectedMargin;
        bool dim;
    } cases[] = {{20, 0, 5, false}, {19, 0, 2, true}, {20, -4, 0, true}, {20, 7, 7, false}};
    for (const auto& c : cases) {
        SmartColorWell well;
        well.resize(80, c.height);
        well.Margin = c.margin;
        // Open() replaces a prompt set before it, so an owner that wants its own text has to set
        // it afterwards.
        well.PickerPromptText = "Layout text";
        well.Open();
        EXPECT_EQ(well.Margin, c.expectedMargin) << c.height << " " << c.margin;
        EXPECT_EQ(well.AlsoDimColor, c.dim);
        EXPECT_EQ(well.PickerPromptText, "Pick a color:");
        EXPECT_TRUE(well.acceptDrops());
    }
}

TEST(ColorWell, DragStartsOnlyBeyondThreePixelsWithModifier) {
    SmartColorWell well;
    well.resize(80, 20);
    well.Open();
    well.setColor(QColor(255, 128, 0));
    QStringList dragged;
    // This hook receives the drag instead of the system, whose drag would run a loop of its own.
    // The well passes the text and the rectangle to drag.
    well.dragStarter = [&](const QString& text, const QRect& r) {
        dragged << text;
        EXPECT_EQ(r.size(), QSize(12, 12));
    };
    ScriptedPrompts prompts;

    // The modifier counts at the press: the moves that follow carry none. From x = 20, a move to
    // 23 is three pixels and starts nothing, while 24 is four and starts the drag.
    mouse(&well, QEvent::MouseButtonPress, {20, 10}, Qt::AltModifier);
    mouse(&well, QEvent::MouseMove, {23, 10});
    EXPECT_TRUE(dragged.isEmpty());
    mouse(&well, QEvent::MouseMove, {24, 10});
    // The text has no "#", which is the form that setColorFromHexString() can read back.
    EXPECT_EQ(dragged, QStringList({"FF8000"}));
    EXPECT_FALSE(well.pressedLook());
    mouse(&well, QEvent::MouseButtonRelease, {24, 10});
    EXPECT_TRUE(prompts.asked().empty());  // no picker after a drag

    // Without a modifier (and drag not enabled) no drag, however far.
    mouse(&well, QEvent::MouseButtonPress, {20, 10});
    mouse(&well, QEvent::MouseMove, {40, 10});
    EXPECT_EQ(dragged.size(), 1);
    // Out of the well: drawn normal; back in: pressed again.
    mouse(&well, QEvent::MouseMove, {200, 10});
    EXPECT_FALSE(well.pressedLook());
    mouse(&well, QEvent::MouseMove, {40, 10});
    EXPECT_TRUE(well.pressedLook());
    // The pointer leaves again before the release, because x = 200 is beyond the well's 80 pixels
    // and a release out there must not count as a click.
    mouse(&well, QEvent::MouseMove, {200, 10});
    mouse(&well, QEvent::MouseButtonRelease, {200, 10});
    EXPECT_TRUE(prompts.asked().empty());  // released outside: no picker

    // On the frame, outside the colour box: never a drag.
    mouse(&well, QEvent::MouseButtonPress, {1, 1}, Qt::ControlModifier);
    mouse(&well, QEvent::MouseMove, {30, 15});
    EXPECT_EQ(dragged.size(), 1);
}

TEST(ColorWell, ClickOpensThePicker) {
    SmartColorWell well;
    well.resize(80, 20);
    well.Open();
    Counter changes(&well, &SmartColorWell::ColorChange);
    Counter ups(&well, &SmartColorWell::MouseUp);
    ScriptedPrompts prompts;
    // The answers are used in order: the first accepts a new colour, the second cancels. The cast
    // relies on the picker being a QColorDialog.
    prompts.answer([](QDialog* d) {
        static_cast<QColorDialog*>(d)->setCurrentColor(QColor(10, 20, 30));
        return int(QDialog::Accepted);
    });
    prompts.answer([](QDialog*) { return int(QDialog::Rejected); });
    mouse(&well, QEvent::MouseButtonPress, {30, 10});
    mouse(&well, QEvent::MouseButtonRelease, {30, 10});
    EXPECT_EQ(changes.count(), 1);
    // 10, 20 and 30 are 0A, 14 and 1E in hex.
    EXPECT_EQ(hex(well.getColor()), "#0A141E");
    // Pressed (darker) while the picker was open, normal after.
    EXPECT_LT(qGray(well.pickerLook.pixel(1, 1)), qGray(well.render().pixel(1, 1)));
    mouse(&well, QEvent::MouseButtonPress, {30, 10});
    mouse(&well, QEvent::MouseButtonRelease, {30, 10});
    EXPECT_EQ(changes.count(), 1);  // cancelled
    // MouseUp is raised at each of the two releases, also when the picker was cancelled;
    // ColorChange is not.
    EXPECT_EQ(ups.count(), 2);
    EXPECT_EQ(hex(well.getColor()), "#0A141E");
}

// Tab reaches the well; it draws its focus; Space and Return (the keypad's
// too) open the picker, other keys and Ctrl+Return do not.
TEST(ColorWell, TheKeyboardFocusesTheWellAndOpensThePicker) {
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* well = new SmartColorWell(&window);
    well->setGeometry(10, 40, 80, 20);
    window.resize(120, 80);
    window.show();
    // Keyboard focus needs an active window, and the events are processed so that activation and
    // focus have settled before the unfocused picture is taken.
    QApplication::setActiveWindow(&window);
    before->setFocus();
    QCoreApplication::processEvents();
    const QImage unfocused = well->grab().toImage();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), well);
    EXPECT_NE(well->grab().toImage(), unfocused);  // the focus is drawn

    Counter changes(well, &SmartColorWell::ColorChange);
    ScriptedPrompts prompts;
    int opened = 0;
    // Builds an answer that counts its call and picks the given colour. The colour is copied into
    // the inner lambda because it runs later, when the argument is gone; opened is held by
    // reference and outlives the answers' use.
    const auto pick = [&opened](const QColor& colour) {
        return [&opened, colour](QDialog* d) {
            ++opened;
            static_cast<QColorDialog*>(d)->setCurrentColor(colour);
            return int(QDialog::Accepted);
        };
    };
    prompts.answer(pick(QColor(1, 2, 3))).answer(pick(QColor(4, 5, 6))).answer(pick(QColor(7, 8, 9)));
    QTest::keyClick(well, Qt::Key_Space);
    EXPECT_EQ(hex(well->getColor()), "#010203");
    QTest::keyClick(well, Qt::Key_Return);
    EXPECT_EQ(hex(well->getColor()), "#040506");
    // Qt gives the keypad's key its own code, Key_Enter, apart from Key_Return, so a handler that
    // knew only Return would miss it.
    QTest::keyClick(well, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(hex(well->getColor()), "#070809");
    // No answer is left for these two keys, and opened staying at 3 shows that neither brought up
    // the picker.
    QTest::keyClick(well, Qt::Key_A);
    QTest::keyClick(well, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(opened, 3);
    EXPECT_EQ(changes.count(), 3);
    EXPECT_TRUE(prompts.allAnswered());
}

// A caption makes the well's label its buddy: Alt and the letter the
// window gives it focus the well; an "&" in the caption stays one.
TEST(ColorWell, ItsCaptionGivesItAMnemonic) {
    QWidget window;
    auto* first = new QLabel("Text Color", &window);
    auto* second = new QLabel("Tags & Entities", &window);
    auto* a = new SmartColorWell(&window);
    auto* b = new SmartColorWell(&window);
    a->setCaption(first);
    b->setCaption(second);
    // The second argument names captions whose letters are already in use in the window, here P
    // and C, so that a well does not get a letter that a button has.
    SmartColorWell::markCaptions(&window, {"&Publish", "&Cancel"});
    EXPECT_EQ(first->text(), "&Text Color");
    // T went to the first caption, so this one takes E from a later word. Its own "&" is doubled
    // because a QLabel with a buddy reads a single one as a mnemonic mark.
    EXPECT_EQ(second->text(), "Tags && &Entities");
    EXPECT_EQ(first->buddy(), a);
    EXPECT_EQ(second->buddy(), b);
    // Marked again (shown again): the letters stay.
    SmartColorWell::markCaptions(&window, {"&Publish", "&Cancel"});
    // The text now holds marks from the first pass; taking them for literal characters would
    // double the ampersands once more.
    EXPECT_EQ(second->text(), "Tags && &Entities");
}

TEST(ColorWell, DropOfTextSetsTheColour) {
    SmartColorWell well;
    well.resize(80, 20);
    well.Open();
    QMimeData data;
    data.setText("ff8000");
    // The event keeps a pointer to the data without owning it, so data must outlive the event.
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // event() is protected in QWidget but public in QObject. The cast makes the call possible, and
    // virtual dispatch still reaches the well's own handling.
    static_cast<QObject&>(well).event(&drop);
    EXPECT_EQ(hex(well.getColor()), "#FF8000");
    // Data without text leaves the colour alone. It is not treated as unreadable text, which would
    // have set black.
    QMimeData none;
    QDropEvent empty(QPointF(10, 10), Qt::CopyAction, &none, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject&>(well).event(&empty);
    EXPECT_EQ(hex(well.getColor()), "#FF8000");
}

TEST(ColorWell, PressedLookDimsAndDisabledIsTranslucent) {
    SmartColorWell well;
    // Height 19 matters here: it is the case where the colour is dimmed too, so the press shows in
    // the middle of the well and not just on its frame.
    well.resize(80, 19);
    well.Open();  // margin 2, dims the colour
    // A brightness of 0.3 is low enough for the dimming to end at pure black, which gives an exact
    // value to compare.
    well.setColor(QColor::fromHsvF(0.5, 0.5, 0.3));
    ScriptedPrompts prompts;
    mouse(&well, QEvent::MouseButtonPress, {40, 9});
    const QImage pressed = well.render();
    EXPECT_EQ(QColor(pressed.pixel(40, 9)), QColor(Qt::black));
    // Moving out restores the normal look without a release, so no picker opens in between.
    mouse(&well, QEvent::MouseMove, {400, 9});
    const QImage normal = well.render();
    EXPECT_NE(QColor(normal.pixel(40, 9)), QColor(Qt::black));
    EXPECT_EQ(qAlpha(normal.pixel(40, 9)), 255);
    well.setEnabled(false);
    // 153 is 60 percent of 255.
    EXPECT_EQ(qAlpha(well.render().pixel(40, 9)), 153);
}

// --- Header bar and picture button ------------------------------------------------

TEST(BevelHeader, GradientRows) {
    // The bar has two ramps. With 20 rows the upper one runs from white at row 0 to a middle tone
    // at row 9; row 10 jumps to a darker tone, and the lower ramp lightens again until row 19
    // equals row 9.
    const struct {
        const char* bottom;
        const char* rows[4];  // rows 0, 9, 10, 19
    } cases[] = {
        {"#A0B4D2", {"#FFFFFF", "#D2DBE9", "#BAC8DE", "#D2DBE9"}},
        {"#8CA0BE", {"#FFFFFF", "#C8D2E0", "#ABBACF", "#C8D2E0"}},
    };
    for (const auto& c : cases) {
        BevelHeader bar;
        bar.BottomColor = QColor(c.bottom);
        const QImage image = bar.render(QSize(50, 20));
        const int rows[] = {0, 9, 10, 19};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(hex(QColor(image.pixel(25, rows[i]))), QLatin1String(c.rows[i]))
                << c.bottom << " row " << rows[i];
    }
}

TEST(BevelHeader, OddSmallAndOneRowHeights) {
    BevelHeader bar;
    // 21 rows: upper part 0..9, lower part 10..20 (row 10 drops below row 9).
    EXPECT_GT(BevelHeader::rowColor(Qt::white, QColor("#A0B4D2"), 21, 9).red(),
              BevelHeader::rowColor(Qt::white, QColor("#A0B4D2"), 21, 10).red());
    // A gradient of one row is the smallest that paints: row 0 gets the top colour and row 1 stays
    // transparent.
    bar.GradientHeight = 1;
    QImage one = bar.render(QSize(10, 20));
    EXPECT_EQ(hex(QColor(one.pixel(5, 0))), "#FFFFFF");
    EXPECT_EQ(qAlpha(one.pixel(5, 1)), 0);

    // With no gradient the outlines are still drawn: the top line in row 0 and the right line in
    // column 9, the last of 10, while the inside stays transparent.
    bar.GradientHeight = 0;
    bar.HasTopLine = true;
    bar.HasRightLine = true;
    QImage none = bar.render(QSize(10, 20));
    EXPECT_EQ(QColor(none.pixel(5, 0)), QPGlobals::BarOutlineColor());
    EXPECT_EQ(QColor(none.pixel(9, 15)), QPGlobals::BarOutlineColor());
    EXPECT_EQ(qAlpha(none.pixel(5, 5)), 0);
}

TEST(BevelHeader, ActiveAndDisabledLooks) {
    BevelHeader bar;
    bar.Open();
    EXPECT_TRUE(bar.isTiger());
    // Open() leaves the bar in its active look, so Disabled() followed by Active() must come back
    // to this same colour.
    EXPECT_EQ(hex(bar.BottomColor), "#8CA0BE");
    bar.Disabled();
    EXPECT_EQ(hex(bar.BottomColor), "#A0B4D2");
    bar.Active();
    EXPECT_EQ(hex(bar.BottomColor), "#8CA0BE");
    EXPECT_EQ(hex(bar.TopColor), "#FFFFFF");
}

TEST(PillArrow, PressAndReleaseAnywhere) {
    PillArrow button;
    Counter downs(&button, &PillArrow::MouseDown);
    Counter ups(&button, &PillArrow::MouseUp);
    // The state is read inside the handler, because after the release has been handled it is
    // already 2 and the order could no longer be seen.
    int stateDuringUp = 0;
    QObject::connect(&button, &PillArrow::MouseUp, [&] { stateDuringUp = button.state(); });
    mouse(&button, QEvent::MouseButtonPress, {7, 7});
    EXPECT_EQ(button.state(), 1);
    // (50, 50) is far outside the 14 by 14 face: the button stays pressed there, and the release
    // there still raises MouseUp.
    mouse(&button, QEvent::MouseMove, {50, 50});
    EXPECT_EQ(button.state(), 1);
    mouse(&button, QEvent::MouseButtonRelease, {50, 50});
    EXPECT_EQ(stateDuringUp, 1);  // the owner's menu runs on the pressed face
    EXPECT_EQ(button.state(), 2);
    EXPECT_EQ(downs.count(), 1);
    EXPECT_EQ(ups.count(), 1);

    // The mask makes the corners transparent.
    const QImage face = button.background().toImage();
    EXPECT_EQ(face.size(), QSize(14, 14));
    EXPECT_EQ(qAlpha(face.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(face.pixel(7, 7)), 255);

    // Another state leaves the face as it was.
    const qint64 before = button.background().cacheKey();
    button.setState(5);
    button.Update();
    EXPECT_EQ(button.background().cacheKey(), before);
}
