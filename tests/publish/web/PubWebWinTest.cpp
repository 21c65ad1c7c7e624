/*
 * Exercises the web publishing window from creation to the finished help folder: how stored
 * settings fill the controls, how control changes reach the preview, how the window closes, and
 * what a publish run leaves on disk, in the settings element and in QPGlobals. Tests about
 * controls create the window through fixtureWindow and drive its widgets directly. Tests about
 * runs mostly go through PubWebWin::run, with a function queued in ScriptedPrompts playing the
 * author while the dialog is up. Answers must be queued before the click that asks for them.
 * QPGlobals is shared by the whole process, so SetUp puts the values the window depends on into a
 * known state, and a test that needs others changes them before it opens the window.
 */
#include "app/MenuBars.h"
#include "app/SmartColorWell.h"
#include "core/LKDataCaster.h"
#include "core/QPGlobals.h"
#include "project/ProjectDocument.h"
#include "project/ProjectFile.h"
#include "publish/common/FinishedWin.h"
#include "publish/common/PublishProject.h"
#include "publish/web/PubWebWin.h"
#include "support/AlertShots.h"
#include "support/FileSizeLimit.h"
#include "support/Golden.h"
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
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <functional>
#include <sstream>
#include <gtest/gtest.h>

namespace {

const QString kTitle = QStringLiteral("Publish: Web-based Help");

// Reads the menu afresh on each call, so a result taken while the window is open can be compared
// with one taken after it has closed.
QStringList windowMenuEntries() {
    QStringList entries;
    for (QAction* a : MenuBasic().menu("ViewMenu")->actions())
        entries.append(a->text());
    return entries;
}

// Turns the element into text, so that comparing two strings taken at different times reveals a
// change to an attribute, a child or a text inside it.
QString elementText(const XmlRef& element) {
    std::ostringstream out;
    element.node().print(out);
    return QString::fromStdString(out.str());
}

// Records the broadcasts and marks the project modified as the project
// window's receiver does.
struct Receiver : LKDataReceiver {
    // Listening lasts as long as the object does: a receiver declared in a test hears what is
    // broadcast during its scope, and the destructor must remove it or a later broadcast could
    // reach a destroyed object. Without a project it just records.
    explicit Receiver(ProjectDocument* doc = nullptr) : project(doc) { LKDataCaster::AddListener(this); }
    ~Receiver() override { LKDataCaster::RemoveListener(this); }
    void LKDataReceive(int code, const QVariantList& values) override {
        codes.append(code);
        last = values;
        // This is what connects a save in the window with the project's modified mark. A null
        // project skips it, which suits the tests that just count broadcasts.
        if (code == LKDataCaster::MsgPublisherSettingsSaved && project)
            project->NeedSaving(true);
    }
    // Not owned. A test that replaces its document must point this at the new one before the next
    // broadcast.
    ProjectDocument* project = nullptr;
    QList<int> codes;
    // Holds the values of the latest broadcast, while codes keeps the whole sequence.
    QVariantList last;
};

// GoogleTest builds a new fixture object for each test, so a test may edit the settings element or
// fill the temporary folder without affecting the next one. The QPGlobals values are not covered
// by that, hence the assignments in SetUp.
class PubWebWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With 1 the window reads the project's settings element; with 0 it starts from built-in
        // defaults and leaves the element alone.
        QPGlobals::qppubset = 1;
        QPGlobals::pubomitdot = QPGlobals::pubomitus = QPGlobals::pubomitcvs = 1;
        QPGlobals::defhfext = ".html";
        QPGlobals::pubfinsuccess = false;
        QPGlobals::userpubdir = tmp.path();
        QPGlobals::mostrecentdir = tmp.path();
        project = PublishProject::read(testfiles::fixture("publish/webproject/Fixture.qpj"));
    }

    // The caller owns the window, as there is no parent to delete it. Preferences and settings are
    // read during creation, so a test has to change QPGlobals or the element before this call.
    PubWebWin* fixtureWindow() {
        return PubWebWin::create(nullptr, project.settings("WebHelp"), project.sourceFolder, project.helpbook,
                                 project.projectFile);
    }

    // A JPEG of the given size in the temporary folder.
    QString jpeg(const QString& name, int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        const QString path = tmp.filePath(name);
        // An EXPECT is used because the ASSERT macros return without a value and so cannot stand
        // in a function that returns a string.
        EXPECT_TRUE(image.save(path, "JPG"));
        return path;
    }

    QTemporaryDir tmp;
    PublishProject project;
};

// Compares the real widgets with what layoutState computes for the current options. It can be
// called after any change without the test spelling out the expected look. A failed ASSERT leaves
// this function but not the calling test, so a loop around it goes on.
void expectShapesMatch(PubWebWin& w) {
    const WebLayoutState s = w.layoutState();
    for (const QString& name : s.order) {
        QWidget* shape = w.previewShape(name);
        ASSERT_TRUE(shape) << name.toStdString();
        // isVisibleTo asks whether the shape would show if the window were shown. Most callers
        // never show the window, and plain isVisible would then be false for every shape.
        EXPECT_EQ(shape->isVisibleTo(w.previewShape(name)->window()), s.shown(name)) << name.toStdString();
        // Drawn shapes are compared by fill, labels by text colour and underline. A widget of
        // another kind is checked for visibility alone.
        if (auto* widget = qobject_cast<PreviewShapeWidget*>(shape)) {
            EXPECT_EQ(widget->look().fill, s.shape(name).fill) << name.toStdString();
        } else if (auto* label = qobject_cast<QLabel*>(shape)) {
            EXPECT_EQ(label->palette().color(QPalette::WindowText), s.shape(name).textColor) << name.toStdString();
            EXPECT_EQ(label->font().underline(), s.shape(name).underline) << name.toStdString();
        }
    }
    // The keys are object names, so renaming a control without changing the state function ends
    // the check here with the missing name.
    for (auto it = s.enabled.constBegin(); it != s.enabled.constEnd(); ++it) {
        QWidget* c = w.findChild<QWidget*>(it.key());
        ASSERT_TRUE(c) << it.key().toStdString();
        EXPECT_EQ(c->isEnabled(), it.value()) << it.key().toStdString();
    }
    EXPECT_EQ(w.LogoImgRadio->text(), s.captions.value("LogoImgRadio"));
    EXPECT_EQ(w.LogoMarginLabel->text(), s.captions.value("LogoMarginLabel"));
}

}  // namespace

TEST_F(PubWebWinTest, DefaultsWhenThePreferenceSaysSo) {
    // Has to come before the window is created. The element still holds its own values, such as
    // the title "Fixture Help", so the empty fields below show that it was not read.
    QPGlobals::qppubset = 0;
    std::unique_ptr<PubWebWin> w(fixtureWindow());
    EXPECT_EQ(w->windowTitle(), kTitle);
    EXPECT_FALSE(w->SaveSetCheck->isEnabled());
    EXPECT_FALSE(w->SaveSetCheck->isChecked());
    EXPECT_EQ(w->HelpNameField->text(), "Help");
    EXPECT_EQ(w->HelpTitleField->text(), "");
    EXPECT_EQ(w->LogoTextField->text(), "");
    EXPECT_EQ(w->TOCWidthField->text(), "220");
    EXPECT_EQ(w->HeadHeightField->text(), "30");
    EXPECT_EQ(w->TOCFSizeMenu->currentText(), "11");
    EXPECT_EQ(w->LTextSizeMenu->currentText(), "18");
    EXPECT_EQ(w->LogoMarginMenu->currentText(), "0");
    EXPECT_EQ(w->CharSetBox->currentText(), "ISO-8859-1");
    EXPECT_EQ(w->HTMLMenu->currentIndex(), 0);
    EXPECT_EQ(QStringList({w->TabLangCField->text(), w->TabLangIField->text(), w->TabLangSField->text()}),
              QStringList({"Contents", "Index", "Search"}));
    // A colour lives in two places, the well on screen and the string member, and both must agree.
    // The rows stand in the same order as the expected list, and the pointers lead into the
    // window, so they are valid as long as it exists.
    const std::pair<SmartColorWell*, const QString*> wells[] = {
        {w->TOCColorWell, &w->tocbgcolor},  {w->TOCTextWell, &w->toctextcolor},   {w->TOCLinkWell, &w->toclinkcolor},
        {w->HeadColorWell, &w->headbgcolor}, {w->HeadTabWell, &w->headtabcolor}, {w->LTextColorWell, &w->headtitlecolor}};
    const QStringList expected{"#FFFFFF", "#000000", "#0000CC", "#FFFFFF", "#DDDDDD", "#000000"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(*wells[i].second, expected[i]) << i;
        EXPECT_EQ(wells[i].first->getColorAsHTMLString(), expected[i]) << i;
    }
    EXPECT_TRUE(w->LogoTextRadio->isChecked());
    // No location has been chosen yet, so publishing is off and the Return key belongs to the
    // location button.
    EXPECT_FALSE(w->SaveBtn->isEnabled());
    EXPECT_TRUE(w->LocBtn->isDefault());
    EXPECT_EQ(w->LogoMarginLabel->text(), "Logo Margin");
    // The size in the caption follows the layout: 400 wide with a full toolbar, 500 when the
    // toolbar has no buttons, and 150 with no height when there is no toolbar.
    EXPECT_EQ(w->LogoImgRadio->text(), "Image (W=400, H=30)");
    EXPECT_TRUE(w->previewShape("HeadTitleLabel")->isVisibleTo(w.get()));
    EXPECT_FALSE(w->previewShape("TOCTitleLabel")->isVisibleTo(w.get()));
    expectShapesMatch(*w);
}

TEST_F(PubWebWinTest, FixtureSettingsLoad) {
    std::unique_ptr<PubWebWin> w(fixtureWindow());
    EXPECT_TRUE(w->SaveSetCheck->isEnabled());
    EXPECT_TRUE(w->SaveSetCheck->isChecked());
    EXPECT_EQ(w->HelpTitleField->text(), "Fixture Help");
    EXPECT_EQ(w->LogoTextField->text(), "Fixture & Help");
    EXPECT_EQ(w->TOCFSizeMenu->currentText(), "11");
    EXPECT_EQ(w->mainpubnode, project.settings("WebHelp"));
    EXPECT_EQ(w->prjsource, project.sourceFolder);
    // These three are expected to be empty in a new window. After a publish run cslinks is filled,
    // as the golden output test checks.
    EXPECT_EQ(w->cslinks, "");
    EXPECT_EQ(w->searchnum, 0);
    EXPECT_TRUE(w->indexarray.isEmpty());
    expectShapesMatch(*w);
}

TEST_F(PubWebWinTest, CustomSettingsLoadIntoControlsAndPreview) {
    const QString logo = jpeg("logo.jpg", 120, 30);
    // A pugi node is a handle and not a copy, so the changes below go into the project's own
    // document, where the window finds them.
    pugi::xml_node e = project.settings("WebHelp").node();
    // Written in lower case on purpose: the window is expected to hold the colour as "#FF8800".
    e.child("Config").attribute("bgc").set_value("#ff8800");
    e.child("Config").attribute("linkc").set_value("#00aa00");
    e.child("SetInt").attribute("chicon").set_value("2");
    e.child("SetInt").attribute("pgicon").set_value("4");
    e.child("FontName").attribute("alt").set_value("");
    e.child("FontSize").attribute("reg").set_value("99");
    e.child("Switch").attribute("logo").set_value("T");
    e.child("Switch").attribute("remtb").set_value("T");
    e.child("Switch").attribute("usesr").set_value("T");
    e.child("ExStr").attribute("val1").set_value("-");
    // Two captions where three are expected. The missing one leaves the search field empty and
    // does not bring back the default "Search".
    e.child("ExStr").attribute("val2").set_value("Inhalt|Index");
    // This name does not end up in the character set box, which shows ISO-8859-1 instead.
    e.child("ExStr").attribute("val3").set_value("MacRoman");
    e.child("ExInt").attribute("val1").set_value("1");
    // The element stores a file reference and not a bare path, so the path is converted here.
    // Loading must turn it back into exactly the path in logo.
    e.child("FileLogo").text().set(QPGlobals::SaveFileRef(logo).toUtf8().constData());

    std::unique_ptr<PubWebWin> w(fixtureWindow());
    EXPECT_EQ(w->tocbgcolor, "#FF8800");
    EXPECT_EQ(w->toclinkcolor, "#00AA00");
    EXPECT_EQ(w->headtabcolor, "#DDDDDD");
    EXPECT_EQ(w->TOCIconMenu->currentText(), "Orange Book");
    EXPECT_EQ(w->HeadBtnMenu->currentText(), "Purple");
    EXPECT_EQ(w->TOCFSizeMenu->currentText(), "9");
    EXPECT_EQ(w->HeadHeightField->text(), "30");
    EXPECT_EQ(w->TabLangSField->text(), "");
    EXPECT_EQ(w->CharSetBox->currentText(), "ISO-8859-1");
    EXPECT_TRUE(w->LogoImgRadio->isChecked());
    EXPECT_EQ(w->logofile, logo);
    // These are the dimensions the JPEG was created with above; the test puts no size into the
    // element.
    EXPECT_EQ(w->logowidth, 120);
    EXPECT_EQ(w->logoheight, 30);
    EXPECT_EQ(w->LogoImgFName->text(), "logo.jpg");
    EXPECT_EQ(w->LogoImgRadio->text(), "Image (W=150)");
    // Without the toolbar its rectangle disappears and the logo moves to the contents pane, so
    // TOCLogoOval takes over from HeadLogoOval.
    EXPECT_FALSE(w->previewShape("RectHead")->isVisibleTo(w.get()));
    EXPECT_TRUE(w->previewShape("TOCLogoOval")->isVisibleTo(w.get()));
    EXPECT_EQ(qobject_cast<PreviewShapeWidget*>(w->previewShape("TOCLogoOval"))->look().fill, QColor(153, 153, 153));
    EXPECT_EQ(qobject_cast<PreviewShapeWidget*>(w->previewShape("RectTOC"))->look().fill, QColor(0xFF, 0x88, 0));
    EXPECT_FALSE(w->TOCFSizeMenu->isEnabled());
    EXPECT_FALSE(w->LTextSizeMenu->isEnabled());
    EXPECT_FALSE(w->LogoMarginMenu->isEnabled());
    EXPECT_EQ(w->LogoMarginLabel->text(), "Logo Margin");
    expectShapesMatch(*w);

    // Turning the toolbar back on: the toolbar without buttons.
    w->RmvHeadCheck->setChecked(false);
    // The loaded choice to leave out the buttons was not touched, so it applies again as soon as
    // the toolbar is back. That gives the image 500 pixels and not 400, and keeps the button menu
    // off.
    EXPECT_EQ(w->LogoImgRadio->text(), "Image (W=500, H=30)");
    EXPECT_FALSE(w->HeadBtnMenu->isEnabled());
    EXPECT_TRUE(w->previewShape("HeadLogoOval")->isVisibleTo(w.get()));
    EXPECT_FALSE(w->previewShape("RectBtn1")->isVisibleTo(w.get()));
    expectShapesMatch(*w);
}

// Any order of the author's changes leaves the window as the state function
// says for the options it ends with.
TEST_F(PubWebWinTest, HandlersKeepThePreviewInStep) {
    std::unique_ptr<PubWebWin> w(fixtureWindow());
    // Each step starts from the state the earlier ones left behind, with no reset between them, so
    // the order matters to the values checked after the loop. The functions refer to w and may run
    // only while it exists.
    const std::vector<std::function<void()>> steps = {
        [&] { w->RmvLogoCheck->setChecked(true); },
        [&] { w->RmvHeadCheck->setChecked(true); },
        [&] { w->RmvLogoCheck->setChecked(false); },
        [&] { w->LogoImgRadio->setChecked(true); },
        [&] { w->RmvHeadCheck->setChecked(false); },
        [&] { w->RmvHeadBtnsCheck->setChecked(true); },
        [&] { w->HTMLMenu->setCurrentIndex(1); },
        [&] { w->LogoTextRadio->setChecked(true); },
        [&] { w->HTMLMenu->setCurrentIndex(0); },
        [&] { w->TOCIconCheck->setChecked(true); },
        [&] { w->TOCIconMenu->setCurrentIndex(4); },
        [&] { w->TOCIconCheck->setChecked(false); },
        [&] { w->HeadBtnMenu->setCurrentIndex(1); },
        [&] { w->HeadBtnMenu->setCurrentIndex(0); },
        [&] { w->TOCColorWell->setColor(QColor(1, 2, 3)); },
        [&] { w->HeadTabWell->setColorFromHTMLString("#abcdef"); },
        [&] { w->LTextColorWell->setColor(QColor(200, 0, 0)); },
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i]();
        // Adds the step's index to a failure message, since the comparison itself does not know
        // which change came before it.
        SCOPED_TRACE(i);
        expectShapesMatch(*w);
    }
    // The steps end with the toolbar on, its buttons removed and the text title chosen, and that
    // combination turns "Logo Margin" into "Text Margin".
    EXPECT_EQ(w->LogoMarginLabel->text(), "Text Margin");
    EXPECT_EQ(w->tocbgcolor, "#010203");
    EXPECT_EQ(w->headtabcolor, "#ABCDEF");
    // The well was given 200, 0, 0, and 200 is C8 in hexadecimal.
    EXPECT_EQ(w->headtitlecolor, "#C80000");
    EXPECT_EQ(qobject_cast<PreviewShapeWidget*>(w->previewShape("RectChap"))->look().fill, QColor(204, 0, 0));
    // The tab's lower right border carries the contents background colour, so the 1, 2, 3 given to
    // TOCColorWell has to reach this toolbar shape too.
    EXPECT_EQ(qobject_cast<PreviewShapeWidget*>(w->previewShape("RecTab1"))->look().borderBottomRight,
              QColor(1, 2, 3));
    // Text title under HTML 3.2: field and colour on, size off.
    w->HTMLMenu->setCurrentIndex(1);
    // The text title is already chosen at this point, and checking a checked radio button sends no
    // signal. Going by way of the image makes the handlers run again under the new HTML setting.
    w->LogoImgRadio->setChecked(true);
    w->LogoTextRadio->setChecked(true);
    EXPECT_TRUE(w->LogoTextField->isEnabled());
    EXPECT_TRUE(w->LTextColorWell->isEnabled());
    EXPECT_FALSE(w->LTextSizeMenu->isEnabled());
}

TEST_F(PubWebWinTest, TabPresets) {
    std::unique_ptr<PubWebWin> w(fixtureWindow());
    const QList<QAction*> rows = w->TabLangPresetsMenu->actions();
    // An ASSERT, because the loop below indexes the rows and would read past the end of a shorter
    // list.
    ASSERT_EQ(rows.size(), 9);
    const QStringList languages{"English", "Spanish", "French",   "German", "Italian",
                                "Portuguese", "Dutch", "Japanese", "Swedish"};
    const QStringList expected[] = {
        {"Contents", "Index", "Search"},
        {"Contenido", QString::fromUtf8("Índice"), QString::fromUtf8("Búsqueda")},
        {"Contenu", "Index", "Recherche"},
        {"Inhalt", "Index", "Suchen"},
        {"Sommario", "Indice", "Ricerca"},
        {QString::fromUtf8("Conteúdos"), QString::fromUtf8("Índice"), "Procura"},
        {"Inhoud", "Index", "Zoeken"},
        {QString::fromUtf8("コンテンツ"), QString::fromUtf8("索引 "), QString::fromUtf8("サーチ")},
        {QString::fromUtf8("Innehåll"), "Index", QString::fromUtf8("Sök")},
    };
    w->CharSetBox->setCurrentIndex(5);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(rows[i]->text(), languages[i]);
        // Neighbouring presets can share a word, and what the author typed must be replaced in any
        // case. Typed text in the field shows that the preset really wrote to it.
        w->TabLangCField->setText("typed");
        // Runs the action as a click on the menu item would, without opening the menu.
        rows[i]->trigger();
        EXPECT_EQ(QStringList({w->TabLangCField->text(), w->TabLangIField->text(), w->TabLangSField->text()}),
                  expected[i])
            << languages[i].toStdString();
    }
    EXPECT_EQ(w->TabLangIField->text(), "Index");
    // Two characters and a trailing space make 3. The space belongs to the preset, so an editor
    // that trims it from the literal would break the comparison above, and this line shows why.
    EXPECT_EQ(QString::fromUtf8("索引 ").size(), 3);
    EXPECT_EQ(w->CharSetBox->currentText(), "UTF-8");
    // A language without a preset changes nothing: the Swedish caption from the last pass of the
    // loop is still there.
    w->TabLangPresets_Action("Klingon");
    EXPECT_EQ(w->TabLangSField->text(), QString::fromUtf8("Sök"));
}

TEST_F(PubWebWinTest, EveryClosePathRemovesTheWindowMenuEntry) {
    // Key events are sent straight to the window, so the test does not depend on keyboard focus or
    // on the window being active.
    const std::vector<std::pair<const char*, std::function<void(PubWebWin&)>>> paths = {
        {"Cancel", [](PubWebWin& w) { w.CancelBtn->click(); }},
        {"Escape", [](PubWebWin& w) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&w, &key);
         }},
        {"Ctrl+W", [](PubWebWin& w) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier, "w");
             QApplication::sendEvent(&w, &key);
         }},
        {"Ctrl+Shift+W", [](PubWebWin& w) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier, "W");
             QApplication::sendEvent(&w, &key);
         }},
        {"close box", [](PubWebWin& w) { w.close(); }},
    };
    for (const auto& [name, how] : paths) {
        // Taken anew for each way of closing, as are the prompts, so a failure belongs to the path
        // named in its message.
        const QString before = elementText(project.settings("WebHelp"));
        ScriptedPrompts prompts;
        bool listedWhileOpen = false;
        bool closed = false;
        // The function plays the author while run has the dialog up. It copies how under the same
        // name because C++17 does not let a lambda capture a structured binding directly.
        prompts.answer([&, how = how](QDialog* d) {
            auto* w = static_cast<PubWebWin*>(d);
            // Needed for the check of closed further down: a window that was never shown is not
            // visible either, and every path would seem to work.
            w->show();
            listedWhileOpen = windowMenuEntries().contains(kTitle);
            // "w" alone closes nothing.
            QKeyEvent plain(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, "w");
            QApplication::sendEvent(w, &plain);
            EXPECT_TRUE(w->isVisible());
            how(*w);
            closed = !w->isVisible();
            return w->result();
        });
        const int result = PubWebWin::run(nullptr, project.settings("WebHelp"), project.sourceFolder,
                                          project.helpbook, project.projectFile);
        // Without this, the later check that the entry is gone would also pass for a window that
        // never added one.
        EXPECT_TRUE(listedWhileOpen) << name;
        EXPECT_TRUE(closed) << name;
        EXPECT_EQ(result, QDialog::Rejected) << name;
        EXPECT_FALSE(windowMenuEntries().contains(kTitle)) << name;
        EXPECT_FALSE(QPGlobals::pubfinsuccess) << name;
        EXPECT_TRUE(prompts.alerts().empty()) << name;
        EXPECT_EQ(elementText(project.settings("WebHelp")), before) << name;
    }
}

// With "Use Default Settings" the element is not read, and a run neither
// saves into it nor reports a save.
TEST_F(PubWebWinTest, DefaultSettingsRunLeavesTheElementAlone) {
    QPGlobals::qppubset = 0;
    const QString before = elementText(project.settings("WebHelp"));
    Receiver receiver;
    ScriptedPrompts prompts;
    prompts.answer([&](QDialog* d) {
        auto* w = static_cast<PubWebWin*>(d);
        EXPECT_EQ(w->cslinks, "");
        // The defaults leave both the title and the logo text empty, and a run with an empty logo
        // text is refused, so the test has to fill it in.
        w->LogoTextField->setText("Title");
        w->HelpTitleField->setText("Changed");
        // Queued from inside the dialog's own function, directly before the click that opens the
        // folder prompt.
        prompts.answer(tmp.path());
        w->LocBtn->click();
        w->SaveBtn->click();
        return w->result();
    });
    EXPECT_EQ(PubWebWin::run(nullptr, project.settings("WebHelp"), project.sourceFolder, project.helpbook,
                             project.projectFile),
              QDialog::Accepted);
    EXPECT_TRUE(QPGlobals::pubfinsuccess);
    // The golden output test expects exactly one broadcast from a run that saves its settings;
    // with the defaults there must be none.
    EXPECT_TRUE(receiver.codes.isEmpty());
    EXPECT_EQ(elementText(project.settings("WebHelp")), before);
    // The folder is named after the default help name, "Help", which this test does not change.
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath("Help/index.html")));
}

TEST_F(PubWebWinTest, LocationEnablesPublish) {
    std::unique_ptr<PubWebWin> w(fixtureWindow());
    w->show();
    ScriptedPrompts prompts;
    // An empty name: only the warning.
    w->HelpNameField->clear();
    // A number answers an alert, while a path answers a folder or file prompt. No path is queued
    // here, because the empty name must stop the click before a folder is asked for.
    prompts.answer(1);
    w->LocBtn->click();
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "Required Field: Help Folder Name");
    EXPECT_FALSE(w->SaveBtn->isEnabled());

    w->HelpNameField->setText("Out");
    prompts.answer(tmp.path());
    // Return presses the default button, "Select Location".
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &ret);
    // The location is the chosen folder plus the help name, and the folder exists on disk from
    // this moment, before anything is published.
    EXPECT_EQ(w->pubfolder, tmp.filePath("Out"));
    EXPECT_TRUE(QFileInfo(tmp.filePath("Out")).isDir());
    // The label shortens the path to its last two parts: the chosen folder and the help folder.
    EXPECT_EQ(w->LocFName->text(), ".../" + QFileInfo(tmp.path()).fileName() + "/Out");
    EXPECT_TRUE(w->SaveBtn->isEnabled());
    EXPECT_TRUE(w->SaveBtn->isDefault());
    EXPECT_FALSE(w->LocBtn->isDefault());

    // The source folder is refused and Publish goes off again.
    w->HelpNameField->setText("Again");
    // Two answers for one click: the folder first, then the alert that refuses it. The location
    // chosen earlier is dropped as well, so Publish cannot go on with the old folder.
    prompts.answer(project.sourceFolder).answer(1);
    w->LocBtn->click();
    EXPECT_TRUE(w->pubfolder.isEmpty());
    EXPECT_FALSE(w->SaveBtn->isEnabled());
    EXPECT_TRUE(w->LocBtn->isDefault());
    // An unused answer would mean that a prompt expected above never appeared.
    EXPECT_TRUE(prompts.allAnswered());
}

TEST_F(PubWebWinTest, LogoPicker) {
    std::unique_ptr<PubWebWin> w(fixtureWindow());
    w->LogoImgRadio->setChecked(true);
    ASSERT_TRUE(w->LogoImgBtn->isEnabled());
    ScriptedPrompts prompts;

    // Cancelled: nothing changes, not even the start folder.
    QPGlobals::mostrecentdir = "/nowhere";
    prompts.answer(QString());
    w->LogoImgBtn->click();
    EXPECT_EQ(QPGlobals::mostrecentdir, "/nowhere");
    EXPECT_TRUE(w->logofile.isEmpty());
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0].dialog.title, "Select Logo Image");
    EXPECT_EQ(prompts.asked()[0].dialog.prompt, "JPEG or GIF, Recommended Width: 150px or less");
    EXPECT_EQ(prompts.asked()[0].dialog.acceptLabel, "Select");
    EXPECT_EQ(prompts.asked()[0].dialog.directory, "/nowhere");
    EXPECT_TRUE(prompts.asked()[0].dialog.filter.contains("*.gif"));
    EXPECT_TRUE(prompts.asked()[0].dialog.filter.contains("*.jfif"));

    // A picture 600 pixels wide is taken as it is.
    const QString good = jpeg("wide.jpg", 600, 40);
    prompts.answer(good);
    w->LogoImgBtn->click();
    EXPECT_EQ(w->logofile, good);
    EXPECT_EQ(w->logowidth, 600);
    EXPECT_EQ(w->logoheight, 40);
    EXPECT_EQ(w->LogoImgFName->text(), "wide.jpg");
    // Unlike a cancelled prompt, a successful choice moves the start folder to where the picture
    // lies.
    EXPECT_EQ(QPGlobals::mostrecentdir, tmp.path());
    EXPECT_EQ(qobject_cast<PreviewShapeWidget*>(w->previewShape("HeadLogoOval"))->look().fill, QColor(153, 153, 153));

    // Not a readable JPEG or GIF (a PNG, and text named .gif): refused, the previous logo stays.
    QImage png(10, 10, QImage::Format_RGB32);
    png.fill(Qt::red);
    png.save(tmp.filePath("pic.png"), "PNG");
    testfiles::write(tmp.filePath("fake.gif"), "not a picture");
    for (const char* bad : {"pic.png", "fake.gif"}) {
        // The file is chosen first, then the alert is answered. The checks below make sure that
        // the name, width and caption of the earlier logo survive the refusal.
        prompts.answer(tmp.filePath(bad)).answer(1);
        w->LogoImgBtn->click();
        ASSERT_FALSE(prompts.alerts().empty());
        EXPECT_EQ(prompts.alerts().back().message, "The selected file could not be modified.");
        EXPECT_EQ(prompts.alerts().back().explanation,
                  "The file is either missing, invalid or corrupt. Check to make sure the file is a valid file type "
                  "and has not been moved or deleted.");
        EXPECT_EQ(w->logofile, good) << bad;
        EXPECT_EQ(w->logowidth, 600) << bad;
        EXPECT_EQ(w->LogoImgFName->text(), "wide.jpg") << bad;
    }

    // Choosing the text title keeps the file; choosing the image again shows it.
    w->LogoTextRadio->setChecked(true);
    EXPECT_EQ(w->logofile, good);
    EXPECT_FALSE(w->LogoImgFName->isEnabled());
    EXPECT_EQ(w->LogoImgFName->text(), "wide.jpg");
}

TEST_F(PubWebWinTest, LinkHoverUsesTheWellsOfTheMoment) {
    std::unique_ptr<PubWebWin> w(fixtureWindow());
    auto* chap = qobject_cast<QLabel*>(w->previewShape("ChapIDLabel"));
    // Changed after the window was built, so a hover that remembered its colours from creation
    // would fail here. The text colour is changed in the same way while the label is hovered, and
    // must be used on leaving.
    w->TOCLinkWell->setColor(QColor(0, 128, 0));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(chap, &enter);
    EXPECT_EQ(chap->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    EXPECT_TRUE(chap->font().underline());
    w->TOCTextWell->setColor(QColor(90, 0, 0));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(chap, &leave);
    EXPECT_EQ(chap->palette().color(QPalette::WindowText), QColor(90, 0, 0));
    EXPECT_FALSE(chap->font().underline());
    auto* page = qobject_cast<QLabel*>(w->previewShape("PageIDLabel"));
    QApplication::sendEvent(page, &enter);
    EXPECT_TRUE(page->font().underline());
    // The same event object was sent to another label, and the underline must stay with the label
    // that received it.
    EXPECT_FALSE(chap->font().underline());
}

// Publish through the window writes what the generator's golden test
// expects, sets the finish state and saves the settings.
TEST_F(PubWebWinTest, PublishThroughTheWindowMatchesTheGoldenOutput) {
    Receiver receiver;
    ScriptedPrompts prompts;
    prompts.answer([&](QDialog* d) {
        auto* w = static_cast<PubWebWin*>(d);
        // Set to a fixed value because the published files are compared byte for byte with stored
        // ones.
        w->jobTemplate.version = "9.9";
        w->HelpNameField->setText("Help");
        prompts.answer(tmp.path());
        w->LocBtn->click();
        EXPECT_TRUE(w->SaveBtn->isEnabled());
        w->SaveBtn->click();
        // A successful run closes the window, takes its entry out of the menu and clears the
        // progress display before control returns here.
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(w->hasWindowMenuEntry());
        EXPECT_EQ(w->PubProgLabel->text(), "");
        EXPECT_EQ(w->PubProgress->maximum(), 100);
        EXPECT_FALSE(w->cslinks.isEmpty());
        return w->result();
    });
    const int result = PubWebWin::run(nullptr, project.settings("WebHelp"), project.sourceFolder, project.helpbook,
                                      project.projectFile);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(prompts.alerts().empty());
    EXPECT_TRUE(QPGlobals::pubfinsuccess);
    EXPECT_EQ(QPGlobals::pubfintext1, "Publication is complete! Your new Web-based Help system is now ready to use.");
    const QString out = tmp.filePath("Help");
    EXPECT_EQ(QPGlobals::pubfinfolder, out);
    EXPECT_EQ(receiver.codes, QList<int>{LKDataCaster::MsgPublisherSettingsSaved});
    EXPECT_EQ(receiver.last, QVariantList{QString()});

    const QString folder = testfiles::fixture("publish/golden/default");
    // The manifest lists the expected files one per line, so both a missing and an additional file
    // in the output fail the comparison.
    EXPECT_EQ(QString::fromUtf8(testfiles::read(folder + "/MANIFEST.txt")), golden::filesBelow(out).join("\n") + "\n");
    // Reads the top level of the golden folder without descending. Files in subfolders are
    // therefore checked by name through the manifest, and their contents are not compared here.
    for (const QString& f : QDir(folder).entryList(QDir::Files)) {
        if (f == "MANIFEST.txt")
            continue;
        EXPECT_EQ(testfiles::read(out + "/" + f), testfiles::read(folder + "/" + f)) << f.toStdString();
    }
}

// Writes the system refuses (as on a full disk): one alert naming the
// reason and the files, no request for a report, a finish that tells of
// the failure and points to no file that was not written. With room for
// the small files, the context-sensitive list is written and named.
TEST_F(PubWebWinTest, RefusedWritesGiveOneAlertAndAFinishThatNamesOnlyWrittenFiles) {
    // With room for 0 bytes the context-sensitive list cannot be written. With 1000 it fits, while
    // toc.html is still too large and must be named in the alert.
    struct Row {
        rlim_t room;  // bytes a file may hold
        bool listWritten;
    };
    for (const Row row : {Row{0, false}, Row{1000, true}}) {
        SCOPED_TRACE(row.room);
        // A separate folder for each row, so that a list written in one cannot be mistaken for
        // output of the other.
        QTemporaryDir place;
        QPGlobals::pubfinsuccess = false;
        ScriptedPrompts prompts;
        prompts.answer([&](QDialog* d) {
            auto* w = static_cast<PubWebWin*>(d);
            w->HelpNameField->setText("Help");
            prompts.answer(place.path());
            w->LocBtn->click();
            prompts.answer(1);
            // Set after the location was chosen and the help folder created, so that the limit
            // affects the publishing itself. The object lives until the end of this function.
            FileSizeLimit full(row.room);
            EXPECT_TRUE(full.set());
            w->SaveBtn->click();
            return w->result();
        });
        EXPECT_EQ(PubWebWin::run(nullptr, project.settings("WebHelp"), project.sourceFolder, project.helpbook,
                                 project.projectFile),
                  QDialog::Accepted);
        // Yields the files named in the alert, which the checks below compare with what is on
        // disk. Note that run still returns Accepted although writes failed.
        const QStringList files = unwritten::expectOneAlert(
            prompts.alerts(), "File too large",
            "Publication has ended, but parts of your Web-based Help system could not be published.");
        const QString out = place.filePath("Help");
        const QString list = out + "/Context-Sensitive Help.txt";
        if (row.listWritten) {
            EXPECT_TRUE(files.contains(out + "/toc.html")) << files.join('\n').toStdString();
        }
        // The list has to appear in exactly one place: in the alert if it was refused, or on disk
        // and in the finish text if it was written.
        EXPECT_EQ(files.contains(list), !row.listWritten) << files.join('\n').toStdString();
        EXPECT_EQ(QFileInfo::exists(list), row.listWritten);
        EXPECT_EQ(QPGlobals::pubfintext2.contains("Context-Sensitive Help.txt"), row.listWritten)
            << QPGlobals::pubfintext2.toStdString();
        EXPECT_TRUE(prompts.allAnswered());
        // Optional pictures of the alert and the finish window, taken when the environment
        // variable names a folder.
        if (const QString shots = qEnvironmentVariable("QP_SCREENSHOTS"); !shots.isEmpty() && !prompts.alerts().empty()) {
            const QString name = QString("pubwebwin-refused-%1").arg(row.room);
            saveAlertShots(prompts.alerts()[0], name);
            FinishedWin finished;
            finished.FinTitle->setText(QPGlobals::pubfintext1);
            finished.FinText->setText(QPGlobals::pubfintext2);
            finished.show();
            QApplication::processEvents();
            finished.grab().save(shots + "/" + name + "-finished.png");
        }
    }
}

TEST_F(PubWebWinTest, RefusedRunKeepsTheWindowOpen) {
    ScriptedPrompts prompts;
    prompts.answer([&](QDialog* d) {
        auto* w = static_cast<PubWebWin*>(d);
        w->show();
        prompts.answer(tmp.path());
        w->LocBtn->click();
        w->LogoTextField->clear();
        prompts.answer(1);
        w->SaveBtn->click();
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->hasWindowMenuEntry());
        // The refusal leaves the window open, so it takes a cancel to end the run, and that is
        // where the Rejected result comes from.
        w->CancelBtn->click();
        return w->result();
    });
    EXPECT_EQ(PubWebWin::run(nullptr, project.settings("WebHelp"), project.sourceFolder, project.helpbook,
                             project.projectFile),
              QDialog::Rejected);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "One or more fields are incomplete.");
    EXPECT_FALSE(QPGlobals::pubfinsuccess);
    // Choosing the location created the folder, but the check of the fields comes before the first
    // file is written.
    EXPECT_TRUE(QDir(tmp.filePath("Help")).isEmpty());
}

// Save Current Settings: the project is marked modified, a new window shows
// the saved values, and so does the project saved and opened again.
TEST_F(PubWebWinTest, SavedSettingsReachANewWindowAndTheSavedProject) {
    // Works on a copy because the test saves the project, which would otherwise overwrite the
    // shared fixture.
    QTemporaryDir work;
    const QString projectDir = work.filePath("Project");
    QDir().mkpath(projectDir);
    QFile::copy(testfiles::fixture("publish/webproject/Fixture.qpj"), projectDir + "/Fixture.qpj");
    for (const QString& f : golden::filesBelow(testfiles::fixture("publish/webproject/Source"))) {
        testfiles::write(projectDir + "/Source/" + f,
                         testfiles::read(testfiles::fixture("publish/webproject/Source/" + f)));
    }
    const QString qpj = projectDir + "/Fixture.qpj";
    ScriptedPrompts prompts;
    // Reads the file from disk on each call, so the second use shows what was really saved and not
    // what is still in memory.
    auto openProject = [&qpj] {
        auto doc = std::make_unique<ProjectDocument>();
        doc->qpjfile = qpj;
        doc->adoptDocument(projectfile::parse(testfiles::read(qpj)));
        doc->bindAllSections(qpj);
        return doc;
    };
    // The fixture holds the Web, Apple Help and HTML Help elements: the other two are made anew.
    prompts.answer(1).answer(1);
    // This local hides the fixture's member of the same name; from here on, project means the
    // document.
    std::unique_ptr<ProjectDocument> project = openProject();
    ProjectDocument* doc = project.get();
    ASSERT_TRUE(doc->qpjxmlpubweb);
    ASSERT_EQ(doc->pjdir, projectDir + "/Source");
    ASSERT_EQ(prompts.alerts().size(), 2u);
    // Clears the mark after opening, so that needtosave can be put down to the save from the
    // window. The receiver comes after the project and is therefore destroyed before it.
    doc->NeedSaving(false);
    Receiver receiver(doc);

    auto openWindow = [&] {
        // Sends the document through its serialized text before opening the window, so the values
        // shown have survived being written out and parsed. doc is captured by reference, so the
        // same function serves the reopened project later.
        doc->ResetXMLProjectAll(doc->serialized());
        return std::unique_ptr<PubWebWin>(
            PubWebWin::create(nullptr, doc->qpjxmlpubweb, doc->pjdir, doc->qpjxmltoc, doc->qpjfile));
    };
    {
        auto w = openWindow();
        w->jobTemplate.version = "9.9";
        w->HelpTitleField->setText("Saved Title");
        w->RmvHeadCheck->setChecked(true);
        w->TOCIconMenu->setCurrentIndex(3);
        w->TOCColorWell->setColorFromHTMLString("#336699");
        w->TabLangPresetsMenu->actions()[3]->trigger();  // German
        prompts.answer(work.path());
        w->LocBtn->click();
        // The window was created directly and not through run, so the click itself carries out the
        // publishing and the saving.
        w->SaveBtn->click();
    }
    EXPECT_EQ(prompts.alerts().size(), 2u);
    EXPECT_TRUE(QPGlobals::pubfinsuccess);
    EXPECT_TRUE(QPGlobals::needtosave);

    auto expectSaved = [](PubWebWin& w) {
        EXPECT_EQ(w.HelpTitleField->text(), "Saved Title");
        EXPECT_TRUE(w.RmvHeadCheck->isChecked());
        EXPECT_EQ(w.TOCIconMenu->currentIndex(), 3);
        EXPECT_EQ(w.tocbgcolor, "#336699");
        EXPECT_EQ(w.TabLangCField->text(), "Inhalt");
        EXPECT_EQ(w.TabLangSField->text(), "Suchen");
        // Nobody stored this caption: it follows from the restored choice to remove the toolbar.
        EXPECT_EQ(w.LogoImgRadio->text(), "Image (W=150)");
    };
    expectSaved(*openWindow());

    doc->SaveProject();
    EXPECT_FALSE(QPGlobals::needtosave);
    // The assignment destroys the first document, so doc and the receiver's pointer must be
    // renewed before another window is opened.
    project = openProject();
    doc = project.get();
    receiver.project = doc;
    expectSaved(*openWindow());
    // Still the two alerts from the first opening: the elements made then were saved, so reopening
    // has nothing to create.
    EXPECT_EQ(prompts.alerts().size(), 2u);
}

TEST_F(PubWebWinTest, CaptionsFitTheirControls) {
    std::unique_ptr<PubWebWin> w(fixtureWindow());
    // Every caption the window can show.
    w->RmvHeadCheck->setChecked(true);
    // An empty list means that every caption fits. The check is repeated after changes because
    // captions depend on the options, and each state can show a text of a different length.
    EXPECT_EQ(PublisherWindow::captionsThatDoNotFit(w.get()), QStringList());
    w->RmvHeadCheck->setChecked(false);
    w->RmvHeadBtnsCheck->setChecked(true);
    w->LogoImgRadio->setChecked(true);
    w->LogoTextRadio->setChecked(true);
    EXPECT_EQ(w->LogoMarginLabel->text(), "Text Margin");
    EXPECT_EQ(PublisherWindow::captionsThatDoNotFit(w.get()), QStringList());
    w->RmvHeadBtnsCheck->setChecked(false);
    EXPECT_EQ(PublisherWindow::captionsThatDoNotFit(w.get()), QStringList());
    // The pop-up menus' longest items fit too.
    for (QComboBox* box : w->findChildren<QComboBox*>()) {
        const QFontMetrics fm(box->font());
        for (int i = 0; i < box->count(); ++i) {
            // Measured with the box's own font against the room it has for text, for each item and
            // not just the selected one.
            EXPECT_LE(fm.horizontalAdvance(box->itemText(i)), PublisherWindow::popupTextRoom(box))
                << box->objectName().toStdString() << ": " << box->itemText(i).toStdString();
        }
        EXPECT_LE(fm.height(), box->height()) << box->objectName().toStdString();
        // Keeps a long item from being made to fit with tiny type. Qt reports -1 for a font set in
        // points, so the size also has to be given in pixels.
        EXPECT_GE(box->font().pixelSize(), 10) << box->objectName().toStdString();
    }
}

// QP_SCREENSHOTS=<folder> saves pictures of a few option states.
TEST_F(PubWebWinTest, Screenshots) {
    const QString folder = qEnvironmentVariable("QP_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "QP_SCREENSHOTS not set";
    QDir().mkpath(folder);
    std::unique_ptr<PubWebWin> w(fixtureWindow());
    w->show();
    // Lets pending layout and paint events run, so that the picture shows the window in its
    // current state. The option changes below add up from one picture to the next.
    QApplication::processEvents();
    w->grab().save(folder + "/pubwebwin-defaults.png");
    w->RmvHeadBtnsCheck->setChecked(true);
    w->LogoImgRadio->setChecked(true);
    w->HeadColorWell->setColorFromHTMLString("#336699");
    w->TOCColorWell->setColorFromHTMLString("#FFEECC");
    w->HeadBtnMenu->setCurrentIndex(2);
    QApplication::processEvents();
    w->grab().save(folder + "/pubwebwin-image-nobuttons.png");
    w->RmvHeadCheck->setChecked(true);
    w->HTMLMenu->setCurrentIndex(1);
    w->TOCIconCheck->setChecked(true);
    QApplication::processEvents();
    w->grab().save(folder + "/pubwebwin-notoolbar.png");
}
