#include "app/BevelHeader.h"
#include "app/FocusReturn.h"
#include "app/MenuBars.h"
#include "app/MenuGlobals.h"
#include "app/MenuItems.h"
#include "codewindow/CodePlugin.h"
#include "codewindow/CodeWin.h"
#include "codewindow/CodeWinHooks.h"
#include "codewindow/PluginEngine.h"
#include "editor/control/CEFindWin.h"
#include "core/FileHelpers.h"
#include "core/LKDataCaster.h"
#include "core/PageBackup.h"
#include "core/PageSetupText.h"
#include "core/TextEncoding.h"
#include "core/QPGlobals.h"
#include "core/TempFiles.h"
#include "core/XMLGlobals.h"
#include "editor/control/CodeEditField.h"
#include "editor/control/EditFieldHooks.h"
#include "editor/control/EditRun.h"
#include "app/AppHooks.h"
#include "support/AlertShots.h"
#include "support/HandMadePages.h"
#include "support/KilledWrite.h"
#include "support/OutsideEdit.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <functional>
#include <optional>
#include <QComboBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <sys/wait.h>
#include <QToolBar>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

const QString kShipped = QStringLiteral(QP_SOURCE_DIR "/resources/Code Plugins");

struct Recorder : LKDataReceiver {
    QList<std::pair<int, QVariantList>> got;
    void LKDataReceive(int code, const QVariantList& values) override { got.append({code, values}); }
};

class CodeWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QPGlobals::ResetAll();
        QPGlobals::defhfext = QStringLiteral(".html");
        QPGlobals::codepluginsdir = kShipped;
        LKDataCaster::AddListener(&recorder);
    }
    void TearDown() override {
        LKDataCaster::RemoveListener(&recorder);
        for (CodeWin* w : CodeWin::openWindows()) {
            w->needsavecode = false;
            delete w;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CodeWinHooks::SpecialCharacters = nullptr;
        AppHooks::RunTessera = nullptr;
        AppHooks::EditAppList = nullptr;
        AppHooks::OpenWithSystem = nullptr;
        AppHooks::PopupMenu = nullptr;
        PluginEngine::timeLimit = std::chrono::milliseconds(5000);
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    CodeWin* openPage(const QString& name, const QByteArray& bytes) {
        EXPECT_TRUE(testfiles::write(path(name), bytes));
        return CodeWin::open(path(name), XmlRef(), dir.path());
    }

    // Shows the window and gives its field the focus.
    static void showFocused(CodeWin* w) {
        w->show();
        QApplication::setActiveWindow(w);
        w->DocField->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(CodeEditField::CurrentFocusedField(), w->DocField);
    }

    // The Find window's Replace All over the window's page; the Find window.
    static CEFindWin* replaceAllThroughFindWindow(CodeWin* w, const QString& find, const QString& replace) {
        w->menuAction("FindFind");
        CEFindWin* window = CEFindWin::current();
        if (!window)
            return nullptr;
        window->findChild<QComboBox*>("txtToFind")->setEditText(find);
        window->findChild<QComboBox*>("txtToReplace")->setEditText(replace);
        window->findChild<QPushButton*>("btnReplaceAll")->click();
        return window;
    }

    static bool enabled(const char* name) {
        QAction* item = MenuCode().item(QString::fromLatin1(name));
        EXPECT_NE(item, nullptr) << name;
        return item && item->isEnabled();
    }

    static QStringList texts(const QList<QAction*>& actions) {
        QStringList out;
        for (QAction* a : actions)
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }

    static QAction* charSetItem(CodeWin* w, const QString& name) {
        for (QAction* a : w->CharSetMenu->actions())
            if (a->text() == name)
                return a;
        return nullptr;
    }

    QTemporaryDir dir;
    Recorder recorder;
};

// A page torn by a writer killed inside its write in place is put back
// before the window reads it, and the user is told.
TEST_F(CodeWinTest, OpeningAPageTornByAKilledWritePutsItBackAndSaysSo) {
    ScriptedPrompts prompts;
    prompts.answer(1);
    const QByteArray old = "<p>one</p>\n<p>two</p>\n";
    ASSERT_TRUE(testfiles::write(path("a.html"), old));
    ASSERT_EQ(::link(QFile::encodeName(path("a.html")).constData(), QFile::encodeName(path("b.html")).constData()), 0);
    ASSERT_TRUE(testfiles::killInsideWriteInPlace(path("a.html"), "<h1>"));
    ASSERT_NE(testfiles::read(path("a.html")), old);

    CodeWin* w = CodeWin::open(path("a.html"), XmlRef(), dir.path());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->DocField->Text(), QString::fromUtf8(old));
    EXPECT_EQ(prompts.headlines(),
              QStringList{path("a.html") + " was put back as it was before a save that did not finish."});
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"a.html", "b.html"}));
}

// A save killed while it wrote the page through its second name, and the
// first name then replaced by a rename: opening the new page at the first
// name names the put-back of the second name at once.
TEST_F(CodeWinTest, OpeningAPageWhoseEarlierFileWasTornUnderItsOtherNameSaysSo) {
    ScriptedPrompts prompts;
    prompts.answer(1);
    const QByteArray old = "<p>one</p>\n<p>two</p>\n";
    ASSERT_TRUE(testfiles::write(path("a.html"), old));
    ASSERT_EQ(::link(QFile::encodeName(path("a.html")).constData(), QFile::encodeName(path("b.html")).constData()), 0);
    ASSERT_TRUE(testfiles::killInsideWriteInPlace(path("b.html"), "<h1>"));
    ASSERT_NE(testfiles::read(path("b.html")), old);
    ASSERT_TRUE(testfiles::write(path("new.tmp"), "<p>the new page</p>\n"));
    ASSERT_EQ(::rename(QFile::encodeName(path("new.tmp")).constData(), QFile::encodeName(path("a.html")).constData()),
              0);

    CodeWin* w = CodeWin::open(path("a.html"), XmlRef(), dir.path());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->DocField->Text(), "<p>the new page</p>\n");
    EXPECT_EQ(prompts.headlines(),
              QStringList{path("b.html") + " was put back as it was before a save that did not finish."});
    EXPECT_EQ(testfiles::read(path("b.html")), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"a.html", "b.html"}));
}

// A save in place whose last step fails after another program wrote the
// page meanwhile leaves that program's text: the window says the page was
// changed while it was saved, asks about the earlier text it names where it
// keeps, and keeps its own changes unsaved.
TEST_F(CodeWinTest, AFailedSaveInPlaceKeepsWhatAnotherProgramWroteMeanwhile) {
    ScriptedPrompts prompts;
    prompts.answer(ScriptedPrompts::Escape);  // keep the current text
    prompts.answer(1);                        // where the earlier text was set aside
    prompts.answer(1);                        // the save failed
    const QByteArray old = "<p>one</p>\n";
    CodeWin* w = openPage("a.html", old);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(::link(QFile::encodeName(path("a.html")).constData(), QFile::encodeName(path("b.html")).constData()), 0);
    w->DocField->Insert(0, "<h1>mine</h1>\n");
    const QByteArray theirs = "<p>THEIR TEXT</p>\n";
    QPGlobals::AtomicWriteFault = [&](QPGlobals::AtomicWriteStep step) {
        if (step != QPGlobals::AtomicWriteStep::Sync)
            return 0;
        testfiles::write(path("b.html"), theirs);
        return EIO;
    };
    const auto unhook = qScopeGuard([] { QPGlobals::AtomicWriteFault = {}; });
    EXPECT_FALSE(w->SaveCodeFile());
    QPGlobals::AtomicWriteFault = {};
    EXPECT_TRUE(prompts.allAnswered());
    const QStringList heard = prompts.headlines();
    ASSERT_EQ(heard.size(), 3) << heard.join('|').toStdString();
    EXPECT_EQ(heard[0], path("a.html") + " was changed after a save that did not finish.");
    EXPECT_TRUE(prompts.alerts()[0].explanation.contains(path(".~qpk"))) << prompts.alerts()[0].explanation.toStdString();
    const QString aside = QFile::decodeName(PageBackup::keptFolder(false)) + "/a.html";
    EXPECT_EQ(heard[1], "The earlier text of " + path("a.html") + " is kept in " + aside + ".");
    EXPECT_EQ(testfiles::read(aside), old);
    EXPECT_EQ(heard[2], "The file a.html was changed by another application while it was being saved.");
    EXPECT_EQ(testfiles::read(path("a.html")), theirs);
    EXPECT_TRUE(w->isWindowModified());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"a.html", "b.html"}));
    QFile::remove(aside);
}

// Something other than a page put at the page's name before a save is
// named as what it is, and left as it is; the window keeps its changes.
TEST_F(CodeWinTest, ASaveOverSomethingThatIsNoPageNamesWhatStandsThere) {
    struct Row {
        const char* what;
        std::function<bool(const QByteArray& name)> put;
        QString explanation;
    };
    const QString left = " It was left as it is; this version is not saved.";
    const Row rows[] = {
        {"a FIFO", [](const QByteArray& name) { return ::mkfifo(name.constData(), 0644) == 0; },
         "A named pipe (FIFO) now stands at the page's name (%1), not a page." + left},
        {"a folder", [](const QByteArray& name) { return ::mkdir(name.constData(), 0755) == 0; },
         "A folder now stands at the page's name (%1), not a page." + left},
        {"a link to a FIFO",
         [this](const QByteArray& name) {
             return ::mkfifo(QFile::encodeName(path("fifo")).constData(), 0644) == 0 &&
                    ::symlink("fifo", name.constData()) == 0;
         },
         "A link to a named pipe (FIFO) now stands at the page's name (%1), not a page." + left},
        {"a link to nothing", [](const QByteArray& name) { return ::symlink("gone.html", name.constData()) == 0; },
         "A link that leads to nothing now stands at the page's name (%1)." + left},
        // Nothing at all there is a deleted page: the window offers to save it
        // again (see the deleted-page tests).
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScriptedPrompts prompts;
        prompts.answer(1);
        const QString page = "page" + QString::number(++n) + ".html";
        CodeWin* w = openPage(page, "<p>one</p>\n");
        ASSERT_NE(w, nullptr);
        w->DocField->Insert(0, "x");
        const QByteArray name = QFile::encodeName(path(page));
        ASSERT_TRUE(QFile::remove(path(page)));
        ASSERT_TRUE(row.put(name));
        struct stat before {};
        const bool there = ::lstat(name.constData(), &before) == 0;
        EXPECT_FALSE(w->SaveCodeFile());
        ASSERT_EQ(prompts.alerts().size(), 1u);
        EXPECT_EQ(prompts.alerts()[0].message, "The selected file could not be modified.");
        EXPECT_EQ(prompts.alerts()[0].explanation, QString(row.explanation).replace("%1", page));
        EXPECT_TRUE(w->isWindowModified());
        struct stat after {};
        EXPECT_EQ(::lstat(name.constData(), &after) == 0, there);
        if (there) {
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
        ::unlink(QFile::encodeName(path("fifo")).constData());
    }
}

// An edit that would join a flaw's bytes is refused under a headline of
// its own, with the flaw named and where it is; the page is left as it is.
TEST_F(CodeWinTest, AnEditThatWouldJoinAFlawIsRefusedUnderItsOwnHeadline) {
    ScriptedPrompts prompts;
    prompts.answer(1);
    const QByteArray bytes = QPGlobals::EncodeIcuText("UTF-16BE", "<p>a</p>", true).bytes + QByteArray("\x00", 1);
    CodeWin* w = openPage("f.html", bytes);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->DocField->Text(), "<p>a</p>" + QString(QChar(0xFFFD)));
    w->DocField->Insert(w->DocField->TextLength(), "x\n");
    EXPECT_FALSE(w->SaveCodeFile());
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "An edit next to a flaw in the page keeps it from being saved.");
    EXPECT_EQ(prompts.alerts()[0].explanation,
              "The page has a flaw shown as U+FFFD REPLACEMENT CHARACTER, line 1, column 8, and an edit next to it "
              "would change what its bytes read as. Delete the flaw or change the text away from it.");
    EXPECT_EQ(testfiles::read(path("f.html")), bytes);
    EXPECT_TRUE(w->isWindowModified());
}

// A page changed by another program after a killed write is opened with
// the user's text; the question names where the earlier text is kept and
// keeps the current text by default, for good: the earlier text is set
// aside where the program says, and the backup goes.
TEST_F(CodeWinTest, OpeningAPageChangedSinceAKilledWriteKeepsTheCurrentTextByDefault) {
    ScriptedPrompts prompts;
    prompts.answer(ScriptedPrompts::Escape);
    prompts.answer(1);
    ASSERT_TRUE(testfiles::write(path("a.html"), "<p>one</p>\n<p>two</p>\n"));
    ASSERT_EQ(::link(QFile::encodeName(path("a.html")).constData(), QFile::encodeName(path("b.html")).constData()), 0);
    ASSERT_TRUE(testfiles::killInsideWriteInPlace(path("a.html"), "<h1>"));
    ASSERT_TRUE(testfiles::write(path("b.html"), "<p>since</p>\n"));  // the same file, through its other name

    CodeWin* w = CodeWin::open(path("a.html"), XmlRef(), dir.path());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->DocField->Text(), "<p>since</p>\n");
    ASSERT_EQ(prompts.alerts().size(), 2u);
    const Prompts::Alert asked = prompts.alerts().at(0);
    EXPECT_EQ(asked.message, path("a.html") + " was changed after a save that did not finish.");
    EXPECT_TRUE(asked.explanation.contains(path(".~qpk"))) << asked.explanation.toStdString();
    EXPECT_EQ(asked.action, "Keep Current");
    const QString aside = QFile::decodeName(PageBackup::keptFolder(false)) + "/a.html";
    EXPECT_EQ(prompts.headlines().at(1), "The earlier text of " + path("a.html") + " is kept in " + aside + ".");
    EXPECT_EQ(testfiles::read(aside), "<p>one</p>\n<p>two</p>\n");
    EXPECT_EQ(testfiles::read(path("a.html")), "<p>since</p>\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"a.html", "b.html"}));
    QFile::remove(aside);
}

// A page whose write in place another program has under way is not opened:
// the user is told at once, and neither program's text is lost.
TEST_F(CodeWinTest, APageAnotherProgramIsWritingIsNotOpened) {
    ScriptedPrompts prompts;
    prompts.answer(1);
    const QByteArray old = "<p>one</p>\n<p>two</p>\n";
    ASSERT_TRUE(testfiles::write(path("a.html"), old));
    ASSERT_EQ(::link(QFile::encodeName(path("a.html")).constData(), QFile::encodeName(path("b.html")).constData()), 0);
    const pid_t writer = testfiles::stopInsideWriteInPlace(path("a.html"), "<h1>");
    ASSERT_GT(writer, 0);
    const auto end = qScopeGuard([&] {
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
    });
    const QByteArray torn = testfiles::read(path("a.html"));

    bool declined = false;
    EXPECT_EQ(CodeWin::open(path("a.html"), XmlRef(), dir.path(), &declined), nullptr);
    EXPECT_TRUE(declined);
    EXPECT_EQ(prompts.headlines(), QStringList{"a.html is being written by another program."});
    EXPECT_EQ(testfiles::read(path("a.html")), torn);
    EXPECT_TRUE(CodeWin::openWindows().isEmpty());
}

// A save, and a save after choosing another character set, while another
// process is stopped inside its write in place of the page: the window
// says so and keeps its text unsaved, and once the other process goes on
// the page is that process's whole version.
TEST_F(CodeWinTest, ASaveWhileAnotherProcessIsWritingThePageStandsBackAndSaysSo) {
    const QByteArray old = "<html><head>\n<title>T</title></head>\n<body>x</body></html>\n";
    QByteArray other;
    for (int i = 0; other.size() < (100 << 10); ++i)
        other += "<p>the other process's line " + QByteArray::number(i) + "</p>\n";
    struct Row {
        const char* what;
        bool chooseSet;
        QPGlobals::AtomicWriteStep stoppedAt;
    };
    const Row rows[] = {
        {"save, other stopped before its first byte", false, QPGlobals::AtomicWriteStep::Write},
        {"save, other stopped inside its overwrite", false, QPGlobals::AtomicWriteStep::Overwrite},
        {"choose-set, other stopped before its first byte", true, QPGlobals::AtomicWriteStep::Write},
        {"choose-set, other stopped before its cut", true, QPGlobals::AtomicWriteStep::Cut},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir folder;
        const QString page = folder.filePath("a.html");
        ASSERT_TRUE(testfiles::write(page, old));
        ASSERT_EQ(::link(QFile::encodeName(page).constData(), QFile::encodeName(page + ".2").constData()), 0);
        ScriptedPrompts prompts;
        CodeWin* w = CodeWin::open(page, XmlRef(), folder.path());
        ASSERT_NE(w, nullptr);
        const pid_t writer = testfiles::stopInsideWriteInPlace(page, other, row.stoppedAt);
        ASSERT_GT(writer, 0);
        if (row.chooseSet)
            charSetItem(w, "UTF-8")->trigger();
        else
            w->DocField->Insert(0, "<!-- edit -->");
        const QString text = w->DocField->Text();
        prompts.answer(1);  // Replace, where the page changed on disk is asked about
        prompts.answer(1);
        EXPECT_FALSE(w->SaveCodeFile());
        EXPECT_TRUE(prompts.headlines().contains("The file a.html is being written by another program."))
            << prompts.headlines().join('|').toStdString();
        EXPECT_TRUE(w->isWindowModified());
        EXPECT_EQ(w->DocField->Text(), text);
        ASSERT_TRUE(testfiles::resumeStopped(writer));
        EXPECT_EQ(testfiles::read(page), other);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"a.html", "a.html.2"}));
        w->needsavecode = false;
        w->close();
    }
}

// A page a run of this program is writing in place when it is asked for is
// not opened either, and the user is told it is the program's own run.
TEST_F(CodeWinTest, APageThisProgramsRunIsWritingIsNotOpenedAndNamedAsItsOwn) {
    ScriptedPrompts prompts;
    prompts.answer(1);
    const QByteArray old = "<p>one</p>\n<p>two</p>\n";
    ASSERT_TRUE(testfiles::write(path("a.html"), old));
    ASSERT_EQ(::link(QFile::encodeName(path("a.html")).constData(), QFile::encodeName(path("b.html")).constData()), 0);
    bool declined = false;
    CodeWin* opened = nullptr;
    QPGlobals::AtomicWriteFault = [&](QPGlobals::AtomicWriteStep step) {
        if (step == QPGlobals::AtomicWriteStep::Cut)
            opened = CodeWin::open(path("a.html"), XmlRef(), dir.path(), &declined);
        return 0;
    };
    const bool written = QPGlobals::writeFileAtomic(path("a.html"), "<h1>whole</h1>\n").written();
    QPGlobals::AtomicWriteFault = nullptr;
    EXPECT_TRUE(written);
    EXPECT_EQ(opened, nullptr);
    EXPECT_TRUE(declined);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "a.html is being written by a run of Quillpath under way.");
    EXPECT_FALSE(prompts.alerts()[0].explanation.contains("program")) << prompts.alerts()[0].explanation.toStdString();
    EXPECT_EQ(testfiles::read(path("b.html")), "<h1>whole</h1>\n");
    // Once the run is done the page opens as written.
    CodeWin* w = CodeWin::open(path("a.html"), XmlRef(), dir.path());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->DocField->Text(), "<h1>whole</h1>\n");
}

// A save that puts back a page torn by a killed write, or meets a backup it
// keeps, names it at once in the window that saved, through the prompts,
// and keeps nothing back for a later run to report.
TEST_F(CodeWinTest, ASaveNamesThePagesPutBackOrKeptAsItSaves) {
    const QByteArray old = "<p>one</p>\n<p>two</p>\n";
    struct Row {
        const char* name;
        const char* torn;     // the page whose write in place was killed
        const char* since;    // written over it afterwards through its other name, if any
        QStringList notices;  // what the save says, by page
        QByteArray tornAfter;  // the torn page once the save is done
    };
    const Row rows[] = {
        {"the saved page, torn after it was opened", "a.html", nullptr,
         {"a.html was put back as it was before a save that did not finish."}, {}},
        {"another page of its folder, torn", "c.html", nullptr,
         {"c.html was put back as it was before a save that did not finish."}, old},
        {"another page of its folder, changed since", "c.html", "<p>since</p>\n",
         {"c.html was changed after a save that did not finish.",
          "The earlier text of c.html is kept in " + QFile::decodeName(PageBackup::keptFolder(false)) + "/c.html."},
         "<p>since</p>\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir folder;
        const auto at = [&](const QString& name) { return folder.filePath(name); };
        for (const char* name : {"a.html", "c.html"}) {
            ASSERT_TRUE(testfiles::write(at(name), old));
            // A second name, so that the page is written in place.
            ASSERT_EQ(::link(QFile::encodeName(at(name)).constData(),
                             QFile::encodeName(at(QString(name) + ".2")).constData()),
                      0);
        }
        ScriptedPrompts prompts;
        prompts.answer(ScriptedPrompts::Escape);  // Keep Current, where asked
        prompts.answer(1);                        // where the earlier text was set aside
        CodeWin* w = CodeWin::open(at("a.html"), XmlRef(), folder.path());
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(prompts.alerts().empty());
        ASSERT_TRUE(testfiles::killInsideWriteInPlace(at(row.torn), "<h1>"));
        if (row.since) {
            ASSERT_TRUE(testfiles::write(at(QString(row.torn) + ".2"), row.since));
        }
        PageBackup::takeRestored();

        w->DocField->Insert(0, "<!-- edit -->");
        ASSERT_TRUE(w->SaveCodeFile());
        QStringList named;
        for (const QString& headline : prompts.headlines())
            named << QString(headline).replace(folder.path() + '/', QString());
        EXPECT_EQ(named, row.notices);
        EXPECT_TRUE(PageBackup::takeRestored().isEmpty());
        EXPECT_EQ(testfiles::read(at("a.html")), "<!-- edit -->" + old);
        if (!row.tornAfter.isEmpty()) {
            EXPECT_EQ(testfiles::read(at(row.torn)), row.tornAfter);
        }
        w->needsavecode = false;
        delete w;
    }
}

// One window per file; a fresh page is not modified and reads line 0.
TEST_F(CodeWinTest, OpensOnceAndStartsUnmodified) {
    ScriptedPrompts prompts;
    CodeWin* w = openPage("a.html", "<p>one</p>\n<p>two</p>\n");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->docfile, path("a.html"));
    EXPECT_EQ(w->windowTitle(), "a.html[*]");
    EXPECT_FALSE(w->isWindowModified());
    EXPECT_FALSE(w->needsavecode);
    EXPECT_EQ(w->statusText(), "Line: 0,  Column: 0,  Size: 22 Bytes");
    EXPECT_EQ(w->charsetstr, "---");
    EXPECT_EQ(w->DocField->Text(), "<p>one</p>\n<p>two</p>\n");

    QMenu* windows = MenuCode().menu("ViewMenuC");
    ASSERT_NE(windows, nullptr);
    const qsizetype entries = windows->actions().size();
    EXPECT_EQ(CodeWin::open(path("a.html"), XmlRef(), dir.path()), w);
    EXPECT_EQ(CodeWin::open(path("sub/../a.html"), XmlRef(), dir.path()), w);
    EXPECT_EQ(CodeWin::openWindows().size(), 1);
    EXPECT_EQ(windows->actions().size(), entries);
    EXPECT_EQ(CodeWin::open(path("missing.html"), XmlRef(), dir.path()), nullptr);

    // Closing an unmodified page asks nothing and removes its entry.
    EXPECT_TRUE(w->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(CodeWin::openWindows().isEmpty());
    EXPECT_EQ(windows->actions().size(), entries - 1);
    EXPECT_TRUE(prompts.asked().empty());
}

// The focus goes back to the list the page was opened from, also when the
// menu bar had taken it (the page opened from a menu).
TEST_F(CodeWinTest, ClosingGivesTheFocusBackToTheListItCameFrom) {
    for (const bool fromMenuBar : {false, true}) {
        SCOPED_TRACE(fromMenuBar ? "from the menu bar" : "from the list");
        ScriptedPrompts prompts;
        FocusReturn::track();
        QMainWindow project;
        project.setMenuBar(new QMenuBar);
        project.menuBar()->addMenu(QStringLiteral("&File"));
        auto* list = new QListWidget;
        list->addItems({QStringLiteral("a.html"), QStringLiteral("b.html")});
        project.setCentralWidget(list);
        project.show();
        QApplication::setActiveWindow(&project);
        list->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), list);
        if (fromMenuBar) {
            project.menuBar()->setFocus(Qt::MenuBarFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), project.menuBar());
        }
        QPointer<CodeWin> w = openPage(fromMenuBar ? "b.html" : "a.html", "<p>one</p>\n");
        ASSERT_NE(w, nullptr);
        QApplication::setActiveWindow(w);
        QCoreApplication::processEvents();
        ASSERT_NE(QApplication::focusWidget(), list);
        EXPECT_TRUE(w->close());
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), &project);
        EXPECT_EQ(QApplication::focusWidget(), list);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(CodeWinTest, StatusTexts) {
    CodeWin* w = openPage("s.html", QByteArray(999, 'x') );
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->statusText(), "Line: 0,  Column: 0,  Size: 999 Bytes");
    w->DocField->setText("abc\ndefgh\nij");
    w->DocField->setSelStart(7);
    w->DocField->setSelLength(0);
    EXPECT_EQ(w->statusText(), "Line: 2,  Column: 3,  Size: 999 Bytes");
    w->DocField->setSelLength(2);
    EXPECT_EQ(w->statusText(), "Line: 2,  Column: 3, Selected: 2,  Size: 999 Bytes");
    w->DocField->setSelStart(4);
    w->DocField->setSelLength(0);
    EXPECT_EQ(w->statusText(), "Line: 2,  Column: 0,  Size: 999 Bytes");
    // The size follows the file on disk.
    testfiles::write(path("s.html"), QByteArray(1000, 'x'));
    w->UpdateDocInfo();
    EXPECT_TRUE(w->statusText().endsWith("Size: 1 KB"));
    testfiles::write(path("s.html"), QByteArray(1500000, 'x'));
    w->UpdateDocInfo();
    EXPECT_TRUE(w->statusText().endsWith("Size: 1.5 MB"));
}

TEST_F(CodeWinTest, EditorSettingsAndLineColours) {
    CodeWin* w = openPage("c.css", "a\nb\nc\nd\n");
    ASSERT_NE(w, nullptr);
    CodeEditField* f = w->DocField;
    EXPECT_TRUE(f->DisplayLineNumbers());
    EXPECT_FALSE(f->EnableLineFoldings());
    EXPECT_FALSE(f->DisplayRightMarginMarker());
    EXPECT_FALSE(f->DisplayInvisibleCharacters());
    EXPECT_FALSE(f->DisplayDirtyLines());
    EXPECT_FALSE(f->HighlightMatchingBrackets);
    EXPECT_TRUE(f->AutoIndentNewLines);
    EXPECT_EQ(f->LeftMarginOffset(), 5);
    f->setSelStart(f->CharPosAtLineNum(2));
    RgbColor c = 0;
    EXPECT_TRUE(w->UseBackgroundColorForLine(2, c));
    EXPECT_EQ(c, 0xFFFFCCu);
    EXPECT_TRUE(w->UseBackgroundColorForLine(0, c));
    EXPECT_EQ(c, 0xEDF3FFu);
    EXPECT_FALSE(w->UseBackgroundColorForLine(1, c));
    EXPECT_FALSE(w->UseBackgroundColorForLine(3, c));
    // Tab never opens a suggestion pop-up.
    EXPECT_EQ(w->AutocompleteOptionsForPrefix("ab"), nullptr);
    EXPECT_FALSE(w->ShouldTriggerAutocomplete("\t", false));
}

// The enabling table right after each change, with no menu refresh asked for.
TEST_F(CodeWinTest, EnablingFollowsEachChange) {
    CodeWin* w = openPage("e.html", "<p>x</p>\n");
    ASSERT_NE(w, nullptr);
    QApplication::setActiveWindow(w);
    MenuGlobals::RefreshMenus();
    const char* always[] = {"FileSaveAsC", "FileClose", "FilePreview", "FilePrintC", "FilePSetupC",
                            "FileQuit", "EditPrefsC", "SCharMenu", "PageMenu", "FormatMenu",
                            "TablesMenu", "StyleMenu", "CSSMenu", "ObjectsMenu", "FormsMenu",
                            "SpecialMenu", "UpdatesItemC", "PlugsItemC", "TechItemC", "BugItemC",
                            "AboutItemC"};
    for (const char* name : always)
        EXPECT_TRUE(enabled(name)) << name;
    EXPECT_FALSE(enabled("FileSaveC"));
    EXPECT_FALSE(enabled("EditUndo"));
    EXPECT_FALSE(enabled("EditRedo"));

    w->DocField->Insert(0, "y");
    EXPECT_TRUE(w->isWindowModified());
    EXPECT_TRUE(enabled("FileSaveC"));
    EXPECT_TRUE(enabled("EditUndo"));
    EXPECT_FALSE(enabled("EditRedo"));

    // Undo back to the saved text: nothing to save, no mark in the title.
    w->menuAction("EditUndo");
    EXPECT_EQ(w->DocField->Text(), "<p>x</p>\n");
    EXPECT_FALSE(enabled("FileSaveC"));
    EXPECT_FALSE(enabled("EditUndo"));
    EXPECT_TRUE(enabled("EditRedo"));
    EXPECT_FALSE(w->needsavecode);
    EXPECT_FALSE(w->isWindowModified());
    w->menuAction("EditRedo");
    EXPECT_TRUE(w->needsavecode);
    EXPECT_TRUE(w->isWindowModified());
    EXPECT_TRUE(enabled("FileSaveC"));

    w->menuAction("FileSaveC");
    EXPECT_FALSE(enabled("FileSaveC"));
    // After the save the saved text is the new one: undoing leaves it.
    w->menuAction("EditUndo");
    EXPECT_TRUE(w->isWindowModified());
    w->menuAction("EditRedo");
    EXPECT_FALSE(w->isWindowModified());
    w->menuAction("FileSaveC");
    EXPECT_FALSE(enabled("FileSaveC"));
    EXPECT_FALSE(w->isWindowModified());
    for (const char* name : always)
        EXPECT_TRUE(enabled(name)) << name;
}

// The page's field enables the window's Edit items as its selection and the
// clipboard change, runs them, and its contextual menu shows those very items
// after the window's own.
TEST_F(CodeWinTest, ThePagesFieldDrivesTheWindowsEditItems) {
    CodeWin* w = openPage("m.html", "one two\n");
    ASSERT_NE(w, nullptr);
    showFocused(w);
    CodeEditField* field = w->DocField;
    const struct {
        const char* clipboard;  // nullptr: empty
        int start, length;
        bool cut, paste;  // Copy and Clear follow Cut
    } rows[] = {
        {nullptr, 2, 0, false, false},
        {nullptr, 0, 4, true, false},
        {"x", 3, 0, false, true},
        {"x", 4, 3, true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.start << "+" << r.length << " " << (r.clipboard ? "x" : "-"));
        if (r.clipboard)
            QApplication::clipboard()->setText(QString::fromLatin1(r.clipboard));
        else
            QApplication::clipboard()->clear();
        field->setSelStart(r.start);  // no refresh by hand: the field asks for it
        field->setSelLength(r.length);
        for (const char* name : {"EditCut", "EditCopy", "EditClear"})
            EXPECT_EQ(enabled(name), r.cut) << name;
        EXPECT_EQ(enabled("EditPaste"), r.paste);
    }

    field->setSelStart(0);
    field->setSelLength(4);
    MenuCode().item(QStringLiteral("EditCut"))->trigger();
    EXPECT_EQ(field->Text(), QStringLiteral("two\n"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("one "));

    // The menu's entries by name, "-" for a separator; each Edit entry the
    // window's own item.
    QStringList shown;
    bool menubarItems = true;
    bool pasteEnabled = false;
    EditFieldHooks::RunMenu = [&](QMenu& menu, const QPoint&) {
        for (QAction* a : menu.actions()) {
            shown << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
            if (a->objectName().startsWith(QLatin1String("Edit")))
                menubarItems = menubarItems && a == MenuCode().item(a->objectName());
        }
        pasteEnabled = MenuCode().item(QStringLiteral("EditPaste"))->isEnabled();
    };
    const auto restore = qScopeGuard([] { EditFieldHooks::RunMenu = nullptr; });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(30, 5), field->mapToGlobal(QPoint(30, 5)));
    QApplication::sendEvent(field, &event);
    ASSERT_GE(shown.size(), 8);
    EXPECT_EQ(shown.first(), QStringLiteral("SCharMenu"));
    EXPECT_EQ(shown.mid(shown.size() - 7),
              QStringList({"-", "EditCut", "EditCopy", "EditPaste", "EditClear", "-", "EditSelectAll"}));
    EXPECT_TRUE(menubarItems);
    EXPECT_TRUE(pasteEnabled);
}

// Replace All, Undo and Redo in the window: it is marked modified once, the
// status shows where each run ends, and a long undo shows in the status bar
// how far it is.
TEST_F(CodeWinTest, ARunOfEditsMarksTheWindowOnceAndUndoShowsItsProgress) {
    QByteArray page;
    for (int i = 0; i < 5000; ++i)
        page += "<h2>Section " + QByteArray::number(i) + "</h2>\n";
    CodeWin* w = openPage("r.html", page);
    ASSERT_NE(w, nullptr);
    struct Counter : QObject {
        int modified = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            modified += e->type() == QEvent::ModifiedChange;
            return false;
        }
    } counter;
    w->installEventFilter(&counter);
    ASSERT_NO_FATAL_FAILURE(showFocused(w));
    CEFindWin* find = replaceAllThroughFindWindow(w, "Section", "Part");
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find->resultText(), "5000 Replaced");
    EXPECT_EQ(counter.modified, 1);
    EXPECT_TRUE(w->isWindowModified());
    EXPECT_TRUE(w->statusText().startsWith("Line: 5000,  Column: 8,  Size: ")) << w->statusText().toStdString();

    const int interval = EditRun::intervalMs;
    EditRun::intervalMs = 1;
    const auto restore = qScopeGuard([&] { EditRun::intervalMs = interval; });
    QStringList shown;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] { shown << w->statusText(); });
    timer.start();
    w->menuAction("EditUndo");
    timer.stop();
    EXPECT_EQ(w->DocField->Text(), QString::fromUtf8(page));
    EXPECT_FALSE(w->isWindowModified());  // back to the text read
    EXPECT_EQ(counter.modified, 2);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.first().startsWith("Undoing: ") && shown.first().endsWith(" of 5000"))
        << shown.first().toStdString();
    EXPECT_TRUE(w->statusText().startsWith("Line: 1,  Column: 0,  Size: ")) << w->statusText().toStdString();
    w->menuAction("EditRedo");
    EXPECT_TRUE(w->statusText().startsWith("Line: 5000,  Column: 8,  Size: ")) << w->statusText().toStdString();
    EXPECT_TRUE(w->isWindowModified());
    EXPECT_EQ(counter.modified, 3);  // once per run
    w->removeEventFilter(&counter);
    find->close();
}

// The size in the status bar is the file's on disk, not the text's: Replace
// All and its Undo leave it; a save shows the size written.
TEST_F(CodeWinTest, StatusSizeFollowsTheFileOnDiskThroughEdits) {
    const QByteArray page = "<p>Section Section Section " + QByteArray(77, 'x') + "</p>\n";
    ASSERT_EQ(page.size(), 109);
    CodeWin* w = openPage("z.html", page);
    ASSERT_NE(w, nullptr);
    ASSERT_NO_FATAL_FAILURE(showFocused(w));
    EXPECT_EQ(w->statusText(), "Line: 0,  Column: 0,  Size: 109 Bytes");
    CEFindWin* find = replaceAllThroughFindWindow(w, "Section", "Part");
    ASSERT_NE(find, nullptr);
    ASSERT_EQ(find->resultText(), "3 Replaced");
    ASSERT_EQ(w->DocField->TextLength(), 100);
    EXPECT_EQ(w->statusText(), "Line: 1,  Column: 17,  Size: 109 Bytes");
    w->menuAction("FileSaveC");
    EXPECT_EQ(testfiles::read(path("z.html")).size(), 100);
    EXPECT_EQ(w->statusText(), "Line: 1,  Column: 17,  Size: 100 Bytes");
    w->menuAction("EditUndo");
    EXPECT_EQ(w->DocField->TextLength(), 109);
    EXPECT_TRUE(w->isWindowModified());
    EXPECT_TRUE(w->statusText().endsWith(",  Size: 100 Bytes")) << w->statusText().toStdString();
    w->menuAction("FileSaveC");
    EXPECT_EQ(testfiles::read(path("z.html")), page);
    EXPECT_TRUE(w->statusText().endsWith(",  Size: 109 Bytes")) << w->statusText().toStdString();
    find->close();
}

// The close question: Cancel keeps the window, "Don't Save" leaves the
// file, Save writes it; a save that is not done keeps the window and the edit.
TEST_F(CodeWinTest, CloseQuestion) {
    struct Case {
        int answer;
        int saveAgain;  // the page is deleted first; 0: it is not
        bool closed;
        const char* onDisk;
    };
    const Case cases[] = {
        {2, 0, false, "old"},
        {3, 0, true, "old"},
        {1, 0, true, "newold"},
        {1, 1, true, "newold"},
        {1, 2, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ScriptedPrompts prompts;
        CodeWin* w = openPage("q.html", "old");
        ASSERT_NE(w, nullptr);
        w->DocField->Insert(0, "new");
        if (c.saveAgain)
            QFile::remove(path("q.html"));
        prompts.answer(c.answer);
        if (c.saveAgain)
            prompts.answer(c.saveAgain);
        EXPECT_EQ(w->close(), c.closed);
        ASSERT_GE(prompts.alerts().size(), 1u);
        EXPECT_EQ(prompts.alerts()[0].window, w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(prompts.alerts()[0].message, "Do you want to save the changes made to this file?");
        // It names the page and stands over its window.
        EXPECT_EQ(prompts.alerts()[0].explanation,
                  path("q.html") + "\n\nIf you don't save before closing, your changes will be lost.");
        if (c.saveAgain) {
            ASSERT_EQ(prompts.alerts().size(), 2u);
            EXPECT_EQ(prompts.alerts()[1].message, "The file q.html was deleted.");
        }
        if (!c.onDisk) {
            EXPECT_FALSE(QFileInfo::exists(path("q.html")));
        }
        EXPECT_EQ(CodeWin::openWindows().size(), c.closed ? 0 : 1);
        if (!c.closed) {
            EXPECT_TRUE(w->isWindowModified());
            EXPECT_EQ(w->DocField->Text(), "newold");
            w->needsavecode = false;
            delete w;
        }
        if (c.onDisk) {
            EXPECT_EQ(testfiles::read(path("q.html")), QByteArray(c.onDisk));
        }
        EXPECT_TRUE(prompts.allAnswered());
    }
}

// A page deleted while open: Save says so and offers to write it again as
// a new file; Cancel (or Escape) leaves the window open and modified. With
// its folder gone too there is nowhere to write it again.
TEST_F(CodeWinTest, SavingADeletedPageOffersToSaveItAgain) {
    struct Row {
        const char* what;
        int answer;         // to the question; 0: none is asked
        bool folderGone;
        bool saved;
    };
    const Row rows[] = {
        {"save again", 1, false, true},
        {"cancel", 2, false, false},
        {"escape", ScriptedPrompts::Escape, false, false},
        {"folder gone", 0, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        recorder.got.clear();
        QDir().mkpath(path("pages"));
        ScriptedPrompts prompts;
        CodeWin* w = openPage("pages/d.html", "<p>caf\xe9</p>\n");
        ASSERT_NE(w, nullptr);
        w->DocField->Insert(0, "x");
        const QString text = w->DocField->Text();
        ASSERT_TRUE(QFile::remove(path("pages/d.html")));
        if (row.folderGone) {
            ASSERT_TRUE(QDir(path("pages")).removeRecursively());
        }
        if (row.answer)
            prompts.answer(row.answer);
        else
            prompts.answer(1);  // the alert's OK
        EXPECT_EQ(w->SaveCodeFile(), row.saved);
        ASSERT_EQ(prompts.alerts().size(), 1u);
        const Prompts::Alert asked = prompts.alerts()[0];
        if (row.folderGone) {
            EXPECT_EQ(asked.message, "The file d.html was deleted, and so was its folder.");
            EXPECT_EQ(asked.explanation,
                      "The folder " + path("pages") + " is gone. Use Save As to save this page elsewhere.");
        } else {
            EXPECT_EQ(asked.message, "The file d.html was deleted.");
            EXPECT_EQ(asked.explanation, "It is no longer in " + path("pages") +
                                             ". Do you want to save this page there again, as a new file?");
            EXPECT_EQ(asked.action, "Save Again");
            EXPECT_EQ(asked.cancel, "Cancel");
        }
        saveAlertShots(asked, QString("codewin-deleted-%1").arg(row.folderGone ? "folder" : "page"));
        EXPECT_EQ(w->DocField->Text(), text);
        EXPECT_EQ(w->isWindowModified(), !row.saved);
        EXPECT_EQ(w->needsavecode, !row.saved);
        if (row.saved) {
            // The page's own bytes, in the set it was read in.
            EXPECT_EQ(testfiles::read(path("pages/d.html")), "x<p>caf\xe9</p>\n");
            ASSERT_EQ(recorder.got.size(), 1);
            EXPECT_EQ(recorder.got[0].second, QVariantList({path("pages/d.html"), 0}));
            // Known again: the next save asks nothing.
            w->DocField->Insert(0, "y");
            EXPECT_TRUE(w->SaveCodeFile());
            EXPECT_EQ(testfiles::read(path("pages/d.html")), "yx<p>caf\xe9</p>\n");
            EXPECT_EQ(prompts.alerts().size(), 1u);
        } else {
            EXPECT_FALSE(QFileInfo::exists(path("pages/d.html")));
            EXPECT_TRUE(recorder.got.isEmpty());
        }
        EXPECT_TRUE(prompts.allAnswered());
        w->needsavecode = false;
        delete w;
        QDir(path("pages")).removeRecursively();
    }
}

TEST_F(CodeWinTest, SaveAsAndItsFailures) {
    ScriptedPrompts prompts;
    CodeWin* w = openPage("p.html", "abc");
    ASSERT_NE(w, nullptr);
    w->DocField->Insert(3, "d");

    // Cancelled: nothing changes.
    prompts.answer(QString());
    w->menuAction("FileSaveAsC");
    ASSERT_EQ(prompts.asked().size(), 1u);
    const Prompts::FileDialog& d = prompts.asked()[0].dialog;
    EXPECT_EQ(d.title, "Save As...");
    EXPECT_EQ(d.prompt, "Enter a filename with file extension (.htm or .html)");
    EXPECT_EQ(d.suggestedName, "untitled.html");
    EXPECT_EQ(d.acceptLabel, "Save");
    EXPECT_EQ(d.directory, dir.path());
    EXPECT_TRUE(w->needsavecode);
    EXPECT_TRUE(recorder.got.isEmpty());

    // Under a regular file: the alert, nothing else changes.
    testfiles::write(path("regular"), "r");
    prompts.answer(path("regular/x.html")).answer(1);
    w->menuAction("FileSaveAsC");
    EXPECT_EQ(prompts.headlines(), QStringList({"The selected file could not be modified."}));
    EXPECT_EQ(w->docfile, path("p.html"));
    EXPECT_EQ(w->windowTitle(), "p.html[*]");
    EXPECT_TRUE(w->isWindowModified());
    EXPECT_TRUE(recorder.got.isEmpty());

    // Saved: the new file, the broadcast, title, path menu, unmodified.
    QDir().mkpath(path("other"));
    prompts.answer(path("other/new.htm"));
    w->menuAction("FileSaveAsC");
    EXPECT_EQ(testfiles::read(path("other/new.htm")), "abcd");
    EXPECT_EQ(testfiles::read(path("p.html")), "abc");
    EXPECT_EQ(w->docfile, path("other/new.htm"));
    EXPECT_EQ(w->windowTitle(), "new.htm[*]");
    EXPECT_FALSE(w->isWindowModified());
    ASSERT_EQ(recorder.got.size(), 1);
    EXPECT_EQ(recorder.got[0].first, 100);
    EXPECT_EQ(recorder.got[0].second, QVariantList({path("other/new.htm"), 0}));
    ASSERT_NE(w->FPathMenu, nullptr);
    EXPECT_EQ(w->FPathMenu->actions().first()->text(), "other");
    EXPECT_EQ(w->FPathMenu->actions().last()->text(), "/");
    EXPECT_TRUE(w->statusText().endsWith("Size: 4 Bytes"));

    // Save writes to the new file now; a deleted file is asked about.
    w->DocField->Insert(0, "z");
    w->menuAction("FileSaveC");
    EXPECT_EQ(testfiles::read(path("other/new.htm")), "zabcd");
    QFile::remove(path("other/new.htm"));
    w->DocField->Insert(0, "y");
    prompts.answer(2);
    w->menuAction("FileSaveC");
    EXPECT_EQ(prompts.headlines().last(), "The file new.htm was deleted.");
    EXPECT_TRUE(w->needsavecode);
    EXPECT_TRUE(prompts.allAnswered());
}

// Pages are written back in the set, byte order and mark they were read in.
TEST_F(CodeWinTest, CharacterSetsThroughTheWindow) {
    ScriptedPrompts prompts;
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* shown;
        QByteArray edited;  // after "Z" was put in front of the text
    };
    const QByteArray koi = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                           "charset=KOI8-R\"></head><body>\xf0\xd2\xc9\xd7\xc5\xd4</body></html>";
    const QByteArray latin =
        "/* Feuille de style fran\xE7" "aise, \xE9t\xE9 */\nh1 { font-family: \"Tr\xE8s\"; }\n"
        "p.r\xE9sum\xE9 { color: #333; } /* derni\xE8re \xE9" "dition, \xE0 r\xE9viser */\n";
    const QByteArray le = QByteArray("\xff\xfe", 2) + QByteArray("a\0\xe9\0", 4);
    // Without a mark, UTF-16 by the XML declaration it starts with.
    const QByteArray be("\0<\0?\0x\0m\0l\0?\0>\0a\0\xe9\0b\0c", 22);
    const Case cases[] = {
        {"koi.html", koi, "KOI8-R", "Z" + koi},
        {"latin.css", latin, nullptr, "Z" + latin},  // as ICU guesses it
        {"le.txt", le, "UTF-16", QByteArray("\xff\xfeZ\0", 4) + QByteArray("a\0\xe9\0", 4)},
        {"be.txt", be, "UTF-16BE", QByteArray("\0Z", 2) + be},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodeWin* w = openPage(c.name, c.bytes);
        ASSERT_NE(w, nullptr);
        if (c.shown)
            EXPECT_EQ(w->charsetstr, c.shown);
        else
            EXPECT_TRUE(w->charsetstr.startsWith("ISO-8859") || w->charsetstr == "windows-1252");
        EXPECT_EQ(w->BarCharSet->Caption, w->charsetstr);
        w->needsavecode = true;
        EXPECT_TRUE(w->SaveCodeFile());
        EXPECT_EQ(testfiles::read(path(c.name)), c.bytes);
        w->DocField->Insert(0, "Z");
        EXPECT_TRUE(w->SaveCodeFile());
        EXPECT_EQ(testfiles::read(path(c.name)), c.edited);
    }
    EXPECT_TRUE(prompts.alerts().empty());
}

TEST_F(CodeWinTest, ChoosingASetFromTheBar) {
    ScriptedPrompts prompts;
    CodeWin* w = openPage("u.html", "<html><head>\n<title>T</title></head>\n<body>x</body></html>\n");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->charsetstr, "---");
    EXPECT_EQ(texts(w->CharSetMenu->actions()),
              QStringList({"ISO-8859-1", "Windows-1252", "UTF-8", "UTF-16", "UTF-32", "Shift_JIS",
                           "ISO-2022-JP", "EUC-JP", "Big5"}));
    // The bar's button pops the menu up.
    QStringList popped;
    AppHooks::PopupMenu = [&](QMenu* menu, const QPoint&) { popped << menu->objectName(); };
    w->BarCharBtn_MouseUp();
    EXPECT_EQ(popped, QStringList({"CharSetMenu"}));

    w->DocField->Insert(0, "");
    charSetItem(w, "UTF-8")->trigger();
    EXPECT_EQ(w->charsetstr, "UTF-8");
    EXPECT_EQ(w->BarCharSet->Caption, "UTF-8");
    EXPECT_TRUE(w->isWindowModified());
    EXPECT_FALSE(w->DocField->CanUndo());
    EXPECT_EQ(w->DocField->SelStart(), 0);
    EXPECT_EQ(w->DocField->Text(),
              "<html><head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"
              "\n<title>T</title></head>\n<body>x</body></html>\n");
    // Typed after the new set and undone: the text is still not the one
    // on disk.
    w->DocField->Insert(0, "z");
    w->menuAction("EditUndo");
    EXPECT_TRUE(w->isWindowModified());
    EXPECT_TRUE(w->needsavecode);
    EXPECT_TRUE(w->SaveCodeFile());
    w->DocField->Insert(0, "z");
    w->menuAction("EditUndo");
    EXPECT_FALSE(w->isWindowModified());

    // The set shown already: nothing changes.
    charSetItem(w, "UTF-8")->trigger();
    EXPECT_FALSE(w->isWindowModified());

    // A set that cannot hold a character: the alert, nothing changes.
    w->DocField->Insert(w->DocField->TextLength() - 1, "\n\xc4\x80");
    w->DocField->setText(w->DocField->Text());  // no undo history to compare
    const QString before = w->DocField->Text();
    prompts.answer(1);
    charSetItem(w, "ISO-8859-1")->trigger();
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message,
              "The page holds characters that the character set ISO-8859-1 cannot store.");
    EXPECT_EQ(prompts.alerts()[0].explanation,
              "The first one is U+0100 LATIN CAPITAL LETTER A WITH MACRON, line 5, column 0. "
              "Choose another character set or change those characters.");
    EXPECT_EQ(w->charsetstr, "UTF-8");
    EXPECT_EQ(w->DocField->Text(), before);

    // ISO-8859-1 and Windows-1252 hold the euro sign as browsers read them;
    // saving writes its byte and the tag.
    w->DocField->setText(QString(before).replace(QChar(0x100), QChar(0x20AC)));
    for (const char* set : {"ISO-8859-1", "Windows-1252"}) {
        charSetItem(w, set)->trigger();
        EXPECT_TRUE(w->SaveCodeFile());
        const QByteArray saved = testfiles::read(path("u.html"));
        EXPECT_TRUE(saved.contains("charset=" + QByteArray(set) + "\">")) << set;
        EXPECT_TRUE(saved.contains("\n\x80\n")) << set;
        EXPECT_EQ(saved.count("charset="), 1) << set;
    }
    EXPECT_TRUE(prompts.allAnswered());
}

// A style sheet has no tag and no "<head>": a set chosen from the bar only
// converts; UTF-16 is written little-endian with a mark.
TEST_F(CodeWinTest, ChoosingUtf16ForAStyleSheet) {
    CodeWin* w = openPage("s.css", "p { color: red; }\n");
    ASSERT_NE(w, nullptr);
    charSetItem(w, "UTF-16")->trigger();
    EXPECT_EQ(w->DocField->Text(), "p { color: red; }\n");
    EXPECT_EQ(w->charsetstr, "UTF-16");
    EXPECT_TRUE(w->SaveCodeFile());
    const QByteArray saved = testfiles::read(path("s.css"));
    EXPECT_TRUE(saved.startsWith(QByteArray("\xff\xfep\0", 4)));
    EXPECT_EQ(saved.size(), 2 + 2 * 18);
    // Opened again, the mark gives the set back.
    delete w;
    w = CodeWin::open(path("s.css"), XmlRef(), dir.path());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->charsetstr, "UTF-16");
    EXPECT_EQ(w->DocField->Text(), "p { color: red; }\n");
}

// A set chosen from the bar changes the name in the page's own tag, in any
// of its forms, or puts a tag into a head start tag with attributes; the
// rest of the page stays as it was, on screen and on disk.
TEST_F(CodeWinTest, ChoosingASetChangesOnlyTheTag) {
    ScriptedPrompts prompts;
    const QByteArray rest = "\n<title>T</title>\n<link rel=\"stylesheet\" href=\"s.css\" />\n"
                            "</head><body><p class=\"x\">\xe6\x97\xa5\xe6\x9c\xac</p></body></html>\n";
    const QByteArray added =
        "\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">";
    const struct {
        const char* name;
        QByteArray head;       // the page up to its rest
        QByteArray rewritten;  // the same after choosing Shift_JIS
    } cases[] = {
        {"slash.html",
         "<html><head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />",
         "<html><head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\" />"},
        {"charset.html", "<html><head><meta charset=\"utf-8\">", "<html><head><meta charset=\"Shift_JIS\">"},
        {"lang.html", "<html><head lang=\"ja\">", "<html><head lang=\"ja\">" + added},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CodeWin* w = openPage(c.name, c.head + rest);
        ASSERT_NE(w, nullptr);
        charSetItem(w, "Shift_JIS")->trigger();
        EXPECT_EQ(w->charsetstr, "Shift_JIS");
        const QString expected = QString::fromUtf8(c.rewritten + rest);
        EXPECT_EQ(w->DocField->Text(), expected);
        ASSERT_TRUE(w->SaveCodeFile());
        const QByteArray saved = testfiles::read(path(c.name));
        EXPECT_EQ(saved, QPGlobals::EncodeIcuText("windows-31j", expected).bytes);
        // Opened again, the page reads in the set chosen.
        delete w;
        w = CodeWin::open(path(c.name), XmlRef(), dir.path());
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->charsetstr, "Shift_JIS");
        EXPECT_EQ(w->DocField->Text(), expected);
    }
    EXPECT_TRUE(prompts.alerts().empty());
}

// Save refuses a character the page's set cannot hold.
TEST_F(CodeWinTest, UnencodableSave) {
    ScriptedPrompts prompts;
    const QByteArray page = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                            "charset=ISO-8859-1\"></head>\n<body>\ncaf\xe9\n</body></html>";
    CodeWin* w = openPage("l.html", page);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->charsetstr, "ISO-8859-1");
    w->DocField->Insert(w->DocField->CharPosAtLineNum(2), QString::fromUtf8("\xc4\x80"));
    prompts.answer(1);
    w->menuAction("FileSaveC");
    EXPECT_EQ(prompts.headlines(),
              QStringList({"The page holds characters that the character set ISO-8859-1 cannot store."}));
    EXPECT_EQ(testfiles::read(path("l.html")), page);
    EXPECT_TRUE(w->isWindowModified());
}

// A set chosen from the bar that cannot hold a character names the line as
// the page shows it, not as it would be after the tag is inserted.
TEST_F(CodeWinTest, TheCannotStoreAlertCountsLinesAsShown) {
    ScriptedPrompts prompts;
    CodeWin* w = openPage("n.html", "<html><head>\n<title>T</title></head>\n<body>\xc4\x80</body></html>\n");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->charsetstr, "---");
    const QString before = w->DocField->Text();
    prompts.answer(1);
    charSetItem(w, "ISO-8859-1")->trigger();
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].explanation,
              "The first one is U+0100 LATIN CAPITAL LETTER A WITH MACRON, line 3, column 6. "
              "Choose another character set or change those characters.");
    EXPECT_EQ(w->DocField->Text(), before);
    EXPECT_EQ(w->charsetstr, "---");
    // The status bar names the same place with the caret just before it.
    w->DocField->setSelStart(int(before.indexOf(QChar(0x100))));
    EXPECT_TRUE(w->BarEmpty->Caption.startsWith("Line: 3,  Column: 6,")) << w->BarEmpty->Caption.toStdString();
}

// A long page prints over several framed pages, every line once.
TEST_F(CodeWinTest, PrintsEveryLineOnceOnFramedPages) {
    QString text;
    const int lines = 150;
    for (int i = 1; i <= lines; ++i)
        text += QStringLiteral("line%1 of the page\n").arg(i, 3, 10, QLatin1Char('0'));
    CodeWin* w = openPage("long.html", text.toUtf8());
    ASSERT_NE(w, nullptr);
    w->DocField->setTextSize(12);
    QPGlobals::PageSettings = PageSetupText::write(QPageLayout(
        QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    const QString pdf = path("out.pdf");
    ScriptedPrompts prompts;
    prompts.answer([&](QDialog* dialog) {
        auto* print = qobject_cast<QPrintDialog*>(dialog);
        EXPECT_NE(print, nullptr);
        if (!print)
            return int(QDialog::Rejected);
        // The page setup reaches the dialog.
        EXPECT_EQ(print->printer()->pageLayout().orientation(), QPageLayout::Landscape);
        print->printer()->setOutputFormat(QPrinter::PdfFormat);
        print->printer()->setOutputFileName(pdf);
        return int(QDialog::Accepted);
    });
    w->menuAction("FilePrintC");
    ASSERT_TRUE(QFileInfo(pdf).size() > 0);

    QProcess toText;
    toText.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(toText.waitForFinished(30000));
    const QString out = QString::fromUtf8(toText.readAllStandardOutput());
    const QStringList pages = out.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    EXPECT_GE(pages.size(), 3);
    for (int i = 1; i <= lines; ++i) {
        const QString line = QStringLiteral("line%1 of").arg(i, 3, 10, QLatin1Char('0'));
        EXPECT_EQ(out.count(line), 1) << line.toStdString();
    }

    // Every page carries the grey frame.
    QProcess render;
    render.start("pdftoppm", {"-r", "30", "-png", pdf, path("page")});
    ASSERT_TRUE(render.waitForFinished(30000));
    const QStringList images = QDir(dir.path()).entryList({"page*.png"}, QDir::Files, QDir::Name);
    EXPECT_EQ(images.size(), pages.size());
    for (const QString& name : images) {
        const QImage image(path(name));
        ASSERT_FALSE(image.isNull());
        // Scan the middle row from the left for the frame's grey.
        bool grey = false;
        const int y = image.height() / 2;
        for (int x = 0; x < image.width() / 4 && !grey; ++x) {
            const QColor c = image.pixelColor(x, y);
            grey = c.red() < 0xF0 && c.red() > 0x90 && c.red() == c.green() && c.green() == c.blue();
        }
        EXPECT_TRUE(grey) << name.toStdString();
    }
}

// Preview commands, the special-characters palette and the notices.
TEST_F(CodeWinTest, PreviewAndTools) {
    ScriptedPrompts prompts;
    CodeWin* w = openPage("v.html", "old");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(texts(MenuGlobals::entries(MenuCode().menu("FilePreview"))),
              QStringList({"Apple Help Viewer", "Tessera 4 Viewer", "-", "Modify Viewer List"}));

    // With the hooks empty: the notice.
    prompts.answer(1).answer(1).answer(1);
    w->ToolsActions("Special Characters");
    w->PreviewActions("Tessera 4 Viewer");
    w->PreviewActions("Modify Viewer List");
    EXPECT_EQ(prompts.headlines(), QStringList(3, "This command is not available yet."));
    EXPECT_EQ(prompts.alerts()[0].explanation, "This part of Quillpath comes with a later version.");

    CodeWin* palette = nullptr;
    CodeWinHooks::SpecialCharacters = [&](CodeWin& window) { palette = &window; };
    w->ToolsActions("Other");
    EXPECT_EQ(palette, nullptr);
    w->menuAction("SCharMenu");
    EXPECT_EQ(palette, w);

    QStringList viewer;
    AppHooks::RunTessera = [&](const QString& title, const QString& folder,
                                      const QString& page, const XmlRef&) {
        viewer << title << folder << page << QString::fromUtf8(testfiles::read(page));
    };
    // A modified page: Save saves, then the viewer shows it.
    w->DocField->Insert(0, "new");
    prompts.answer(1);
    w->PreviewActions("Tessera 4 Viewer");
    EXPECT_EQ(viewer, QStringList({"Preview", dir.path(), path("v.html"), "newold"}));
    EXPECT_EQ(prompts.alerts().back().explanation,
              "Your latest changes will only be displayed in Preview if they are saved first.");
    EXPECT_FALSE(w->needsavecode);

    // "Don't Save" previews the file as saved and keeps the window modified.
    w->DocField->Insert(0, "x");
    prompts.answer(3);
    viewer.clear();
    w->PreviewActions("Tessera 4 Viewer");
    EXPECT_EQ(viewer.last(), "newold");
    EXPECT_TRUE(w->needsavecode);
    w->StatusCode(false);

    int lists = 0;
    AppHooks::EditAppList = [&](QWidget* window, int kind) {
        EXPECT_EQ(window, w);
        EXPECT_EQ(kind, 1);
        XMLGlobals::previewdict.insert("Gone", path("no-such-app"));
        ++lists;
    };
    w->PreviewActions("Modify Viewer List");
    EXPECT_EQ(lists, 1);
    EXPECT_EQ(texts(MenuGlobals::entries(MenuCode().menu("FilePreview"))),
              QStringList({"Apple Help Viewer", "Tessera 4 Viewer", "Gone", "-", "Modify Viewer List"}));
    prompts.answer(1).answer(1);
    w->PreviewActions("Gone");
    w->PreviewActions("Unknown");
    const auto alerts = prompts.alerts();
    EXPECT_EQ(alerts[alerts.size() - 2].message, "The selected help viewer could not be found.");
    EXPECT_EQ(alerts[alerts.size() - 2].explanation, "Gone");
    EXPECT_EQ(alerts.back().message, "Preview Menu Item (Key: Unknown) not in preview dictionary.");
    XMLGlobals::previewdict.clear();
    MenuGlobals::BuildViewerMenu();

    QStringList system;
    AppHooks::OpenWithSystem = [&](const QString& f) { system << f; };
    w->PreviewActions("Apple Help Viewer");
    w->PreviewActions("MS HTML Help Viewer");
    EXPECT_EQ(system, QStringList({path("v.html")}));
    EXPECT_TRUE(prompts.allAnswered());
}

// The application's windows that are not built yet give their notices.
TEST_F(CodeWinTest, PreferencesAboutAndUpdatesNotices) {
    ScriptedPrompts prompts;
    CodeWin* w = openPage("n.html", "x");
    ASSERT_NE(w, nullptr);
    prompts.answer(1).answer(1).answer(1);
    w->menuAction("EditPrefsC");
    w->menuAction("AboutItemC");
    w->menuAction("UpdatesItemC");
    EXPECT_EQ(prompts.headlines(),
              QStringList({"The Preferences window is not available yet.",
                           "The About window is not available yet.",
                           "Checking for updates is not available yet."}));
}

// "Find..." brings up the one find window.
TEST_F(CodeWinTest, FindShowsTheFindWindow) {
    CodeWin* w = openPage("f.html", "abc abc");
    ASSERT_NE(w, nullptr);
    w->menuAction("FindFind");
    CEFindWin* find = CEFindWin::current();
    ASSERT_NE(find, nullptr);
    w->menuAction("FindFind");
    EXPECT_EQ(CEFindWin::current(), find);
    find->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CEFindWin::current(), nullptr);
}

// Toolbar pop-ups and the contextual menu show the menubar's own items.
TEST_F(CodeWinTest, ToolbarAndContextualMenu) {
    CodeWin* w = openPage("t.html", "x");
    ASSERT_NE(w, nullptr);
    QStringList names;
    for (QAction* a : w->CodeToolbar1->actions())
        names << a->objectName();
    EXPECT_EQ(names.mid(0, 11),
              QStringList({"TBEditor", "TBToolbox", "TBSepLine1", "TBPage", "TBFormat", "TBTables",
                           "TBStyle", "TBcss", "TBObjects", "TBForms", "TBSpecial"}));
    EXPECT_EQ(names.last(), "TBPreview");

    QMenu* editor = w->toolbarMenu("TBEditor");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(texts(editor->actions()),
              QStringList({"&Save", "Save &As...", "-", "Page Se&tup...", "&Print..."}));
    EXPECT_EQ(editor->actions()[0], MenuCode().item("FileSaveC"));
    delete editor;
    QMenu* tools = w->toolbarMenu("TBToolbox");
    EXPECT_EQ(texts(tools->actions()), QStringList({"&Find", "&Special Characters"}));
    delete tools;
    EXPECT_EQ(w->toolbarMenu("TBcss"), MenuCode().menu("CSSMenu"));
    EXPECT_EQ(w->toolbarMenu("TBPreview"), MenuCode().menu("FilePreview"));
    EXPECT_EQ(w->toolbarMenu("TBSepLine1"), nullptr);
    EXPECT_EQ(w->toolbarMenu("TBSpacer"), nullptr);

    QMenu context;
    EXPECT_FALSE(w->ConstructContextualMenu(&context, 0, 0));
    EXPECT_EQ(texts(context.actions()),
              QStringList({"&Special Characters", "&Page", "&Format", "&Tables", "St&yle", "&CSS",
                           "&Objects", "For&ms", "Sp&ecial"}));
}

// Command-Left and Command-Right with the focus outside the editor.
TEST_F(CodeWinTest, LineStartAndEndKeys) {
    CodeWin* w = openPage("k.txt", "ab\r\ncdef\n\nlast");
    ASSERT_NE(w, nullptr);
    auto press = [&](Qt::Key key, int caret) {
        w->DocField->setSelStart(caret);
        w->DocField->setSelLength(0);
        QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier);
        QCoreApplication::sendEvent(w, &event);
        return w->DocField->SelStart();
    };
    EXPECT_EQ(press(Qt::Key_Left, 6), 4);
    EXPECT_EQ(press(Qt::Key_Right, 5), 8);
    EXPECT_EQ(press(Qt::Key_Right, 1), 2);
    EXPECT_EQ(press(Qt::Key_Left, 9), 9);
    EXPECT_EQ(press(Qt::Key_Right, 9), 9);
    EXPECT_EQ(press(Qt::Key_Right, 11), 14);
}

// The Insert submenus list the plugin folder; a plugin chosen there runs in
// the front window, one of each kind through its real dialog.
TEST_F(CodeWinTest, PluginsFromTheInsertMenu) {
    ScriptedPrompts prompts;
    const QString folder = path("plugins");
    auto plugin = [&](const QString& category, const QString& name, const QByteArray& body) {
        testfiles::write(folder + "/" + category + "/" + name + ".qpc", body);
    };
    for (const char* category : {"Page", "Style", "Forms"})
        QDir().mkpath(folder + "/" + category);
    plugin("Format", "Bold", "DefineTag(\"strong\", true, 0);\n");
    plugin("Objects", "Link", "DefineTag(\"a\", true, 1);\nAddTextField(1, \"Link\", \"href\");\n");
    plugin("CSS", "Rule", "DefineTag(\"Selector\", false, 2);\nAddTextField(1, \"Colour\", \"color\");\n"
                          "AddTextField(2, \"Margin\", \"margin\");\n");
    plugin("Special", "Block", "DefineTag(\"x\", false, 3);\nAddTextBlock(1, 80, \"^a^||b\");\n");
    plugin("Special", "Loop", "while (true) {}\n");
    QPGlobals::codepluginsdir = folder;

    // A category folder missing: one alert, its submenu empty.
    prompts.answer(1);
    CodeWin* w = openPage("i.html", "Home");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(prompts.alerts().size(), 1u);
    EXPECT_TRUE(MenuCode().menu("TablesMenu")->actions().isEmpty());
    EXPECT_EQ(texts(MenuCode().menu("SpecialMenu")->actions()), QStringList({"Block", "Loop"}));
    QApplication::setActiveWindow(w);

    auto run = [&](const char* menu, const char* item) {
        for (QAction* a : MenuCode().menu(menu)->actions())
            if (a->text() == item)
                return a->trigger();
        ADD_FAILURE() << item;
    };
    auto select = [&](int start, int length) {
        w->DocField->setSelStart(start);
        w->DocField->setSelLength(length);
    };

    select(0, 4);
    run("FormatMenu", "Bold");
    EXPECT_EQ(w->DocField->Text(), "<strong>Home</strong>");
    EXPECT_TRUE(w->isWindowModified());

    // Fills the plugin's dialog and presses Insert.
    auto insertThrough = [&](const char* menu, const char* item,
                             std::function<void(CodePlugin&)> fill) {
        prompts.answer([fill](QDialog* d) {
            auto* p = qobject_cast<CodePlugin*>(d);
            fill(*p);
            p->ApplyBtn_Action();
            return p->result();
        });
        run(menu, item);
    };

    w->DocField->setText("Home");
    select(0, 4);
    insertThrough("ObjectsMenu", "Link", [](CodePlugin& p) { p.TextField[1]->setText("page.html"); });
    EXPECT_EQ(w->DocField->Text(), "<a href=\"page.html\">Home</a>");

    w->DocField->setText("");
    insertThrough("CSSMenu", "Rule", [](CodePlugin& p) {
        p.CSSField->setText("p");
        p.TextField[1]->setText("red");
        p.TextField[2]->setText("0");
    });
    EXPECT_EQ(w->DocField->Text(), "p { color: red; margin: 0; }");

    w->DocField->setText("");
    insertThrough("SpecialMenu", "Block", [](CodePlugin&) {});
    EXPECT_EQ(w->DocField->Text(), "\"a\"\nb");

    // A looping plugin is stopped; the window stays usable.
    PluginEngine::timeLimit = std::chrono::milliseconds(200);
    prompts.answer(1);
    run("SpecialMenu", "Loop");
    EXPECT_EQ(prompts.alerts().back().explanation.contains("5 seconds") ||
                  prompts.alerts().back().message.contains("5 seconds"),
              true);
    w->DocField->Insert(0, "ok ");
    EXPECT_EQ(w->DocField->Text(), "ok \"a\"\nb");
    EXPECT_TRUE(prompts.allAnswered());
}

// A plugin folder that has gone missing is reported before anything is
// cleared: the Insert submenus keep what they listed.
TEST_F(CodeWinTest, AMissingPluginFolderLeavesTheMenusAsTheyWere) {
    ScriptedPrompts prompts;
    CodeWin* w = openPage("a.html", "");
    ASSERT_NE(w, nullptr);
    const QStringList before = texts(MenuCode().menu("FormatMenu")->actions());
    ASSERT_FALSE(before.isEmpty());
    QPGlobals::codepluginsdir = path("gone");
    prompts.answer(1);
    CodeWin::BuildPluginMenus();
    EXPECT_EQ(prompts.headlines(), QStringList{"The Code Plugins folder cannot be found."});
    EXPECT_EQ(texts(MenuCode().menu("FormatMenu")->actions()), before);
    QPGlobals::codepluginsdir.clear();
    prompts.answer(1);
    CodeWin::BuildPluginMenus();
    EXPECT_EQ(texts(MenuCode().menu("FormatMenu")->actions()), before);
    EXPECT_TRUE(prompts.allAnswered());
}

// The window's content is 700 x 400 below menubar and toolbar, the editor
// 364 high between the header bars and the scroll bar, and never smaller
// than 700 x 300.
TEST_F(CodeWinTest, SizeAndMinimumSize) {
    CodeWin* w = openPage("z.html", "x");
    ASSERT_NE(w, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->centralWidget()->size(), QSize(700, 400));
    EXPECT_EQ(w->DocField->geometry(), QRect(0, 20, 684, 364));
    EXPECT_EQ(w->CEVertScroll->geometry(), QRect(684, 20, 16, 364));
    EXPECT_EQ(w->CEHorzScroll->geometry(), QRect(0, 384, 684, 16));
    w->resize(200, 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->centralWidget()->size(), QSize(700, 300));
    EXPECT_EQ(w->DocField->height(), 264);
}

// The shipped folder fills every Insert submenu.
TEST_F(CodeWinTest, ShippedPluginMenus) {
    CodeWin* w = openPage("m.html", "");
    ASSERT_NE(w, nullptr);
    for (const QString& name : MenuGlobals::PluginMenuNames())
        EXPECT_GE(MenuCode().menu(name)->actions().size(), 5) << name.toStdString();
}

}  // namespace

// An edit and a save change the bytes of the edit and nothing else,
// whatever codes the page's set has for the text around it.
TEST_F(CodeWinTest, ASaveChangesOnlyTheBytesOfTheEdit) {
    ScriptedPrompts prompts;
    for (const handmade::Page& page : handmade::pages()) {
        const QString name = QString::fromLatin1(page.name) + ".htm";
        CodeWin* w = openPage(name, page.bytes);
        ASSERT_NE(w, nullptr) << page.name;
        EXPECT_EQ(w->charsetstr, page.name);
        const qsizetype at = w->DocField->Text().indexOf("intro.htm");
        ASSERT_GE(at, 0);
        w->DocField->Insert(int(at), "guide/");
        ASSERT_TRUE(w->SaveCodeFile()) << page.name;
        QByteArray expected = page.bytes;
        expected.replace("\"intro.htm\"", "\"guide/intro.htm\"");
        EXPECT_EQ(testfiles::read(path(name)), expected) << page.name;
        // A second edit starts from what was written.
        w->DocField->Insert(0, " ");
        ASSERT_TRUE(w->SaveCodeFile()) << page.name;
        EXPECT_EQ(testfiles::read(path(name)), " " + expected) << page.name;
    }
    EXPECT_TRUE(prompts.alerts().empty());
}

// A file another program changed since it was read or saved is replaced
// only when the user says so.
TEST_F(CodeWinTest, SaveAsksBeforeReplacingAFileChangedOnDisk) {
    ScriptedPrompts prompts;
    CodeWin* w = openPage("c.html", "<p>mine</p>\n");
    ASSERT_NE(w, nullptr);
    w->DocField->Insert(0, "x");
    ASSERT_TRUE(testfiles::write(path("c.html"), "<p>theirs</p>\n"));

    prompts.answer(2);
    EXPECT_FALSE(w->SaveCodeFile());
    ASSERT_EQ(prompts.alerts().size(), 1u);
    const Prompts::Alert asked = prompts.alerts()[0];
    EXPECT_EQ(asked.message, "The file has been changed by another application.");
    EXPECT_EQ(asked.explanation, "Do you want to replace it with this version?");
    EXPECT_EQ(asked.action, "Replace");
    EXPECT_EQ(asked.cancel, "Cancel");
    EXPECT_EQ(testfiles::read(path("c.html")), "<p>theirs</p>\n");
    EXPECT_TRUE(w->needsavecode);

    prompts.answer(ScriptedPrompts::Escape);
    EXPECT_FALSE(w->SaveCodeFile());
    EXPECT_EQ(testfiles::read(path("c.html")), "<p>theirs</p>\n");

    prompts.answer(1);
    EXPECT_TRUE(w->SaveCodeFile());
    EXPECT_EQ(testfiles::read(path("c.html")), "x<p>mine</p>\n");
    // Saved: the window knows the file again; no question the next time.
    w->DocField->Insert(0, "y");
    EXPECT_TRUE(w->SaveCodeFile());
    EXPECT_EQ(prompts.alerts().size(), 3u);
    EXPECT_TRUE(prompts.allAnswered());

    // Replaced by another file of the same size and time: a new inode.
    const QByteArray same = testfiles::read(path("c.html"));
    ASSERT_TRUE(testfiles::write(path("c2.html"), QByteArray(same).replace('y', 'z')));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path("c.html")).constData(), &st), 0);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path("c2.html")).constData(), times, 0), 0);
    ASSERT_TRUE(QFile::remove(path("c.html")));
    ASSERT_TRUE(QFile::rename(path("c2.html"), path("c.html")));
    w->DocField->Insert(0, "w");
    prompts.answer(2);
    EXPECT_FALSE(w->SaveCodeFile());
    EXPECT_EQ(prompts.alerts().size(), 4u);

    // Changed in place to the same size, its modification time put back:
    // the change time still tells.
    prompts.answer(1);
    ASSERT_TRUE(w->SaveCodeFile());
    const QByteArray saved = testfiles::read(path("c.html"));
    ASSERT_EQ(::stat(QFile::encodeName(path("c.html")).constData(), &st), 0);
    const struct timespec kept[2] = {st.st_atim, st.st_mtim};
    {
        QFile f(path("c.html"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_EQ(f.write(QByteArray(saved).replace("mine", "MINE")), saved.size());
    }
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path("c.html")).constData(), kept, 0), 0);
    w->DocField->Insert(0, "v");
    prompts.answer(2);
    EXPECT_FALSE(w->SaveCodeFile());
    EXPECT_EQ(prompts.alerts().size(), 6u);
    EXPECT_EQ(testfiles::read(path("c.html")), QByteArray(saved).replace("mine", "MINE"));
}

// Another program's same-size edit, its modification time put back, is
// kept on a fine clock and in whole seconds: made before the save, it is
// asked about; made while the save writes, it is left as it is and named,
// and the window keeps its text unsaved.
TEST_F(CodeWinTest, AnOutsideSameSizeEditIsKeptBySave) {
    for (const bool wholeSeconds : {false, true}) {
        for (const bool duringSave : {false, true}) {
            const std::string where = std::string(wholeSeconds ? "whole seconds" : "fine clock") +
                                      (duringSave ? ", during the save" : ", before the save");
            ScriptedPrompts prompts;
            std::optional<outside::WholeSecondClock> clock;
            if (wholeSeconds)
                clock.emplace();
            const QString name = QStringLiteral("same%1%2.html").arg(wholeSeconds).arg(duringSave);
            CodeWin* w = openPage(name, "<p>mine</p>\n");
            ASSERT_NE(w, nullptr) << where;
            w->DocField->Insert(0, "x");
            const QByteArray theirs = "<p>MINE</p>\n";
            if (duringSave) {
                QPGlobals::AtomicWriteFault = [&](QPGlobals::AtomicWriteStep step) {
                    if (step == QPGlobals::AtomicWriteStep::Sync) {
                        EXPECT_TRUE(outside::editInPlace(path(name), theirs));
                    }
                    return 0;
                };
                prompts.answer(1);
            } else {
                ASSERT_TRUE(outside::editInPlace(path(name), theirs));
                prompts.answer(2);
            }
            EXPECT_FALSE(w->SaveCodeFile()) << where;
            QPGlobals::AtomicWriteFault = {};
            EXPECT_EQ(testfiles::read(path(name)), theirs) << where;
            EXPECT_TRUE(w->needsavecode) << where;
            EXPECT_EQ(w->DocField->Text(), "x<p>mine</p>\n") << where;
            ASSERT_EQ(prompts.alerts().size(), 1u) << where;
            if (duringSave) {
                EXPECT_EQ(prompts.alerts()[0].message, "The file " + name +
                                                           " was changed by another application while it "
                                                           "was being saved.")
                    << where;
            } else {
                EXPECT_EQ(prompts.alerts()[0].message, "The file has been changed by another application.")
                    << where;
            }
            EXPECT_TRUE(prompts.allAnswered()) << where;
        }
    }
}

// A save that changes no text leaves the file alone: no write, even in a
// set whose text is otherwise encoded whole.
TEST_F(CodeWinTest, AnUnchangedSaveWritesNothing) {
    ScriptedPrompts prompts;
    std::vector<handmade::Page> pages = handmade::uncutPages();
    pages.insert(pages.end(), handmade::pages().begin(), handmade::pages().end());
    for (const handmade::Page& page : pages) {
        const QString name = QString::fromLatin1(page.name) + ".htm";
        CodeWin* w = openPage(name, page.bytes);
        ASSERT_NE(w, nullptr) << page.name;
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(path(name)).constData(), &before), 0);
        ASSERT_TRUE(w->SaveCodeFile()) << page.name;
        // Typed and taken back.
        w->DocField->Insert(0, "x");
        w->DocField->Remove(0, 1, false);
        ASSERT_TRUE(w->SaveCodeFile()) << page.name;
        EXPECT_FALSE(w->needsavecode);
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(path(name)).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << page.name;
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << page.name;
        EXPECT_EQ(testfiles::read(path(name)), page.bytes) << page.name;
        // A real edit is written.
        w->DocField->Insert(0, " ");
        ASSERT_TRUE(w->SaveCodeFile()) << page.name;
        EXPECT_EQ(PageCharSets::read(testfiles::read(path(name))).text, w->DocField->Text());
    }
    EXPECT_TRUE(prompts.alerts().empty());
}

// A page with NUL bytes in no 16- or 32-bit form opens in a set of bytes
// only when the user says so; a 16-bit page with a flaw after its mark
// opens as 16-bit and keeps the flaw through a save.
TEST_F(CodeWinTest, PagesWithNulBytesOpenOnlyWhenTheUserAgrees) {
    ScriptedPrompts prompts;
    const QByteArray binary("<p>a\0b\x01\xE9</p>\n", 13);
    ASSERT_TRUE(testfiles::write(path("n.html"), binary));
    bool declined = false;
    prompts.answer(2);
    EXPECT_EQ(CodeWin::open(path("n.html"), XmlRef(), dir.path(), &declined), nullptr);
    EXPECT_TRUE(declined);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message,
              "The page \"n.html\" holds NUL bytes and does not read as UTF-16 or UTF-32.");
    EXPECT_EQ(prompts.alerts()[0].action, "Open");
    EXPECT_TRUE(CodeWin::openWindows().isEmpty());

    prompts.answer(1);
    CodeWin* w = CodeWin::open(path("n.html"), XmlRef(), dir.path(), &declined);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(declined);
    EXPECT_EQ(w->charsetstr, "windows-1252");
    w->DocField->Insert(3, "x");
    ASSERT_TRUE(w->SaveCodeFile());
    EXPECT_EQ(testfiles::read(path("n.html")), QByteArray(binary).insert(3, 'x'));

    const QByteArray lone("\x00\xDC", 2);
    const QByteArray wide = QPGlobals::EncodeIcuText("UTF-16LE", "<p>a", true).bytes + lone +
                            QPGlobals::EncodeIcuText("UTF-16LE", "b</p>\n").bytes + "\n";
    CodeWin* u = openPage("u.html", wide);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->charsetstr, "UTF-16");
    EXPECT_EQ(prompts.alerts().size(), 2u) << prompts.headlines().join('|').toStdString();
    u->DocField->Insert(0, "<!-- -->");
    ASSERT_TRUE(u->SaveCodeFile());
    EXPECT_EQ(testfiles::read(path("u.html")),
              QPGlobals::EncodeIcuText("UTF-16LE", "<!-- --><p>a", true).bytes + lone +
                  QPGlobals::EncodeIcuText("UTF-16LE", "b</p>\n").bytes + "\n");
    EXPECT_TRUE(prompts.allAnswered());
}

// The question for a UTF-8 page with a NUL byte offers UTF-8, the set the
// rest of its bytes read in.
TEST_F(CodeWinTest, TheNulQuestionOffersTheSetTheOtherBytesReadIn) {
    ScriptedPrompts prompts;
    prompts.answer(1);
    CodeWin* w = openPage("z.html", QByteArray("<p>caf\xc3\xa9\0 \xe2\x80\x9c</p>\n", 18));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].explanation,
              "It may not be a text page. Open it in the character set UTF-8 anyway? A save then "
              "changes only the bytes you edit.");
    EXPECT_EQ(w->DocField->Text(), QString::fromUtf8("<p>caf\xc3\xa9") + QChar(0) +
                                       QString::fromUtf8(" \xe2\x80\x9c</p>\n"));
}

// Save As onto a file another code window shows is refused, naming it.
TEST_F(CodeWinTest, SaveAsOntoAFileOpenInAnotherWindowIsRefused) {
    ScriptedPrompts prompts;
    CodeWin* a = openPage("a.html", "aaa");
    CodeWin* b = openPage("b.html", "bbb");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a->DocField->Insert(0, "x");
    prompts.answer(path("b.html")).answer(1);
    EXPECT_FALSE(a->SaveAsCFile());
    // The dialog does not ask whether to replace the file: the refusal comes first, alone.
    ASSERT_EQ(prompts.asked().size(), 2u);
    EXPECT_FALSE(prompts.asked()[0].dialog.confirmOverwrite);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "The file is open in another code window: b.html.");
    EXPECT_EQ(testfiles::read(path("b.html")), "bbb");
    EXPECT_EQ(a->docfile, path("a.html"));
    EXPECT_TRUE(a->needsavecode);
    // Any other existing file: asked, and left alone when the answer is Cancel.
    ASSERT_TRUE(testfiles::write(path("c.html"), "ccc"));
    prompts.answer(path("c.html")).answer(2);
    EXPECT_FALSE(a->SaveAsCFile());
    ASSERT_EQ(prompts.alerts().size(), 2u);
    EXPECT_EQ(prompts.alerts()[1].message, "\"c.html\" already exists. Do you want to replace it?");
    EXPECT_EQ(prompts.alerts()[1].action, "Replace");
    EXPECT_EQ(testfiles::read(path("c.html")), "ccc");
    EXPECT_EQ(a->docfile, path("a.html"));
    // Its own file is no other window's.
    prompts.answer(path("a.html")).answer(1);
    EXPECT_TRUE(a->SaveAsCFile());
    EXPECT_EQ(prompts.alerts().size(), 3u);
    EXPECT_EQ(testfiles::read(path("a.html")), "xaaa");
    EXPECT_TRUE(prompts.allAnswered());
}

// A failed write says why, as the other saves do; nothing is lost.
TEST_F(CodeWinTest, AFullDiskIsReportedWithTheSystemsReason) {
    ScriptedPrompts prompts;
    CodeWin* w = openPage("f.html", "<p>page</p>\n");
    ASSERT_NE(w, nullptr);
    w->DocField->Insert(0, "x");
    QPGlobals::AtomicWriteFault = [](QPGlobals::AtomicWriteStep step) {
        return step == QPGlobals::AtomicWriteStep::Write ? ENOSPC : 0;
    };
    prompts.answer(1);
    const bool saved = w->SaveCodeFile();
    QPGlobals::AtomicWriteFault = {};
    EXPECT_FALSE(saved);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "The selected file could not be modified.");
    EXPECT_EQ(prompts.alerts()[0].explanation, "No space left on device");
    EXPECT_EQ(testfiles::read(path("f.html")), "<p>page</p>\n");
    EXPECT_TRUE(w->needsavecode);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"f.html"});
}

// Characters Unicode calls default-ignorable, typed into a page whose set
// cannot hold them, stop the save with the alert; none is dropped.
TEST_F(CodeWinTest, SaveNeverDropsADefaultIgnorableCharacter) {
    const char32_t characters[] = {0x200B, 0x200D, 0xFEFF, 0xFE00, 0xFE0F, 0xE0041, 0x2068, 0x00AD};
    const char* sets[] = {"ISO-8859-1", "Windows-1252", "Shift_JIS", "EUC-JP", "ISO-2022-JP", "Big5"};
    for (const char* set : sets) {
        for (const char32_t c : characters) {
            ScriptedPrompts prompts;
            const QByteArray page = handmade::tagged(set, "<p>AB</p>\n");
            const QString name = QStringLiteral("i%1.html").arg(uint(c), 0, 16);
            CodeWin* w = openPage(name, page);
            ASSERT_NE(w, nullptr);
            const QString what = QString::fromLatin1(set) + " U+" + QString::number(uint(c), 16);
            const int at = int(w->DocField->Text().indexOf("AB")) + 1;
            w->DocField->Insert(at, QString::fromUcs4(&c, 1));
            const QString typed = w->DocField->Text();
            prompts.answer(1);
            if (w->SaveCodeFile()) {
                // A set that holds it keeps it.
                EXPECT_EQ(PageCharSets::read(testfiles::read(path(name))).text, typed)
                    << what.toStdString();
                EXPECT_TRUE(prompts.alerts().empty()) << what.toStdString();
            } else {
                ASSERT_EQ(prompts.alerts().size(), 1u) << what.toStdString();
                EXPECT_TRUE(prompts.alerts()[0].message.startsWith("The page holds characters"))
                    << what.toStdString();
                EXPECT_EQ(testfiles::read(path(name)), page) << what.toStdString();
            }
            w->needsavecode = false;
            delete w;
        }
    }
}
