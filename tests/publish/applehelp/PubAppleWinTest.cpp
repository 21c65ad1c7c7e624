/*
 * Drives the Apple Help publishing window through its own widgets and checks what it shows, stores
 * and returns. Each test starts with a fresh temporary folder, a newly read fixture project and
 * reset QPGlobals values; window() then builds the dialog and fills it from a settings element.
 * The mock-up is checked by comparing the real widgets with a PreviewState, usually the one the
 * window itself reports. Dialogs and alerts get their replies from ScriptedPrompts, so answers
 * have to be queued before the click that needs them. Tests of the modal run queue a function
 * instead, which operates the window while it runs.
 */
#include "app/MenuBars.h"
#include "app/SmartColorWell.h"
#include "core/LKDataCaster.h"
#include "core/QPGlobals.h"
#include "publish/applehelp/PubAppleWin.h"
#include "publish/common/PublishProject.h"
#include "support/FileSizeLimit.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"
#include "support/UnwrittenFiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <functional>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

const QString kTitle = QStringLiteral("Publish: Apple Help");
// A fixed list in place of the installed fonts, so row counts and indexes do not depend on the
// machine. "Beta Serif" is row 1, which the Populate test relies on.
const QStringList kFonts{"Alpha Sans", "Beta Serif"};

// Reads the menu anew on each call, so a caller can compare the entries while a window is open
// with those after it has gone.
QStringList windowMenuEntries() {
    QStringList entries;
    for (QAction* a : MenuBasic().menu("ViewMenu")->actions())
        entries.append(a->text());
    return entries;
}

QString gif() {
    return QStringLiteral(QP_SOURCE_DIR) + "/resources/Components/qpimages/bookred.gif";
}

// Records the codes broadcast during its own lifetime. It registers its own address, so the
// destructor has to take it out again; otherwise the caster would be left with a pointer to a dead
// stack object.
struct Receiver : LKDataReceiver {
    Receiver() { LKDataCaster::AddListener(this); }
    ~Receiver() override { LKDataCaster::RemoveListener(this); }
    void LKDataReceive(int code, const QVariantList&) override { codes.append(code); }
    QList<int> codes;
};

class PubAppleWinTest : public ::testing::Test {
protected:
    // QPGlobals outlives a single test, and the Populate test sets qppubset to 0, so the values
    // are put back before each test. With qppubset at 1 the window takes the stored settings; at 0
    // it shows its defaults.
    void SetUp() override {
        QPGlobals::qppubset = 1;
        QPGlobals::pubomitdot = QPGlobals::pubomitus = QPGlobals::pubomitcvs = 1;
        QPGlobals::defhfext = ".html";
        QPGlobals::pubfinsuccess = false;
        QPGlobals::userpubdir = tmp.path();
        QPGlobals::mostrecentdir = tmp.path();
        // Read again for each test because tests write into the settings tree, and those changes
        // must not show up in the next one.
        project = PublishProject::read(testfiles::fixture("publish/webproject/Fixture.qpj"));
    }

    // The font list has to be set before Populate, which fills the font menus: the Populate test
    // finds two rows there, while a window that was only built has none. The caller owns the
    // window, so it is deleted at the end of the test, before the project and folder it was filled
    // from.
    std::unique_ptr<PubAppleWin> window(const XmlRef& settings) {
        auto w = std::make_unique<PubAppleWin>();
        w->fonts = kFonts;
        w->projectFile = project.projectFile;
        w->Populate(settings, project.sourceFolder, project.helpbook);
        return w;
    }
    std::unique_ptr<PubAppleWin> fixtureWindow() { return window(project.settings("AppleHelp")); }

    // The check is EXPECT and not ASSERT, because ASSERT can only be used in functions returning
    // void. The path therefore comes back even when the write failed.
    QString copyOf(const QString& from, const QString& name) {
        const QString path = tmp.filePath(name);
        EXPECT_TRUE(testfiles::write(path, testfiles::read(from)));
        return path;
    }

    QTemporaryDir tmp;
    PublishProject project;
};

// Compares each shape listed in s.order with its real widget, then the enabled states and the logo
// caption. A missing widget ends this function through ASSERT_TRUE, but the calling test carries
// on after it.
void expectShapesMatch(PubAppleWin& w, const PreviewState& s) {
    for (const QString& name : s.order) {
        QWidget* shape = w.previewShape(name);
        ASSERT_TRUE(shape) << name.toStdString();
        // Most callers never show the window, and isVisible() would then be false for every shape.
        // isVisibleTo() tells whether the shape would appear if the window were shown.
        EXPECT_EQ(shape->isVisibleTo(&w), s.shown(name)) << name.toStdString();
        // Places are relative to "content". Mapping both points to the top-level window and
        // subtracting works whatever the shape's direct parent is: a shape at (12, 107) with
        // content at (0, 20) gives (12, 87).
        const QPoint at = shape->mapTo(shape->window(), QPoint(0, 0)) -
                          w.findChild<QWidget*>("content")->mapTo(shape->window(), QPoint(0, 0));
        EXPECT_EQ(QRect(at, shape->size()), s.shape(name).place) << name.toStdString();
        // Drawn shapes are compared by fill, labels by text colour and underline. A widget of
        // another kind is checked for visibility and place only.
        if (auto* widget = qobject_cast<PreviewShapeWidget*>(shape)) {
            EXPECT_EQ(widget->look().fill, s.shape(name).fill) << name.toStdString();
        } else if (auto* label = qobject_cast<QLabel*>(shape)) {
            EXPECT_EQ(label->palette().color(QPalette::WindowText), s.shape(name).textColor) << name.toStdString();
            EXPECT_EQ(label->font().underline(), s.shape(name).underline) << name.toStdString();
        }
    }
    // isEnabled() is also false when a parent is disabled, so this compares the state the user
    // meets, not just the control's own flag.
    for (auto it = s.enabled.constBegin(); it != s.enabled.constEnd(); ++it) {
        QWidget* c = w.findChild<QWidget*>(it.key());
        ASSERT_TRUE(c) << it.key().toStdString();
        EXPECT_EQ(c->isEnabled(), it.value()) << it.key().toStdString();
    }
    EXPECT_EQ(w.LogoImgFName->text(), s.captions.value("LogoImgFName"));
}

// Compares the widgets with the state the window reports at this moment, so it can be called again
// after each change to an option.
void expectShapesMatch(PubAppleWin& w) {
    expectShapesMatch(w, w.layoutState());
}

}  // namespace

TEST_F(PubAppleWinTest, TheBuiltWindowHasItsControlsInPlace) {
    PubAppleWin w;
    EXPECT_EQ(w.windowTitle(), kTitle);
    EXPECT_EQ(w.findChild<QWidget*>("content")->size(), QSize(790, 478));
    // Rectangles are x, y, width and height within "content". A control may sit inside a group
    // box, so its position is mapped to content before the comparison.
    const std::pair<const char*, QRect> places[] = {
        {"LogoGroup", {12, 87, 196, 233}},      {"LogoTextRadio", {28, 115, 164, 16}},
        {"LTextSizeMenu", {116, 183, 76, 20}},  {"LogoImgFName", {112, 243, 84, 20}},
        {"FrmBorderCheck", {12, 340, 196, 20}}, {"TOCGroup", {220, 87, 372, 233}},
        {"TOCFontMenu", {324, 183, 252, 20}},   {"CharSetBox", {464, 284, 112, 20}},
        {"NRGroup", {220, 332, 372, 82}},       {"SrchFontMenu", {412, 379, 164, 20}},
        {"HelpIconRect", {604, 284, 86, 20}},   {"HelpIconPrev", {616, 286, 16, 16}},
        {"HelpIconBtn", {702, 284, 76, 20}},    {"HelpNameField", {604, 334, 174, 20}},
        {"LocBtn", {604, 368, 174, 20}},        {"LocFName", {604, 393, 174, 16}},
        {"PubProgress", {12, 448, 562, 12}},    {"SaveSetCheck", {604, 12, 174, 20}},
    };
    QWidget* content = w.findChild<QWidget*>("content");
    for (const auto& [name, place] : places) {
        QWidget* c = w.findChild<QWidget*>(name);
        ASSERT_TRUE(c) << name;
        EXPECT_EQ(QRect(c->mapTo(content, QPoint(0, 0)), c->size()), place) << name;
    }
    // Publish and Cancel take the two places at the bottom right, in the
    // desktop's order.
    QList<QRect> buttons;
    for (QWidget* c : {static_cast<QWidget*>(w.SaveBtn), static_cast<QWidget*>(w.CancelBtn)})
        buttons << QRect(c->mapTo(content, QPoint(0, 0)), c->size());
    // Sorting by x lets one expected list serve both button orders. The left place ends at 586 +
    // 90 = 676, the right one starts 12 further on at 688 and ends at 778, level with
    // HelpNameField (604 + 174).
    std::sort(buttons.begin(), buttons.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
    EXPECT_EQ(buttons, QList<QRect>({QRect(586, 442, 90, 20), QRect(688, 442, 90, 20)}));
    EXPECT_EQ(w.CharSetBox->count(), 12);
    // Empty and yet enabled, because Populate has not run: it brings in the font rows and makes
    // the menu follow its check box.
    EXPECT_EQ(w.AplFontMenu->count(), 0);
    EXPECT_TRUE(w.AplFontMenu->isEnabled());
    EXPECT_TRUE(w.LogoTextRadio->isChecked());
    EXPECT_FALSE(w.SaveBtn->isEnabled());
    EXPECT_TRUE(w.LocBtn->isDefault());
    EXPECT_FALSE(w.HelpIconPrev->pixmap().isNull());  // the default book icon
    EXPECT_TRUE(w.hasWindowMenuEntry());
    // The expected state is passed in here, so the built window is measured against a fixed layout
    // and not against its own report.
    expectShapesMatch(w, appleLayoutBuilt());
}

TEST_F(PubAppleWinTest, PopulateFillsTheFontMenusAndTheMockUpFollows) {
    const XmlRef e = project.settings("AppleHelp");
    ASSERT_FALSE(e.isNull());
    // The element is edited before window(e), since Populate reads the values while the window is
    // being filled.
    e.node().child("SetInt").attribute("chicon").set_value("3");
    e.node().child("Switch").attribute("border").set_value("T");
    e.node().child("Switch").attribute("remtb").set_value("T");
    e.node().child("Config").attribute("start").set_value("Beta Serif");
    e.node().child("ExInt").attribute("val1").set_value("1");
    auto w = window(e);
    EXPECT_EQ(w->AplFontMenu->count(), 2);
    EXPECT_EQ(w->AplFontMenu->currentText(), "Beta Serif");
    EXPECT_TRUE(w->AplFontMenu->isEnabled());
    EXPECT_FALSE(w->SrchFontMenu->isEnabled());
    // The stored number is the row index of the menu: chicon "3" selects row 3, just as the
    // SaveSettings test sets row 4 and finds "4" in the element.
    EXPECT_EQ(w->TOCIconMenu->currentText(), "Purple Book");
    EXPECT_FALSE(w->TOCFSizeMenu->isEnabled());
    EXPECT_TRUE(w->SaveSetCheck->isEnabled());
    EXPECT_TRUE(w->SaveSetCheck->isChecked());
    expectShapesMatch(*w);

    // Handlers keep it in step.
    w->RmvLogoCheck->setChecked(true);
    // Run after the check box changed, to show that the handler moved the real widgets along with
    // the computed state.
    expectShapesMatch(*w);
    w->FrmBorderCheck->setChecked(false);
    // Setting the colour on the well has to reach the window's tocbgcolor, which is checked on the
    // next line.
    w->TOCColorWell->setColorFromHTMLString("#FFEECC");
    EXPECT_EQ(w->tocbgcolor, "#FFEECC");
    w->SrchFontCheck->setChecked(true);
    w->HTMLMenu->setCurrentIndex(0);
    expectShapesMatch(*w);
    EXPECT_EQ(w->options().tocWidth, "220");

    // Defaults: the font menus follow their (clear) check boxes.
    QPGlobals::qppubset = 0;
    // The same edited element, but with qppubset at 0 its values are passed over: the font is row
    // 0 and not the stored "Beta Serif" in row 1, and the help name is "Help".
    auto d = window(e);
    EXPECT_FALSE(d->SaveSetCheck->isEnabled());
    EXPECT_FALSE(d->AplFontMenu->isEnabled());
    EXPECT_EQ(d->AplFontMenu->currentIndex(), 0);
    EXPECT_EQ(d->HelpNameField->text(), "Help");
    expectShapesMatch(*d);
}

TEST_F(PubAppleWinTest, SaveSettingsWritesTheElementAndBroadcasts) {
    // This handle and the one given to the window refer to the same element, so what SaveSettings
    // writes can be read back here without going through a file.
    const XmlRef e = project.settings("AppleHelp");
    auto w = fixtureWindow();
    w->HelpTitleField->setText("R&D Help");
    w->TOCIconMenu->setCurrentIndex(4);
    // Created after the edits, so the list holds only what SaveSettings sends. The exact
    // comparison also fails if the message goes out twice.
    Receiver receiver;
    w->SaveSettings();
    EXPECT_EQ(receiver.codes, QList<int>({LKDataCaster::MsgPublisherSettingsSaved}));
    EXPECT_STREQ(e.node().child("HelpInfo").attribute("title").value(), "R&D Help");
    EXPECT_STREQ(e.node().child("SetInt").attribute("chicon").value(), "4");
}

TEST_F(PubAppleWinTest, TheChoosersTakeReadablePicturesOfTheirKindOnly) {
    auto w = fixtureWindow();
    w->LogoImgRadio->setChecked(true);
    ScriptedPrompts prompts;
    const QString logo = copyOf(gif(), "logo.gif");
    QImage jpegImage(30, 20, QImage::Format_RGB32);
    jpegImage.fill(Qt::darkBlue);
    const QString jpeg = tmp.filePath("photo.jpg");
    ASSERT_TRUE(jpegImage.save(jpeg, "JPG"));
    const QString fake = tmp.filePath("fake.gif");
    // The name ends in .gif but the content is plain text, so a refusal has to come from reading
    // the file and not from its extension.
    testfiles::write(fake, "not a picture");

    prompts.answer(logo);
    w->LogoImgBtn->click();
    ASSERT_EQ(prompts.asked().size(), 1u);
    const Prompts::FileDialog logoDialog = prompts.asked()[0].dialog;
    EXPECT_EQ(logoDialog.title, "Select Logo Image");
    EXPECT_EQ(logoDialog.prompt, "JPEG or GIF, Recommended Width: 150px or less");
    EXPECT_EQ(logoDialog.acceptLabel, "Select");
    EXPECT_TRUE(logoDialog.filter.contains("*.gif"));
    EXPECT_EQ(w->logofile, logo);
    EXPECT_EQ(w->LogoImgFName->text(), "logo.gif");
    EXPECT_EQ(qobject_cast<PreviewShapeWidget*>(w->previewShape("TOCLogoOval"))->look().fill, QColor(153, 153, 153));

    // The icon: the dialog's own texts; a GIF is taken and shown.
    const QString icon = copyOf(gif(), "icon.gif");
    prompts.answer(icon);
    w->HelpIconBtn->click();
    const Prompts::FileDialog iconDialog = prompts.asked().back().dialog;
    EXPECT_EQ(iconDialog.title, "Select Icon");
    EXPECT_EQ(iconDialog.prompt, "Apple Help Book Icon must be a 16 x 16 GIF image");
    EXPECT_EQ(iconDialog.acceptLabel, "Select");
    EXPECT_FALSE(iconDialog.filter.contains("*.jpg"));
    EXPECT_EQ(w->iconfile, icon);
    const QImage shown = w->HelpIconPrev->pixmap().toImage();
    // The file is converted to the pixmap's format first, because the two images may store colours
    // differently. The point (8, 8) lies in the middle of the 16 x 16 preview.
    EXPECT_EQ(shown.pixelColor(8, 8), QImage(icon).convertToFormat(shown.format()).pixelColor(8, 8));

    // Refusals: the alert, and the file chosen before stays.
    struct Refusal {
        QPushButton* button;
        QString file;
        // Points at the window's own field, so the value is read after the click and not when the
        // table is built.
        QString* kept;
        QString expected;
    };
    // The JPEG row matters although the icon dialog does not offer *.jpg: the scripted answer
    // bypasses the filter, so the window has to check the chosen file itself.
    const Refusal refusals[] = {
        {w->LogoImgBtn, fake, &w->logofile, logo},
        {w->HelpIconBtn, fake, &w->iconfile, icon},
        {w->HelpIconBtn, jpeg, &w->iconfile, icon},  // a JPEG is no icon
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.file.toStdString());
        // alerts() keeps growing through the test, so each refusal is measured as one more than
        // before.
        const size_t before = prompts.alerts().size();
        // Two answers in the order they are used: the file for the dialog, then button 1 for the
        // alert that follows.
        prompts.answer(r.file).answer(1);
        r.button->click();
        ASSERT_EQ(prompts.alerts().size(), before + 1);
        EXPECT_EQ(prompts.alerts().back().message, "The selected file could not be modified.");
        EXPECT_EQ(prompts.alerts().back().explanation,
                  "The file is either missing, invalid or corrupt. Check to make sure the file is a valid file type "
                  "and has not been moved or deleted.");
        EXPECT_EQ(*r.kept, r.expected);
    }
    EXPECT_EQ(w->LogoImgFName->text(), "logo.gif");

    // A JPEG is a logo; a cancelled dialog keeps it.
    prompts.answer(jpeg).answer(QString());
    w->LogoImgBtn->click();
    w->LogoImgBtn->click();
    // The first click took the JPEG and the second met the null QString, which stands for a
    // cancelled dialog. The file and its size, 30 by 20 as drawn above, must survive that.
    EXPECT_EQ(w->logofile, jpeg);
    EXPECT_EQ(w->logowidth, 30);
    EXPECT_EQ(w->logoheight, 20);
    EXPECT_TRUE(prompts.allAnswered());
}

TEST_F(PubAppleWinTest, AnUnreadableStoredIconKeepsTheDefaultPreview) {
    const XmlRef e = project.settings("AppleHelp");
    const QString fake = tmp.filePath("icon.gif");
    testfiles::write(fake, "text");
    // Stored before the window is created, so the bad path comes in through Populate and not
    // through the chooser.
    PublisherSettings(e).setFileRef("FileIcon", fake);
    auto w = fixtureWindow();
    EXPECT_TRUE(w->iconfile.isEmpty());
    // A window that was never populated supplies the default picture, so the test need not know
    // which file it comes from.
    PubAppleWin plain;
    EXPECT_EQ(w->HelpIconPrev->pixmap().toImage(), plain.HelpIconPrev->pixmap().toImage());
}

TEST_F(PubAppleWinTest, HoverShowsTheLinkColourOfTheMoment) {
    auto w = fixtureWindow();
    for (const char* name : {"ChapIDLabel", "PageIDLabel"}) {
        SCOPED_TRACE(name);
        auto* label = qobject_cast<QLabel*>(w->previewShape(name));
        // Changed after the label was created, so the enter handler must ask the well for its
        // colour and not use one remembered from Populate.
        w->TOCLinkWell->setColor(QColor(0, 128, 0));
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(label, &enter);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 128, 0));
        EXPECT_TRUE(label->font().underline());
        // Changed between enter and leave: a handler that put back the colour saved on entering
        // would fail here.
        w->TOCTextWell->setColor(QColor(90, 0, 0));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(label, &leave);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(90, 0, 0));
        EXPECT_FALSE(label->font().underline());
    }
}

TEST_F(PubAppleWinTest, TheOutputLocationOutcomes) {
    // This folder makes the clash for the "Taken" rows.
    QDir(tmp.path()).mkdir("Taken");
    struct Case {
        const char* what;
        QString name;
        std::function<void(ScriptedPrompts&)> script;
        QString folder;      // the output folder afterwards (empty: none)
        QString headline;    // the alert shown, if any
        QString nameAfter;   // the name field afterwards
    };
    const QString source = project.sourceFolder;
    // The rows share one window and must run in this order. The second and third keep the folder
    // "Book" chosen by the first, and the fourth clears it. The fifth moves the old "Taken" aside
    // to "Taken 1" and uses the name itself, which gives the last row a folder to clash with
    // again.
    const std::vector<Case> cases = {
        {"a new folder", "Book", [&](ScriptedPrompts& p) { p.answer(tmp.path()); }, tmp.filePath("Book"), {}, "Book"},
        {"an empty name", "", [](ScriptedPrompts& p) { p.answer(1); }, tmp.filePath("Book"),
         "Required Field: Help Folder Name", ""},
        {"the dialog cancelled", "Other", [](ScriptedPrompts& p) { p.answer(QString()); }, tmp.filePath("Book"), {},
         "Other"},
        {"inside the source folder", "Book", [&](ScriptedPrompts& p) { p.answer(source + "/Guide").answer(1); }, {},
         "Please choose another location. Do NOT publish to your source files folder.", "Book"},
        {"a clash renamed", "Taken", [&](ScriptedPrompts& p) { p.answer(tmp.path()).answer(3); },
         tmp.filePath("Taken"), {}, "Taken"},
        {"a clash cancelled", "Taken", [&](ScriptedPrompts& p) { p.answer(tmp.path()).answer(2); }, {}, {}, ""},
    };
    auto w = fixtureWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New for each row, so allAnswered() and the alerts speak of this row alone.
        ScriptedPrompts prompts;
        c.script(prompts);
        w->HelpNameField->setText(c.name);
        w->LocBtn->click();
        EXPECT_TRUE(prompts.allAnswered());
        EXPECT_EQ(w->pubfolder, c.folder);
        EXPECT_EQ(w->SaveBtn->isEnabled(), !c.folder.isEmpty());
        EXPECT_EQ(w->HelpNameField->text(), c.nameAfter);
        QString headline;
        // Alerts with an action text are passed over. The two clash rows answer a prompt and still
        // expect no headline.
        for (const Prompts::Alert& a : prompts.alerts())
            if (a.action.isEmpty())
                headline = a.message;
        EXPECT_EQ(headline, c.headline);
    }
    EXPECT_TRUE(QFileInfo(tmp.filePath("Taken 1")).isDir());  // the renamed one
}

TEST_F(PubAppleWinTest, EveryWayOutClosesTheWindowAndItsMenuEntry) {
    const std::function<void(PubAppleWin*)> ways[] = {
        [](PubAppleWin* w) { w->CancelBtn->click(); },
        [](PubAppleWin* w) {
            // On macOS Qt reports the Command key as ControlModifier, so the same event stands for
            // the usual close shortcut there.
            QKeyEvent key(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier);
            QApplication::sendEvent(w, &key);
        },
        [](PubAppleWin* w) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
            QApplication::sendEvent(w, &key);
        },
        [](PubAppleWin* w) { w->close(); },
    };
    for (const auto& way : ways) {
        ScriptedPrompts prompts;
        bool listed = false;
        // Runs in place of the modal loop: it receives the open dialog, closes it in one of the
        // ways and returns the result. It is queued first because runAndDelete does not return
        // until the dialog has finished.
        prompts.answer([&](QDialog* d) {
            auto* w = static_cast<PubAppleWin*>(d);
            listed = windowMenuEntries().contains(kTitle);
            w->show();
            way(w);
            return w->result();
        });
        // The window is deleted inside this call. What is needed from it, here whether it was
        // listed, has to be copied to a local variable beforehand.
        EXPECT_EQ(PublisherWindow::runAndDelete(PubAppleWin::create(nullptr, project.settings("AppleHelp"),
                                                                    project.sourceFolder, project.helpbook,
                                                                    project.projectFile)),
                  QDialog::Rejected);
        EXPECT_TRUE(listed);
        EXPECT_FALSE(windowMenuEntries().contains(kTitle));
        EXPECT_FALSE(QPGlobals::pubfinsuccess);
    }
    // W alone does not close it.
    auto w = fixtureWindow();
    // The window has to be shown first; isVisible() would otherwise be false whatever the key did.
    w->show();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &key);
    EXPECT_TRUE(w->isVisible());
}

// Writes the system refuses (as on a full disk): one alert naming the
// reason and the files, and a finish that tells the run failed.
TEST_F(PubAppleWinTest, RefusedWritesGiveOneAlert) {
    ScriptedPrompts prompts;
    prompts.answer([&](QDialog* d) {
        auto* w = static_cast<PubAppleWin*>(d);
        w->HelpNameField->setText("Book");
        // Queued from within a running answer; the location dialog opened by the next click takes
        // it.
        prompts.answer(tmp.path());
        w->LocBtn->click();
        prompts.answer(1);
        // The limit is set only after the location was chosen, so that step still works and the
        // refusals fall on the publishing run. With 0 bytes allowed, writing any content fails
        // with "File too large". The object lives until the end of this function.
        FileSizeLimit full(0);
        EXPECT_TRUE(full.set());
        w->SaveBtn->click();
        return w->result();
    });
    // The run ends as Accepted even though files could not be written; the failure is told by the
    // alert and not by the result.
    EXPECT_EQ(PublisherWindow::runAndDelete(PubAppleWin::create(nullptr, project.settings("AppleHelp"),
                                                                project.sourceFolder, project.helpbook,
                                                                project.projectFile)),
              QDialog::Accepted);
    const QStringList files = unwritten::expectOneAlert(
        prompts.alerts(), "File too large",
        "Publication has ended, but parts of your Apple Help system could not be published.");
    EXPECT_TRUE(files.contains(tmp.filePath("Book/Context-Sensitive Help.txt"))) << files.join('\n').toStdString();
    EXPECT_TRUE(prompts.allAnswered());
}

TEST_F(PubAppleWinTest, CaptionsFitTheirControls) {
    auto w = fixtureWindow();
    // Comparing with an empty list, not just testing for emptiness, makes a failure print the
    // captions that are too long.
    EXPECT_EQ(PublisherWindow::captionsThatDoNotFit(w.get()), QStringList());
    // The flavour's first row with one "&".
    EXPECT_EQ(w->HTMLMenu->itemText(0), "CSS/HTML (OS X 10.3 & Higher)");
    for (QComboBox* box : w->findChildren<QComboBox*>()) {
        const QFontMetrics fm(box->font());
        // Each row is measured, not only the current one, because the open popup shows them all.
        for (int i = 0; i < box->count(); ++i)
            EXPECT_LE(fm.horizontalAdvance(box->itemText(i)), PublisherWindow::popupTextRoom(box))
                << box->objectName().toStdString() << ": " << box->itemText(i).toStdString();
    }
}

// QP_SCREENSHOTS=<folder> saves pictures of a few option states.
TEST_F(PubAppleWinTest, Screenshots) {
    const QString folder = qEnvironmentVariable("QP_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "QP_SCREENSHOTS not set";
    QDir().mkpath(folder);
    // Built without window(), so the fixed font list is not set here.
    auto w = std::make_unique<PubAppleWin>();
    w->projectFile = project.projectFile;
    w->Populate(project.settings("AppleHelp"), project.sourceFolder, project.helpbook);
    w->show();
    // Lets pending layout and paint events run, so the picture shows the finished window.
    QApplication::processEvents();
    w->grab().save(folder + "/pubapplewin-defaults.png");
    w->LogoImgRadio->setChecked(true);
    w->FrmBorderCheck->setChecked(true);
    w->TOCColorWell->setColorFromHTMLString("#FFEECC");
    w->TOCIconMenu->setCurrentIndex(1);
    w->AplFontCheck->setChecked(true);
    QApplication::processEvents();
    w->grab().save(folder + "/pubapplewin-image-border.png");
}
