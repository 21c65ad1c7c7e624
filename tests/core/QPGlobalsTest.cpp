#include "core/CoreHooks.h"
#include "core/QPGlobals.h"
#include "core/XMLGlobals.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QStyle>
#include <QWidget>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include <unistd.h>

using Icon = Prompts::Alert::Icon;

// --- Message boxes -----------------------------------------------------------------

namespace {
struct StyleRow {
    int style;
    Icon icon;
    const char* action;
    const char* cancel;
    const char* alternate;  // "" when none
};

const StyleRow kStyles[] = {
    {1, Icon::Caution, "Delete", "Cancel", ""},
    {2, Icon::Caution, "Yes", "No", "Don't Rename"},
    {3, Icon::Caution, "Yes", "No", "Don't Move"},
    {4, Icon::Caution, "Yes", "No", "Don't Delete"},
    {5, Icon::Caution, "Change", "Cancel", ""},
    {6, Icon::Caution, "Rename", "Cancel", ""},
    {7, Icon::Caution, "Overwrite", "Cancel", "Rename"},
    {0, Icon::Note, "Save", "Cancel", "Don't Save"},
    {8, Icon::Note, "Save", "Cancel", "Don't Save"},
    {-1, Icon::Note, "Save", "Cancel", "Don't Save"},
};
}  // namespace

TEST(AlertChoice, StyleTableButtonsIconsAndAnswers) {
    for (const StyleRow& row : kStyles) {
        SCOPED_TRACE(row.style);
        const bool hasAlternate = *row.alternate != '\0';
        ScriptedPrompts prompts;
        prompts.answer(1).answer(2).answer(3).answer(0);
        EXPECT_EQ(QPGlobals::AlertChoice("Question?", "Detail.", row.style), 1);
        EXPECT_EQ(QPGlobals::AlertChoice("Question?", "Detail.", row.style), 2);
        // Only a shown alternate button can answer 3.
        EXPECT_EQ(QPGlobals::AlertChoice("Question?", "Detail.", row.style), hasAlternate ? 3 : 0);
        EXPECT_EQ(QPGlobals::AlertChoice("Question?", "Detail.", row.style), 0);
        const auto alerts = prompts.alerts();
        ASSERT_EQ(alerts.size(), 4u);
        const Prompts::Alert& a = alerts.front();
        EXPECT_EQ(a.icon, row.icon);
        EXPECT_EQ(a.action, row.action);
        EXPECT_EQ(a.cancel, row.cancel);
        EXPECT_EQ(a.alternate, row.alternate);
        EXPECT_EQ(a.message, "Question?");
        EXPECT_EQ(a.explanation, "Detail.");
        EXPECT_TRUE(a.beep);
    }
}

TEST(AlertNoticeWarning, IconTextsAndOneButton) {
    ScriptedPrompts prompts;
    prompts.answer(1).answer(1);
    QPGlobals::AlertNotice("Logo image has not yet been defined.", "");
    QPGlobals::AlertWarning("Error in TOCReplace method. Error: x", "Please report <this> & \"that\"");
    const auto alerts = prompts.alerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].icon, Icon::Note);
    EXPECT_EQ(alerts[1].icon, Icon::Caution);
    for (const auto& a : alerts) {
        EXPECT_TRUE(a.action.isEmpty());  // the platform's "OK"
        EXPECT_TRUE(a.cancel.isEmpty());
        EXPECT_TRUE(a.alternate.isEmpty());
        EXPECT_TRUE(a.beep);
    }
    // Texts pass unchanged.
    EXPECT_EQ(alerts[1].explanation, "Please report <this> & \"that\"");
}

// --- Window geometry -------------------------------------------------------------------

class Geometry : public ::testing::Test {
protected:
    void SetUp() override {
        QPGlobals::ResetAll();
        CoreHooks::MainScreenArea = [] { return QRect(0, 22, 1280, 850); };
    }
    void TearDown() override { CoreHooks::MainScreenArea = nullptr; }
};

TEST_F(Geometry, CorrectTop) {
    const std::pair<int, int> cases[] = {{50, 102}, {100, 102}, {102, 102}, {500, 500}, {-4000, 102}};
    for (auto [top, expected] : cases)
        EXPECT_EQ(QPGlobals::GetCorrectTop(top), expected) << top;
}

TEST_F(Geometry, CorrectHeightUsesWintopAndMayGoNegative) {
    struct Case {
        int wintop, height, expected;
    };
    const Case cases[] = {{100, 900, 772}, {100, 700, 700}, {900, 5000, -28},
                          {900, -27, -28}, {900, -28, -28}, {900, -100, -100}};
    for (const Case& c : cases) {
        QPGlobals::wintop = c.wintop;
        EXPECT_EQ(QPGlobals::GetCorrectHeight(c.height), c.expected) << c.wintop << " " << c.height;
    }
}

// A window opens wholly inside the usable area, its title bar included:
// one placed too low moves up, one larger than the area shrinks, one the
// program never placed opens in the middle.
TEST_F(Geometry, WindowsOpenWhollyInsideTheScreen) {
    const QRect area(0, 22, 1280, 850);
    const struct {
        QRect place;  // a null position: not placed
        QSize minimum;
    } cases[] = {
        {{0, 439, 700, 476}, {}},  {{900, 700, 500, 400}, {}}, {{-50, -10, 300, 200}, {}},
        {{0, 0, 700, 476}, {}},    {{10, 30, 1400, 1000}, {}}, {{10, 30, 400, 1200}, {300, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.place.x()) + "," + testing::PrintToString(c.place.y()));
        QWidget window;
        window.setMinimumSize(c.minimum);
        window.resize(c.place.size());
        const bool placed = !c.place.topLeft().isNull();
        if (placed)
            window.move(c.place.topLeft());
        QPGlobals::KeepInsideScreen(&window);
        const int titleBar = window.style()->pixelMetric(QStyle::PM_TitleBarHeight);
        const QRect frame(window.pos(), window.size().grownBy({0, titleBar, 0, 0}));
        EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                          << frame.height();
        if (!placed) {
            EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 1);
        }
    }
}

TEST(GeometryScreen, OffscreenPrimaryScreenIsUsedWithoutAHook) {
    QPGlobals::ResetAll();
    // Any real screen has a top of at least 0, so a very small top is moved.
    EXPECT_GE(QPGlobals::GetCorrectTop(-1000), 80);
}

// --- Saved file references ---------------------------------------------------------------

TEST(FileRef, RoundTripKeepsFilesAndFolders) {
    QTemporaryDir dir;
    const QString file = dir.filePath("my project & co.qpj");
    ASSERT_TRUE(testfiles::write(file, "x"));
    const QString folder = dir.filePath("Source Folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(QPGlobals::LoadFileRef(QPGlobals::SaveFileRef(file)), file);
    const QString loaded = QPGlobals::LoadFileRef(QPGlobals::SaveFileRef(folder));
    EXPECT_EQ(loaded, folder);
    EXPECT_TRUE(QFileInfo(loaded).isDir());
}

TEST(FileRef, LongReferencesAreCutInto76CharacterLines) {
    QTemporaryDir dir;
    const QString deep = dir.filePath(QString(60, 'a') + "/" + QString(60, 'b') + "/" +
                                      QString("页面") + QString(40, 'c') + ".html");
    ASSERT_TRUE(testfiles::write(deep, "x"));
    const QString saved = QPGlobals::SaveFileRef(deep);
    const QStringList lines = saved.split('\n');
    ASSERT_GE(lines.size(), 3);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 76);
    EXPECT_LE(lines.last().size(), 76);
    EXPECT_EQ(QByteArray::fromBase64(saved.toLatin1()), deep.toUtf8());
    EXPECT_EQ(QPGlobals::LoadFileRef(QString(saved).remove('\n')), deep);
    EXPECT_EQ(QPGlobals::LoadFileRef(QString(saved).replace("\n", "\r\n")), deep);
}

TEST(FileRef, WhatGivesNoReference) {
    QTemporaryDir dir;
    const QString gone = dir.filePath("deleted.qpj");
    ASSERT_TRUE(testfiles::write(gone, "x"));
    const QString saved = QPGlobals::SaveFileRef(gone);
    ASSERT_TRUE(QFile::remove(gone));
    const QString cases[] = {
        "", "Nil", saved, "not base64 !!", QString::fromLatin1(QByteArray("relative/path").toBase64()),
        QString::fromLatin1(QByteArray("/tmp\0x", 6).toBase64()), "////",
    };
    ScriptedPrompts prompts;  // no message for any of them
    for (const QString& text : cases)
        EXPECT_TRUE(QPGlobals::LoadFileRef(text).isEmpty()) << text.toStdString();
    EXPECT_TRUE(prompts.asked().empty());
}

TEST(FileRef, ElementFormsOnlyTakeAFirstTextChild) {
    QTemporaryDir dir;
    const QString saved = QPGlobals::SaveFileRef(dir.path());
    const QByteArray xml = "<r><a>" + saved.toUtf8() + "</a><b/><c><x/>" + saved.toUtf8() +
                           "</c><d>Nil</d><e>\n  </e><f><![CDATA[" + saved.toUtf8() + "]]></f></r>";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size())));
    const pugi::xml_node r = doc.child("r");
    EXPECT_EQ(QPGlobals::LoadFileRef(r.child("a")), dir.path());
    EXPECT_TRUE(QPGlobals::LoadFileRef(r.child("b")).isEmpty());
    EXPECT_TRUE(QPGlobals::LoadFileRef(r.child("c")).isEmpty());
    EXPECT_TRUE(QPGlobals::LoadFileRef(r.child("d")).isEmpty());
    EXPECT_TRUE(QPGlobals::LoadFileRef(r.child("e")).isEmpty());
    EXPECT_EQ(QPGlobals::LoadFileRef(r.child("f")), dir.path());
    EXPECT_TRUE(QPGlobals::LoadFileRef(r.child("missing")).isEmpty());
}

// --- Reset -----------------------------------------------------------------------------------

TEST(ResetAll, EveryValueBackToProgramStart) {
    QPGlobals::codesize = 12;
    QPGlobals::codefont = "Mono";
    QPGlobals::needtosave = true;
    QPGlobals::templatesdir = "/x";
    XMLGlobals::prefsqpdir = "/y";
    XMLGlobals::recentproj << "/a.qpj";
    XMLGlobals::recentname << "a.qpj";
    XMLGlobals::editordict.insert("Ed", "/usr/bin/ed");
    QPGlobals::ResetAll();
    EXPECT_EQ(QPGlobals::codesize, 0);
    EXPECT_TRUE(QPGlobals::codefont.isEmpty());
    EXPECT_FALSE(QPGlobals::needtosave);
    EXPECT_TRUE(QPGlobals::templatesdir.isEmpty());
    EXPECT_TRUE(XMLGlobals::prefsqpdir.isEmpty());
    EXPECT_TRUE(XMLGlobals::recentproj.isEmpty());
    EXPECT_TRUE(XMLGlobals::recentname.isEmpty());
    EXPECT_TRUE(XMLGlobals::editordict.isEmpty());
    EXPECT_FALSE(QPGlobals::supportcontact.isEmpty());
}

// --- Application support folder -----------------------------------------------------------

namespace {
const QString kCopyHeadline =
    "An error occurred when copying Quillpath files to required support directories.";
}

class AppSupport : public ::testing::Test {
protected:
    void SetUp() override {
        QPGlobals::ResetAll();
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(shipped.isValid());
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        CoreHooks::ResourcesFolder = [this] { return shipped.path(); };
        ASSERT_TRUE(testfiles::write(shipped.filePath("Code Plugins/Tables/table.qpc"), "plugin"));
        ASSERT_TRUE(testfiles::write(shipped.filePath("Code Plugins/.hidden"), "h"));
        ASSERT_TRUE(QDir().mkpath(shipped.filePath("Code Plugins/Forms")));
        ASSERT_TRUE(testfiles::write(shipped.filePath("Page Templates/Plain.html"), "<html/>"));
    }
    void TearDown() override { CoreHooks::ResourcesFolder = nullptr; }

    QString support(const QString& rel = {}) const {
        const QString base = home.filePath("data/Quillpath");
        return rel.isEmpty() ? base : base + "/" + rel;
    }

    // The detail of the one alert given, which must be the copy alert.
    static QString oneCopyAlert(const ScriptedPrompts& prompts) {
        const auto alerts = prompts.alerts();
        EXPECT_EQ(alerts.size(), 1u);
        if (alerts.size() != 1)
            return {};
        EXPECT_EQ(alerts[0].icon, Icon::Caution);
        EXPECT_EQ(alerts[0].message, kCopyHeadline);
        return alerts[0].explanation;
    }

    QTemporaryDir home, shipped;
};

TEST_F(AppSupport, FirstStartCopiesBothFoldersWhole) {
    ScriptedPrompts prompts;
    QPGlobals::SetAppSupport();
    EXPECT_TRUE(prompts.asked().empty());
    EXPECT_EQ(QPGlobals::codepluginsdir, support("Code Plugins"));
    EXPECT_EQ(QPGlobals::templatesdir, support("Page Templates"));
    EXPECT_EQ(testfiles::read(support("Code Plugins/Tables/table.qpc")), "plugin");
    EXPECT_EQ(testfiles::read(support("Code Plugins/.hidden")), "h");
    EXPECT_TRUE(QFileInfo(support("Code Plugins/Forms")).isDir());
    EXPECT_EQ(testfiles::read(support("Page Templates/Plain.html")), "<html/>");
}

TEST_F(AppSupport, ExistingCopiesAreKeptAndAMissingOneIsCopiedAgain) {
    ScriptedPrompts prompts;
    QPGlobals::SetAppSupport();
    // The user empties one folder and deletes the other; the program ships more.
    ASSERT_TRUE(QFile::remove(support("Code Plugins/Tables/table.qpc")));
    ASSERT_TRUE(QDir(support("Page Templates")).removeRecursively());
    ASSERT_TRUE(testfiles::write(shipped.filePath("Code Plugins/Tables/new.qpc"), "n"));
    ASSERT_TRUE(testfiles::write(shipped.filePath("Page Templates/New.html"), "n"));
    QPGlobals::ResetAll();
    QPGlobals::SetAppSupport();
    EXPECT_TRUE(prompts.asked().empty());
    EXPECT_FALSE(QFileInfo::exists(support("Code Plugins/Tables/table.qpc")));
    EXPECT_FALSE(QFileInfo::exists(support("Code Plugins/Tables/new.qpc")));
    EXPECT_TRUE(QFileInfo::exists(support("Page Templates/Plain.html")));
    EXPECT_TRUE(QFileInfo::exists(support("Page Templates/New.html")));
}

TEST_F(AppSupport, MissingShippedCodePluginsStillSetsUpTemplates) {
    ASSERT_TRUE(QDir(shipped.filePath("Code Plugins")).removeRecursively());
    ScriptedPrompts prompts;
    prompts.answer(1);
    QPGlobals::SetAppSupport();
    EXPECT_EQ(oneCopyAlert(prompts),
              "Error: cpsrc=Nil - Please report this SetAppSupport error to " + QPGlobals::supportcontact);
    EXPECT_EQ(QPGlobals::codepluginsdir, shipped.filePath("Code Plugins"));
    EXPECT_FALSE(QFileInfo::exists(QPGlobals::codepluginsdir));
    EXPECT_EQ(QPGlobals::templatesdir, support("Page Templates"));
}

TEST_F(AppSupport, ItemsACopyLeftOutAreReportedAndTheCopyIsUsed) {
    // A link to a folder is never copied.
    ASSERT_TRUE(QFile::link(shipped.filePath("Code Plugins/Forms"),
                            shipped.filePath("Code Plugins/Linked")));
    ScriptedPrompts prompts;
    prompts.answer(1);
    QPGlobals::SetAppSupport();
    const QString detail = oneCopyAlert(prompts);
    EXPECT_TRUE(detail.startsWith("Error: cpsrc - These items could not be copied:\n" +
                                  shipped.filePath("Code Plugins/Linked") + " "))
        << detail.toStdString();
    EXPECT_TRUE(detail.endsWith("\nPlease report this SetAppSupport error to " +
                                QPGlobals::supportcontact));
    EXPECT_EQ(detail.count('\n'), 2);
    // The rest is copied and used; the other folder is set up as usual.
    EXPECT_EQ(QPGlobals::codepluginsdir, support("Code Plugins"));
    EXPECT_EQ(testfiles::read(support("Code Plugins/Tables/table.qpc")), "plugin");
    EXPECT_FALSE(QFileInfo::exists(support("Code Plugins/Linked")));
    EXPECT_EQ(QPGlobals::templatesdir, support("Page Templates"));
}

TEST_F(AppSupport, SupportFolderThatCannotBeCreated) {
    // "Quillpath" is taken by a file.
    ASSERT_TRUE(testfiles::write(support(), "file"));
    ScriptedPrompts prompts;
    prompts.answer(1);
    QPGlobals::SetAppSupport();
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].explanation,
              "Error: qpsupportdir=Nil - Please report this SetAppSupport error to " +
                  QPGlobals::supportcontact);
    EXPECT_TRUE(QPGlobals::codepluginsdir.isEmpty());
    EXPECT_TRUE(QPGlobals::templatesdir.isEmpty());
}

TEST_F(AppSupport, NoApplicationSupportFolder) {
    // The data home lies below a file, so it cannot be created.
    ASSERT_TRUE(testfiles::write(home.filePath("blocker"), "x"));
    qputenv("XDG_DATA_HOME", home.filePath("blocker/data").toUtf8());
    ScriptedPrompts prompts;
    prompts.answer(1);
    QPGlobals::SetAppSupport();
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].explanation,
              "Error: Application support folder could not be found. Please report this "
              "SetAppSupport error to " + QPGlobals::supportcontact);
    EXPECT_TRUE(QPGlobals::codepluginsdir.isEmpty());
}

TEST_F(AppSupport, ReadOnlySupportFolderSetsNothing) {
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind root";
    ScriptedPrompts prompts;
    prompts.answer(1);
    QPGlobals::SetAppSupport();
    QPGlobals::ResetAll();
    const QString data = home.filePath("data");
    ASSERT_TRUE(QFile::setPermissions(data, QFile::ReadOwner | QFile::ExeOwner));
    QPGlobals::SetAppSupport();
    QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].explanation,
              "Error: Application support folder is not writeable. Please report this "
              "SetAppSupport error to " + QPGlobals::supportcontact);
    EXPECT_TRUE(QPGlobals::codepluginsdir.isEmpty());
    EXPECT_TRUE(QPGlobals::templatesdir.isEmpty());
}

TEST(ScriptedPromptsNesting, InnerPromptsRestoreTheOuterOnes) {
    ScriptedPrompts outer;
    outer.answer(2);
    {
        ScriptedPrompts inner;
        inner.answer(1);
        EXPECT_EQ(QPGlobals::AlertChoice("inner", "", 1), 1);
    }
    EXPECT_EQ(QPGlobals::AlertChoice("outer", "", 1), 2);
    EXPECT_EQ(outer.alerts().size(), 1u);
}

// The real message box: Escape answers the cancel button and Return the
// action button, whatever the style.

namespace {
// Presses a key in the next modal message box and records its buttons.
void pressInNextBox(int key, QStringList* buttons) {
    QTimer::singleShot(0, [key, buttons] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no message box shown";
            return;
        }
        for (QAbstractButton* b : box->buttons())
            *buttons << b->text();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
        if (box->isVisible())
            box->done(-1);  // the key did nothing: end with "no button"
    });
}
}  // namespace

TEST(QtAlert, EscapeAndReturnInTheRealMessageBox) {
    struct Case {
        int style;
        int key;
        int expected;
    };
    const Case cases[] = {
        // Escape answers "Don't Rename", "Don't Move", "Don't Delete" (3), never "No".
        {2, Qt::Key_Escape, 3}, {3, Qt::Key_Escape, 3}, {4, Qt::Key_Escape, 3},
        {7, Qt::Key_Escape, 2}, {0, Qt::Key_Escape, 2}, {1, Qt::Key_Return, 1},
        {7, Qt::Key_Return, 1}, {2, Qt::Key_Enter, 1},
    };
    for (const Case& c : cases) {
        QStringList buttons;
        pressInNextBox(c.key, &buttons);
        EXPECT_EQ(QPGlobals::AlertChoice("Message", "Explanation", c.style), c.expected)
            << c.style << " " << c.key;
        EXPECT_FALSE(buttons.isEmpty());
    }
    QStringList buttons;
    pressInNextBox(Qt::Key_Escape, &buttons);
    QPGlobals::AlertWarning("Warning", "Detail");
    EXPECT_EQ(buttons, QStringList{"&OK"});
}

// Escape and the close button choose the answer that changes nothing, in
// every style: never "No" (go on without checking links), never "Don't
// Save"; in the scripted prompts and in the real box alike.
TEST(AlertChoice, EscapeAndCloseNeverChooseTheDestructiveAnswer) {
    struct Row {
        int style;
        int answer;
        const char* button;
    };
    const Row rows[] = {
        {0, 2, "Cancel"},       {1, 2, "Cancel"},     {2, 3, "Don't Rename"},
        {3, 3, "Don't Move"},   {4, 3, "Don't Delete"}, {5, 2, "Cancel"},
        {6, 2, "Cancel"},       {7, 2, "Cancel"},     {8, 2, "Cancel"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.style);
        ScriptedPrompts prompts;
        prompts.answer(ScriptedPrompts::Escape);
        EXPECT_EQ(QPGlobals::AlertChoice("Question?", "Detail.", row.style), row.answer);
        const Prompts::Alert alert = prompts.alerts().at(0);

        for (const bool byClose : {false, true}) {
            std::unique_ptr<QMessageBox> box(QtPrompts::buildAlert(alert));
            box->show();
            if (byClose) {
                box->close();
            } else {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(box.get(), &escape);
            }
            ASSERT_NE(box->clickedButton(), nullptr);
            EXPECT_EQ(box->clickedButton()->text().remove(QLatin1Char('&')), row.button) << "close " << byClose;
            EXPECT_EQ(box->clickedButton()->property("qpAnswer").toInt(), row.answer);
            EXPECT_EQ(box->buttonRole(box->clickedButton()), QMessageBox::RejectRole);
        }

        // A button's letter typed alone answers nothing; Alt+letter presses it.
        std::unique_ptr<QMessageBox> box(QtPrompts::buildAlert(alert));
        box->show();
        QApplication::setActiveWindow(box.get());
        QWidget* focused = box->focusWidget() ? box->focusWidget() : box.get();
        for (QAbstractButton* b : box->buttons()) {
            const qsizetype amp = b->text().indexOf(QLatin1Char('&'));
            ASSERT_GE(amp, 0) << b->text().toStdString();
            const QChar letter = b->text().at(amp + 1).toLower();
            QTest::keyClick(focused, letter.toLatin1());
            QCoreApplication::processEvents();
            EXPECT_EQ(box->clickedButton(), nullptr) << "plain " << letter.toLatin1();
            EXPECT_TRUE(box->isVisible());
        }
        QAbstractButton* escapeButton = box->escapeButton();
        const QString caption = escapeButton->text();
        QTest::keyClick(focused, caption.at(caption.indexOf(QLatin1Char('&')) + 1).toLower().toLatin1(),
                        Qt::AltModifier);
        QTest::qWait(300);  // the press animates
        EXPECT_EQ(box->clickedButton(), escapeButton);
    }
}
