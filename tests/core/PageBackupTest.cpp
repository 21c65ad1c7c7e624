#include "core/CopyTree.h"
#include "core/FileHelpers.h"
#include "core/FolderListing.h"
#include "core/PageBackup.h"
#include "core/TempFiles.h"
#include "support/ImmutableFolder.h"
#include "support/KilledWrite.h"
#include "support/LayoutStyle.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"
#include "support/TornPages.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Kind = PageBackup::Item::Kind;

QStringList hidden(const QString& folder, const QString& start) {
    QStringList names;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (name.startsWith(start))
            names << name;
    return names;
}

bool hardLink(const QString& from, const QString& to) {
    QDir().mkpath(QFileInfo(to).absolutePath());
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool unlinkFile(const QString& path) {
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

// Writes over the file as another editor does: the same file, cut and rewritten.
bool rewriteInPlace(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::ReadWrite | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

void endChild(pid_t child) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

pid_t finishedProcess() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

enum class Holds { Old, User, Torn, Missing };

// A page and a second link to it (so it is written in place), a real kill
// inside the write, then what happened to the page before the next look.
struct Scene {
    QTemporaryDir root;
    QString pages = root.filePath("pages");
    QString pageName = "page.htm";
    QString twinName = "twin.htm";
    QString twinFolder;  // empty: beside the page
    QByteArray old;
    QByteArray fresh = QByteArray(8 << 10, 'n');
    QByteArray user = "<p>written since by another program</p>\n";
    QByteArray torn;
    pid_t writer = -1;  // a live writer, stopped

    Scene() {
        for (int i = 0; old.size() < (64 << 10); ++i)
            old += "<p>old line " + QByteArray::number(i) + "</p>\n";
    }
    ~Scene() {
        if (writer > 0)
            endChild(writer);
        // What this scene left in the program's folder goes with it.
        const QString own = QFile::decodeName(TempFiles::backupFolder(false));
        for (const QString& name : QDir(own).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (name.startsWith(".~qp"))
                QFile::remove(own + '/' + name);
        QDir(QFile::decodeName(PageBackup::keptFolder(false))).removeRecursively();
    }
    QString page() const { return pages + '/' + pageName; }
    QString twin() const { return (twinFolder.isEmpty() ? pages : twinFolder) + '/' + twinName; }
    QByteArray bytes(Holds h) const {
        switch (h) {
        case Holds::Old:
            return old;
        case Holds::User:
            return user;
        case Holds::Torn:
            return torn;
        case Holds::Missing:
            break;
        }
        return {};
    }
    bool setUp(bool live) {
        if (!testfiles::write(page(), old) || !hardLink(page(), twin()))
            return false;
        if (live) {
            writer = testfiles::stopInsideWriteInPlace(page(), fresh);
            if (writer < 0)
                return false;
        } else if (!testfiles::killInsideWriteInPlace(page(), fresh)) {
            return false;
        }
        torn = testfiles::read(page());
        return torn != old && torn != fresh;
    }
};

enum class Entry { Open, Listing, Walk };

// Where the earlier text is once the look is done.
enum class Left {
    Nothing,  // put back or removed: no copy anywhere
    Backup,   // the backup stays, beside the page or in the program's folder
    Aside,    // set aside under a plain name the notice gives; no backup
    Asked,    // Backup for a walk; opened or listed, the user keeps the current text: Aside
};

struct Row {
    const char* what;
    std::function<bool(Scene&)> setUp;   // makes the kill and what followed
    std::function<QString(Scene&)> opened;  // the page opened; empty: none to open
    std::function<QString(Scene&)> listed;  // the folder listed and walked
    Holds page;
    Holds twin;
    Left left;
    std::optional<Kind> heard;  // what the user hears of
    std::function<QString(Scene&, Entry)> named;  // the page named
    QString keptIn = ".~qp";  // where a kept backup lies: beside the page, else the program's folder
};

QString listedPages(Scene& s) {
    return s.pages;
}
QString openedPage(Scene& s) {
    return s.page();
}
QString namedPage(Scene& s, Entry) {
    return s.page();
}

// A kill inside a write of a page with a hard link in another folder.
bool killedWithOutsideTwin(Scene& s) {
    s.twinFolder = s.root.filePath("other");
    return s.setUp(false);
}

QString ownFolder() {
    return QFile::decodeName(TempFiles::backupFolder(false));
}

bool killed(Scene& s) {
    return s.setUp(false);
}

const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {"nothing changed", killed, openedPage, listedPages, Holds::Old, Holds::Old, Left::Nothing, Kind::PutBack,
         namedPage},
        {"rewritten in place",
         [](Scene& s) { return killed(s) && rewriteInPlace(s.page(), s.user); }, openedPage, listedPages,
         Holds::User, Holds::User, Left::Asked, Kind::Changed, namedPage},
        {"written through its other link",
         [](Scene& s) { return killed(s) && rewriteInPlace(s.twin(), s.user); }, openedPage, listedPages,
         Holds::User, Holds::User, Left::Asked, Kind::Changed, namedPage},
        {"replaced by rename",
         [](Scene& s) {
             const QString made = s.pages + "/made.tmp";
             return killed(s) && testfiles::write(made, s.user) &&
                    ::rename(QFile::encodeName(made).constData(), QFile::encodeName(s.page()).constData()) == 0;
         },
         openedPage, listedPages, Holds::User, Holds::Old, Left::Nothing, Kind::PutBack,
         [](Scene& s, Entry) { return s.twin(); }},
        // The file written had two names: this look cannot know that both went.
        {"deleted", [](Scene& s) { return killed(s) && unlinkFile(s.page()) && unlinkFile(s.twin()); }, nullptr,
         listedPages, Holds::Missing, Holds::Missing, Left::Backup, Kind::Elsewhere, namedPage, ownFolder() + "/.~qpk"},
        // Made before the old file goes, so that it cannot take its inode.
        {"deleted and made again",
         [](Scene& s) {
             const QString made = s.pages + "/made.tmp";
             return killed(s) && testfiles::write(made, s.user) && unlinkFile(s.page()) && unlinkFile(s.twin()) &&
                    ::rename(QFile::encodeName(made).constData(), QFile::encodeName(s.page()).constData()) == 0;
         },
         openedPage, listedPages, Holds::User, Holds::Missing, Left::Backup, Kind::Elsewhere, namedPage,
         ownFolder() + "/.~qpk"},
        {"folder renamed",
         [](Scene& s) {
             const QString moved = s.root.filePath("renamed");
             if (!killed(s) || !QDir().rename(s.pages, moved))
                 return false;
             s.pages = moved;
             return true;
         },
         openedPage, listedPages, Holds::Old, Holds::Old, Left::Nothing, Kind::PutBack, namedPage},
        {"an old-form backup",
         [](Scene& s) {
             const QByteArray name = ".~qpb" + QByteArray::number(finishedProcess()) + "-77-abcdef~page.htm";
             return testfiles::write(s.page(), s.user) && hardLink(s.page(), s.twin()) &&
                    testfiles::write(s.pages + '/' + QFile::decodeName(name), s.old);
         },
         openedPage, listedPages, Holds::User, Holds::User, Left::Aside, Kind::OldForm, namedPage},
        {"an old-form backup made through the page's other name",
         [](Scene& s) {
             const QByteArray name = ".~qpb" + QByteArray::number(finishedProcess()) + "-77-abcdef~twin.htm";
             return testfiles::write(s.page(), s.user) && hardLink(s.page(), s.twin()) &&
                    testfiles::write(s.pages + '/' + QFile::decodeName(name), s.old);
         },
         openedPage, listedPages, Holds::User, Holds::User, Left::Aside, Kind::OldForm,
         [](Scene& s, Entry e) { return e == Entry::Open ? s.page() : s.twin(); }},
        {"a 250-byte name",
         [](Scene& s) {
             s.pageName = QString(246, 'a') + ".htm";
             return killed(s);
         },
         openedPage, listedPages, Holds::Old, Holds::Old, Left::Nothing, Kind::PutBack, namedPage},
        {"the longest name of Japanese characters",
         [](Scene& s) {
             s.pageName = QString(83, QChar(0x9801)) + ".htm";  // 253 bytes
             return killed(s);
         },
         openedPage, listedPages, Holds::Old, Holds::Old, Left::Nothing, Kind::PutBack, namedPage},
        {"a hard link in another folder",
         [](Scene& s) {
             s.twinFolder = s.root.filePath("other");
             return killed(s);
         },
         [](Scene& s) { return s.twin(); }, [](Scene& s) { return s.twinFolder; }, Holds::Old, Holds::Old,
         Left::Nothing, Kind::PutBack, namedPage},
        // The torn file is left to be put back when met under its other name.
        {"a hard link in another folder, the page replaced by rename",
         [](Scene& s) {
             const QString made = s.pages + "/made.tmp";
             return killedWithOutsideTwin(s) && testfiles::write(made, s.user) &&
                    ::rename(QFile::encodeName(made).constData(), QFile::encodeName(s.page()).constData()) == 0;
         },
         openedPage, listedPages, Holds::User, Holds::Torn, Left::Backup, Kind::Elsewhere, namedPage,
         ownFolder() + "/.~qpk"},
        {"a hard link in another folder, the page deleted",
         [](Scene& s) { return killedWithOutsideTwin(s) && unlinkFile(s.page()); }, nullptr, listedPages,
         Holds::Missing, Holds::Torn, Left::Backup, Kind::Elsewhere, namedPage, ownFolder() + "/.~qpk"},
        {"a live writer in another process", [](Scene& s) { return s.setUp(true); }, openedPage, listedPages,
         Holds::Torn, Holds::Torn, Left::Backup, Kind::Busy, namedPage},
    };
    return table;
}

int backupsLeft(const Scene& s) {
    int n = 0;
    for (const QString& folder : {s.pages, ownFolder()})
        n += hidden(folder, ".~qpk").size() + hidden(folder, ".~qpb").size();
    return n;
}

// The file a notice says the earlier text was set aside in.
QString setAsideIn(const QString& notice) {
    static const QRegularExpression kept("kept in (.+?)(; it was not put back)?\\.$");
    return kept.match(notice).captured(1);
}

// The locators in the program's own folder that lead into the scene's folders.
int locatorsLeft(const Scene& s) {
    const QString own = QFile::decodeName(TempFiles::backupFolder(false));
    int n = 0;
    for (const QString& name : hidden(own, ".~qpl"))
        n += QFile::decodeName(testfiles::read(own + '/' + name)).startsWith(s.root.path());
    return n;
}

// Looks again the way `entry` says: opening `page`, or listing or walking
// `folder`. What the look found; what a walk told goes to `heard`.
PageBackup::Outcome lookAgain(Entry entry, const QString& page, const QString& folder, QStringList* heard) {
    PageBackup::Outcome outcome;
    switch (entry) {
    case Entry::Open:
        outcome = PageBackup::settlePage(page);
        break;
    case Entry::Listing:
        listFolderSorted(folder, &outcome);
        break;
    case Entry::Walk: {
        QTemporaryDir out;
        copyTree(folder, out.path(), CopyOptions{});
        *heard = PageBackup::takeRestored();
        break;
    }
    }
    return outcome;
}

}  // namespace

// After a real kill inside a write in place and each thing that can happen
// to the page next, each way the program looks at it again keeps the
// user's text, puts back only a torn page and names every backup it keeps.
TEST(PageBackup, AKilledWriteInPlaceThenAnyChangeKeepsTheUsersTextThroughEveryEntry) {
    for (const Row& row : rows()) {
        for (const Entry entry : {Entry::Open, Entry::Listing, Entry::Walk}) {
            const std::string where = std::string(row.what) + " / entry " + std::to_string(int(entry));
            if (entry == Entry::Open && !row.opened)
                continue;  // nothing left to open
            Scene s;
            ASSERT_TRUE(row.setUp(s)) << where;
            PageBackup::takeRestored();
            ASSERT_EQ(backupsLeft(s), 1) << where;

            const bool question = row.heard == Kind::Changed;
            const Left left = row.left != Left::Asked ? row.left : entry == Entry::Walk ? Left::Backup : Left::Aside;
            ScriptedPrompts prompts;
            QStringList heard;
            const bool open = entry == Entry::Open;
            PageBackup::Outcome outcome =
                lookAgain(entry, open ? row.opened(s) : QString(), open ? QString() : row.listed(s), &heard);
            if (entry != Entry::Walk) {
                if (row.heard != Kind::Busy)
                    prompts.answer(question ? ScriptedPrompts::Escape : 1);
                if (question)
                    prompts.answer(1);  // where the earlier text was set aside
                PageBackup::present(outcome);
                heard = prompts.headlines();
                EXPECT_TRUE(prompts.allAnswered()) << where;
            }

            EXPECT_EQ(testfiles::read(s.page()), s.bytes(row.page)) << where;
            EXPECT_EQ(QFileInfo::exists(s.page()), row.page != Holds::Missing) << where;
            EXPECT_EQ(testfiles::read(s.twin()), s.bytes(row.twin)) << where;
            EXPECT_EQ(backupsLeft(s), left == Left::Backup ? 1 : 0) << where;
            if (left != Left::Backup) {
                EXPECT_EQ(locatorsLeft(s), 0) << where;
            }
            const QString named = row.named(s, entry);
            if (row.heard == Kind::Busy) {
                EXPECT_EQ(outcome.busy(), entry == Entry::Open) << where;
                EXPECT_EQ(heard, QStringList()) << where;
                continue;
            }
            ASSERT_EQ(heard.size(), question && entry != Entry::Walk ? 2 : 1)
                << where << " " << heard.join('|').toStdString();
            const QString expected = [&] {
                switch (*row.heard) {
                case Kind::PutBack:
                    return named + " was put back as it was before a save that did not finish.";
                case Kind::Changed:
                    return named + " was changed after a save that did not finish";
                case Kind::Gone:
                    return named + " is gone since a save that did not finish";
                case Kind::OldForm:
                    return named + ": a copy from before a save that did not finish";
                case Kind::Elsewhere:
                    return "The file a save of " + named + " was writing has other names, none of them here";
                default:
                    return QString();
                }
            }();
            EXPECT_TRUE(heard[0].startsWith(expected)) << where << ": " << heard[0].toStdString();
            if (left == Left::Backup && !question) {
                const QString keptIn = row.keptIn.startsWith('/') ? row.keptIn : s.pages + '/' + row.keptIn;
                EXPECT_TRUE(heard[0].contains("kept in " + keptIn)) << where << ": " << heard[0].toStdString();
            }
            if (left == Left::Aside) {
                // Named once where it now lies, under the page's own name.
                const QString aside = setAsideIn(heard.back());
                EXPECT_TRUE(aside.startsWith(QFile::decodeName(PageBackup::keptFolder(false)) + '/' +
                                             QFileInfo(named).completeBaseName()))
                    << where << ": " << heard.back().toStdString();
                EXPECT_EQ(testfiles::read(aside), s.old) << where;
                if (question) {
                    EXPECT_EQ(heard[1], "The earlier text of " + named + " is kept in " + aside + ".") << where;
                }
            }
            if (question && entry != Entry::Walk) {
                const Prompts::Alert asked = prompts.alerts().at(0);
                EXPECT_EQ(asked.action, "Keep Current") << where;
                EXPECT_EQ(asked.alternate, "Put Back Earlier Text") << where;
                EXPECT_TRUE(asked.explanation.contains(s.pages + "/.~qpk")) << where;
            }
            if (question && entry == Entry::Walk) {
                EXPECT_TRUE(heard[0].contains("kept in " + s.pages + "/.~qpk")) << where;
            }
        }
    }
}

// A real kill at each step of a write in place, then each thing another
// program can do to the page, then each way the program looks again: the
// torn page is put back in every row the writer could have left it, and
// the user's bytes are kept and named in every other row.
TEST(PageBackup, AKillAtEachStepOfAWriteInPlaceThenEachOutsideChangeKeepsExactlyTheUsersBytes) {
    using namespace tornpages;
    for (const Kill& kill : kills()) {
        for (const Then then : thens()) {
            for (const Entry entry : {Entry::Open, Entry::Listing, Entry::Walk}) {
                const std::string where =
                    std::string(kill.what) + " / " + nameOf(then) + " / entry " + std::to_string(int(entry));
                if (entry == Entry::Open && then == Then::Deleted)
                    continue;  // nothing left to open
                tornpages::Scene s;
                std::string why;
                ASSERT_TRUE(s.setUp(kill, then, &why)) << where << ": " << why;
                PageBackup::takeRestored();
                ScriptedPrompts prompts;
                QStringList heard;
                PageBackup::Outcome outcome = lookAgain(entry, s.page, s.folder, &heard);
                if (entry != Entry::Walk) {
                    if (s.heard(then) != Heard::Nothing)
                        prompts.answer(s.heard(then) == Heard::Changed ? ScriptedPrompts::Escape : 1);
                    if (s.heard(then) == Heard::Changed)
                        prompts.answer(1);  // where the earlier text was set aside
                    PageBackup::present(outcome);
                    heard = prompts.headlines();
                    EXPECT_TRUE(prompts.allAnswered()) << where;
                }
                const std::optional<QByteArray> page = s.pageAfter(then);
                EXPECT_EQ(QFileInfo::exists(s.page), page.has_value()) << where;
                EXPECT_TRUE(testfiles::read(s.page) == page.value_or(QByteArray())) << where;
                EXPECT_TRUE(testfiles::read(s.twin) == s.twinAfter(then).value_or(QByteArray())) << where;
                // Keep Current, the answer given, is final: the backup goes.
                const bool kept = s.heard(then) == Heard::Changed && entry != Entry::Walk;
                EXPECT_EQ(s.backupsBeside(), s.backupKept(then) && !kept ? 1 : 0) << where;
                if (s.heard(then) == Heard::Nothing) {
                    EXPECT_EQ(heard, QStringList()) << where;
                    continue;
                }
                ASSERT_EQ(heard.size(), kept ? 2 : 1) << where << ": " << heard.join('|').toStdString();
                EXPECT_TRUE(heard[0].startsWith(s.noticeStart(then))) << where << ": " << heard[0].toStdString();
                if (kept) {
                    const QString aside = setAsideIn(heard[1]);
                    EXPECT_EQ(heard[1], "The earlier text of " + s.page + " is kept in " + aside + ".") << where;
                    EXPECT_EQ(testfiles::read(aside), s.old) << where;
                }
            }
        }
    }
}

// Once the live writer is gone, its torn page is put back by the next look.
TEST(PageBackup, ALiveWritersPageIsPutBackOnceItIsGone) {
    Scene s;
    ASSERT_TRUE(s.setUp(true));
    EXPECT_TRUE(PageBackup::settlePage(s.page()).busy());
    endChild(std::exchange(s.writer, -1));
    const PageBackup::Outcome outcome = PageBackup::settlePage(s.page());
    EXPECT_EQ(outcome.notices(), QStringList{s.page() + " was put back as it was before a save that did not finish."});
    EXPECT_EQ(testfiles::read(s.page()), s.old);
    EXPECT_EQ(backupsLeft(s), 0);
}

// Answering the question with the earlier text puts it back, but only over
// the text the user was shown.
TEST(PageBackup, PuttingTheEarlierTextBackNeedsThePageAsShown) {
    for (const bool changedAgain : {false, true}) {
        Scene s;
        ASSERT_TRUE(s.setUp(false));
        ASSERT_TRUE(rewriteInPlace(s.page(), s.user));
        const PageBackup::Outcome outcome = PageBackup::settleFolder(QFile::encodeName(s.pages));
        ASSERT_EQ(outcome.items.size(), 1);
        ASSERT_EQ(outcome.items[0].kind, Kind::Changed);
        if (changedAgain) {
            ASSERT_TRUE(rewriteInPlace(s.page(), "newest"));
        }
        ScriptedPrompts prompts;
        prompts.answer(3);
        if (changedAgain)
            prompts.answer(1);
        PageBackup::present(outcome);
        EXPECT_TRUE(prompts.allAnswered());
        EXPECT_EQ(testfiles::read(s.page()), changedAgain ? QByteArray("newest") : s.old);
        EXPECT_EQ(backupsLeft(s), changedAgain ? 1 : 0);
        if (changedAgain) {
            EXPECT_EQ(prompts.headlines().value(1), "The earlier text of " + s.page() + " could not be put back.");
        }
    }
}

// A backup in the program's own folder (the page's folder takes no new
// file) is found by the page's device and inode after the folder is renamed.
TEST(PageBackup, ABackupInTheProgramsFolderOutlivesAFolderRename) {
    Scene s;
    ASSERT_TRUE(testfiles::write(s.page(), s.old));
    const QString own = QFile::decodeName(TempFiles::backupFolder(true));
    const int before = hidden(own, ".~qpk").size();
    {
        testfiles::ImmutableFolder locked(s.pages);
        if (!locked.held)
            GTEST_SKIP() << "folders cannot be made immutable here";
        ASSERT_TRUE(testfiles::killInsideWriteInPlace(s.page(), s.fresh));
    }
    ASSERT_EQ(hidden(own, ".~qpk").size(), before + 1);
    const QString moved = s.root.filePath("renamed");
    ASSERT_TRUE(QDir().rename(s.pages, moved));
    PageBackup::takeRestored();
    listFolderSorted(moved);
    EXPECT_EQ(testfiles::read(moved + "/page.htm"), s.old);
    EXPECT_EQ(PageBackup::takeRestored(),
              QStringList{moved + "/page.htm was put back as it was before a save that did not finish."});
    EXPECT_EQ(hidden(own, ".~qpk").size(), before);
}

// What a killed overwrite from the start can leave, and what it cannot:
// the writer cuts the old tail only once all the new bytes are down, so
// nothing shorter than the old bytes but the new bytes themselves.
TEST(PageBackup, TornMeansExactlyWhatTheWriterInPlaceCanLeave) {
    const QByteArray old = "0123456789";
    struct Case {
        QByteArray now;
        QByteArray fresh;
        bool torn;
    };
    const Case cases[] = {
        {"0123456789", "abcd", true},     // the old bytes
        {"ab23456789", "abcd", true},     // new up to 2, then old
        {"abcd456789", "abcd", true},     // all new, old tail not yet cut
        {"abcd", "abcd", true},           // the new bytes
        {"abcdefghijkl", "abcdefghijkl", true},
        {"abcdefghijk", "abcdefghijkl", true},  // a prefix of longer new bytes, past the old end
        {"abcdefghij", "abcdefghijkl", true},   // new up to the old end
        {"ab2345", "abcd", false},        // a torn page shortened since
        {"abcd45678", "abcd", false},     // the new bytes, then a shortened old tail
        {"012345", "abcd", false},        // the old bytes shortened
        {"abcdefgh", "abcdefghijkl", false},    // a prefix of the new bytes shorter than the old
        {"abcdefghijkX", "abcdefghijkl", false},
        {"ab23x56789", "abcd", false},    // a byte neither wrote
        {"xx23456789", "abcd", false},
        {"0123456789z", "abcd", false},   // longer than either
        {"", "abcd", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PageBackup::isTorn(c.now, old, c.fresh), c.torn) << c.now.constData();
    }
}

// The question as the user sees it under each desktop's button layout: both
// choices inside the box and whole, Keep Current the default and what
// Escape gives, both texts named. QP_SCREENSHOTS=<folder> saves pictures.
TEST(PageBackup, TheQuestionShowsBothChoicesWholeUnderEveryButtonLayout) {
    Scene s;
    ASSERT_TRUE(s.setUp(false));
    ASSERT_TRUE(rewriteInPlace(s.page(), s.user));
    ScriptedPrompts prompts;
    prompts.answer(ScriptedPrompts::Escape);
    prompts.answer(1);  // where the earlier text was set aside
    PageBackup::present(PageBackup::settleFolder(QFile::encodeName(s.pages)));
    ASSERT_EQ(prompts.alerts().size(), 2u);
    const Prompts::Alert asked = prompts.alerts().at(0);
    EXPECT_EQ(Prompts::escapeAnswer(asked), 1);  // Keep Current
    const QString shots = qEnvironmentVariable("QP_SCREENSHOTS");
    const QString before = QApplication::style()->name();
    const auto layouts = {std::pair{QDialogButtonBox::WinLayout, "plain"}, std::pair{QDialogButtonBox::KdeLayout, "kde"},
                          std::pair{QDialogButtonBox::GnomeLayout, "gnome"}};
    for (const auto& [layout, name] : layouts) {
        QApplication::setStyle(new LayoutStyle(layout));
        std::unique_ptr<QMessageBox> box(QtPrompts::buildAlert(asked));
        box->show();
        QCoreApplication::processEvents();
        const QRect inside = box->rect();
        QList<QRect> taken;
        QStringList captions;
        for (QAbstractButton* b : box->buttons()) {
            const QRect at(b->mapTo(box.get(), QPoint(0, 0)), b->size());
            EXPECT_TRUE(inside.contains(at)) << name;
            EXPECT_GE(b->width(), b->sizeHint().width()) << name << " " << b->text().toStdString();
            for (const QRect& other : taken)
                EXPECT_FALSE(other.intersects(at)) << name;
            taken << at;
            captions << QString(b->text()).remove(QLatin1Char('&'));
        }
        captions.sort();
        EXPECT_EQ(captions, QStringList({"Keep Current", "Put Back Earlier Text"})) << name;
        ASSERT_NE(box->defaultButton(), nullptr);
        EXPECT_EQ(box->defaultButton()->text().remove(QLatin1Char('&')), "Keep Current") << name;
        bool namesBoth = false;
        for (QLabel* label : box->findChildren<QLabel*>())
            if (label->isVisible() && label->text().contains(s.pages + "/.~qpk")) {
                namesBoth = true;
                EXPECT_LE(label->heightForWidth(label->width()), label->height()) << name;
            }
        EXPECT_TRUE(namesBoth) << name;
        if (!shots.isEmpty())
            box->grab().save(shots + "/backup-question-" + name + ".png");
    }
    QApplication::setStyle(before);
}

// A put-back killed at any offset leaves the old bytes over the start of
// the torn page; the next look puts the old bytes back all the same, also
// after a second put-back was killed too.
TEST(PageBackup, APutBackKilledAtAnyOffsetIsFinishedByTheNextLook) {
    using namespace tornpages;
    struct Row {
        const char* what;
        std::vector<qsizetype> killedAt;  // where each put-back in turn is killed
    };
    const Row rows[] = {
        {"killed after one piece", {kPiece}},
        {"killed after two pieces", {2 * kPiece}},
        {"killed twice", {2 * kPiece, kPiece}},
    };
    const Kill torn{"past the old end", AtomicWriteStep::Overwrite, 3, true};
    for (const Row& row : rows) {
        for (const Entry entry : {Entry::Open, Entry::Listing, Entry::Walk}) {
            const std::string where = std::string(row.what) + " / entry " + std::to_string(int(entry));
            tornpages::Scene s;
            std::string why;
            ASSERT_TRUE(s.setUp(torn, Then::Nothing, &why)) << where << ": " << why;
            ASSERT_FALSE(s.whole()) << where;
            QByteArray expected = s.left;
            for (const qsizetype at : row.killedAt) {
                const pid_t child = testfiles::stoppedChild([&] {
                    PageBackup::PutBackStep = [at](qsizetype piece) {
                        if (piece == at)
                            ::raise(SIGSTOP);
                    };
                    PageBackup::settlePage(s.page);
                });
                ASSERT_GT(child, 0) << where;
                ASSERT_TRUE(testfiles::killStopped(child)) << where;
                // The put-back writes the old bytes from the start over what it found.
                expected = s.old.left(at) + expected.mid(at);
                ASSERT_EQ(testfiles::read(s.page), expected) << where;
            }
            PageBackup::takeRestored();
            ScriptedPrompts prompts;
            QStringList heard;
            PageBackup::Outcome outcome = lookAgain(entry, s.page, s.folder, &heard);
            if (entry != Entry::Walk) {
                prompts.answer(1);
                PageBackup::present(outcome);
                heard = prompts.headlines();
            }
            EXPECT_EQ(testfiles::read(s.page), s.old) << where;
            EXPECT_EQ(testfiles::read(s.twin), s.old) << where;
            EXPECT_EQ(heard, QStringList{s.page + " was put back as it was before a save that did not finish."})
                << where;
            EXPECT_EQ(s.backupsBeside(), 0) << where;
        }
    }
}

// A write in place whose last sync fails puts the old bytes back over the
// new ones, already cut shorter than the old; that put-back killed, past the
// new bytes' end or before it, is finished by the next look too.
TEST(PageBackup, APutBackAfterAFailedSyncKilledAtAnyOffsetIsFinishedByTheNextLook) {
    using tornpages::kPiece;
    QByteArray old;
    for (int i = 0; old.size() < (150 << 10); ++i)
        old += "<p>old line " + QByteArray::number(i) + "</p>\n";
    QByteArray fresh;
    for (int i = 0; fresh.size() < (100 << 10); ++i)
        fresh += "<p>the new text, line " + QByteArray::number(i) + "</p>\n";
    for (const qsizetype at : {kPiece, 2 * kPiece}) {
        const std::string where = "killed at " + std::to_string(at);
        QTemporaryDir dir;
        const QString page = dir.filePath("page.htm");
        const QString twin = dir.filePath("twin.htm");
        ASSERT_TRUE(testfiles::write(page, old));
        ASSERT_EQ(::link(QFile::encodeName(page).constData(), QFile::encodeName(twin).constData()), 0);
        const pid_t child = testfiles::stoppedChild([&] {
            bool cut = false;
            QPGlobals::AtomicWriteFault = [&cut](QPGlobals::AtomicWriteStep step) {
                cut = cut || step == QPGlobals::AtomicWriteStep::Cut;
                return cut && step == QPGlobals::AtomicWriteStep::Sync ? EIO : 0;
            };
            PageBackup::PutBackStep = [at](qsizetype piece) {
                if (piece == at)
                    ::raise(SIGSTOP);
            };
            QPGlobals::writeFileAtomic(page, fresh);
        });
        ASSERT_GT(child, 0) << where;
        ASSERT_TRUE(testfiles::killStopped(child)) << where;
        ASSERT_EQ(testfiles::read(page), old.left(at) + fresh.mid(at)) << where;
        const PageBackup::Outcome outcome = PageBackup::settlePage(page);
        EXPECT_EQ(outcome.notices(), QStringList{page + " was put back as it was before a save that did not finish."})
            << where;
        EXPECT_EQ(testfiles::read(page), old) << where;
        EXPECT_EQ(testfiles::read(twin), old) << where;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList({"page.htm", "twin.htm"}))
            << where;
    }
}

// A backup's record is untrusted: lengths that do not add up to what the
// file holds, however large, make no record (nothing is put back), while a
// record that adds up is put back.
TEST(PageBackup, ARecordWhoseLengthsDoNotAddUpIsNoRecord) {
    struct Row {
        const char* what;
        QByteArray oldLength;  // empty: the true one
        QByteArray newLength;
        bool putBack;
    };
    const Row rows[] = {
        {"the true lengths", {}, {}, true},
        {"lengths whose sum overflows", "9223372036854775000", "9223372036854775000", false},
        {"an old length past the file", "9223372036854775807", "0", false},
        {"a negative new length", {}, "-1", false},
    };
    const QByteArray old = "<p>old page</p>\n";
    const QByteArray fresh = "<p>new page, longer than the old</p>\n";
    for (const Row& row : rows) {
        QTemporaryDir dir;
        const QString page = dir.filePath("page.htm");
        const QByteArray torn = fresh.left(8) + old.mid(8);
        ASSERT_TRUE(testfiles::write(page, torn)) << row.what;
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(page).constData(), &st), 0);
        QByteArray text = "~qp backup 1\n";
        text += "device " + QByteArray::number(quint64(st.st_dev)) + '\n';
        text += "inode " + QByteArray::number(quint64(st.st_ino)) + '\n';
        text += "old " + (row.oldLength.isEmpty() ? QByteArray::number(old.size()) : row.oldLength) + '\n';
        text += "new " + (row.newLength.isEmpty() ? QByteArray::number(fresh.size()) : row.newLength) + '\n';
        text += "sha256 " + QCryptographicHash::hash(fresh, QCryptographicHash::Sha256).toHex() + '\n';
        text += "name " + QFile::encodeName(page).toBase64() + '\n';
        text += "check " + QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex() + '\n';
        const QByteArray backup = old + fresh + text + "~qp record " +
                                  QByteArray::number(text.size()).rightJustified(10, '0') + '\n';
        const QString backupPath =
            dir.filePath(QFile::decodeName(TempFiles::hiddenBase("page.htm", TempFiles::kBackup)));
        ASSERT_TRUE(testfiles::write(backupPath, backup)) << row.what;
        PageBackup::settlePage(page);
        EXPECT_EQ(testfiles::read(page), row.putBack ? old : torn) << row.what;
        EXPECT_EQ(QFileInfo::exists(backupPath), !row.putBack) << row.what;
    }
}

namespace {

// Looks at `pages` as a fresh start of the program would: each page opened,
// the folder listed and walked; what the user would hear of.
QStringList toldAtStart(const QString& pages) {
    ScriptedPrompts prompts;
    PageBackup::Outcome outcome;
    for (const QFileInfo& page : QDir(pages).entryInfoList(QDir::Files))
        outcome += PageBackup::settlePage(page.filePath());
    listFolderSorted(pages, &outcome);
    PageBackup::takeRestored();
    QTemporaryDir out;
    copyTree(pages, out.path(), CopyOptions{});
    QStringList told = PageBackup::takeRestored();
    PageBackup::present(outcome);
    return told + prompts.headlines();
}

}  // namespace

// The second start of the program that the test below runs in a process of
// its own; skipped when not started by it.
TEST(PageBackupRestart, SecondStart) {
    const QString pages = qEnvironmentVariable("QP_RESTART_PAGES");
    if (pages.isEmpty())
        GTEST_SKIP() << "started by KeepCurrentAndWhatWasNamedOnceAreNotHeardOfAfterARestart";
    qputenv("XDG_DATA_HOME", qgetenv("QP_RESTART_DATA"));
    for (const QString& line : toldAtStart(pages))
        std::printf("told: %s\n", qPrintable(line));
    std::fflush(stdout);
}

// Keep Current is final, and what is named without a question is named
// once: the program started again asks nothing and names nothing.
TEST(PageBackup, KeepCurrentAndWhatWasNamedOnceAreNotHeardOfAfterARestart) {
    struct Case {
        const char* what;
        std::function<bool(Scene&)> setUp;
        Entry first;
        std::vector<int> answers;  // the first look's
    };
    const auto changed = [](Scene& s) { return killed(s) && rewriteInPlace(s.page(), s.user); };
    const auto oldForm = [](Scene& s) {
        const QByteArray name = ".~qpb" + QByteArray::number(finishedProcess()) + "-77-abcdef~page.htm";
        return testfiles::write(s.page(), s.user) && testfiles::write(s.pages + '/' + QFile::decodeName(name), s.old);
    };
    const auto elsewhere = [](Scene& s) { return killedWithOutsideTwin(s) && unlinkFile(s.page()); };
    const Case cases[] = {
        {"changed since, Keep Current on opening", changed, Entry::Open, {ScriptedPrompts::Escape, 1}},
        {"changed since, Keep Current on listing", changed, Entry::Listing, {1, 1}},
        {"an old-form backup, named by a listing", oldForm, Entry::Listing, {1}},
        {"an old-form backup, named by a walk", oldForm, Entry::Walk, {}},
        {"the file's other name elsewhere, named by a walk", elsewhere, Entry::Walk, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        ASSERT_TRUE(c.setUp(s));
        PageBackup::takeRestored();
        const QByteArray current = testfiles::read(s.page());
        {
            ScriptedPrompts prompts;
            for (const int answer : c.answers)
                prompts.answer(answer);
            PageBackup::Outcome outcome;
            QStringList heard;
            if (c.first == Entry::Open) {
                outcome = PageBackup::settlePage(s.page());
            } else if (c.first == Entry::Listing) {
                listFolderSorted(s.pages, &outcome);
            } else {
                QTemporaryDir out;
                copyTree(s.pages, out.path(), CopyOptions{});
                heard = PageBackup::takeRestored();
            }
            PageBackup::present(outcome);
            heard += prompts.headlines();
            ASSERT_EQ(size_t(heard.size()), c.answers.empty() ? 1u : c.answers.size()) << heard.join('|').toStdString();
            EXPECT_TRUE(prompts.allAnswered());
        }
        EXPECT_EQ(testfiles::read(s.page()), current);
        // The same process, its question memory aside: nothing is left to find.
        EXPECT_TRUE(PageBackup::settlePage(s.page()).items.isEmpty());
        EXPECT_TRUE(PageBackup::settleFolder(QFile::encodeName(s.pages)).items.isEmpty());

        QProcess again;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QP_RESTART_PAGES", s.pages);
        env.insert("QP_RESTART_DATA", qEnvironmentVariable("XDG_DATA_HOME"));
        again.setProcessEnvironment(env);
        again.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PageBackupRestart.SecondStart"});
        ASSERT_TRUE(again.waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(again.readAllStandardOutput());
        EXPECT_EQ(again.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(again.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        EXPECT_FALSE(output.contains("told: ")) << output.toStdString();
        EXPECT_EQ(testfiles::read(s.page()), current);
    }
}

// A torn file whose name in the page's folder was replaced is named by what
// it is, and put back when it is met under its other name: opened or listed.
TEST(PageBackup, ATornFileWithAnotherNameIsPutBackWhenMetUnderIt) {
    for (const Entry entry : {Entry::Open, Entry::Listing}) {
        SCOPED_TRACE(entry == Entry::Open ? "opened" : "listed");
        Scene s;
        ASSERT_TRUE(killedWithOutsideTwin(s));
        const QString made = s.pages + "/made.tmp";
        ASSERT_TRUE(testfiles::write(made, s.user));
        ASSERT_EQ(::rename(QFile::encodeName(made).constData(), QFile::encodeName(s.page()).constData()), 0);
        PageBackup::Outcome listed;
        listFolderSorted(s.pages, &listed);
        ASSERT_EQ(listed.items.size(), 1);
        EXPECT_EQ(listed.items[0].kind, Kind::Elsewhere);
        EXPECT_EQ(testfiles::read(s.twin()), s.torn);

        PageBackup::Outcome met;
        if (entry == Entry::Open)
            met = PageBackup::settlePage(s.twin());
        else
            listFolderSorted(s.twinFolder, &met);
        EXPECT_EQ(met.notices(), QStringList{s.twin() + " was put back as it was before a save that did not finish."});
        EXPECT_EQ(testfiles::read(s.twin()), s.old);
        EXPECT_EQ(testfiles::read(s.page()), s.user);
        EXPECT_EQ(backupsLeft(s), 0);
    }
}

// A page this process is writing is named as being written by the program's
// own run, not by another program; once written, nothing is left to name.
TEST(PageBackup, APageThisProgramIsWritingIsNamedAsItsOwnRun) {
    Scene s;
    ASSERT_TRUE(testfiles::write(s.page(), s.old));
    ASSERT_TRUE(hardLink(s.page(), s.twin()));
    PageBackup::Outcome during;
    QPGlobals::AtomicWriteFault = [&](QPGlobals::AtomicWriteStep step) {
        if (step == QPGlobals::AtomicWriteStep::Cut)
            during = PageBackup::settlePage(s.page());
        return 0;
    };
    const bool written = QPGlobals::writeFileAtomic(s.page(), s.fresh).written();
    QPGlobals::AtomicWriteFault = nullptr;
    ASSERT_TRUE(written);
    ASSERT_TRUE(during.busy());
    ASSERT_EQ(during.items.size(), 1);
    EXPECT_EQ(during.items[0].notice(), s.page() + " is being written by a run of Quillpath under way.");
    EXPECT_TRUE(PageBackup::settlePage(s.page()).items.isEmpty());
    EXPECT_EQ(testfiles::read(s.twin()), s.fresh);

    // The same backup held by a writer in another process is another program's.
    Scene other;
    ASSERT_TRUE(other.setUp(true));
    const PageBackup::Outcome seen = PageBackup::settlePage(other.page());
    ASSERT_TRUE(seen.busy());
    EXPECT_EQ(seen.items[0].notice(), other.page() + " is being written by another program.");
}

// A locator is whole once it has its name; an empty one that a writer
// killed as it made it left behind is removed by the next look, while a
// running writer's stays.
TEST(PageBackup, AnEmptyLocatorLeftByAKilledWriterIsRemoved) {
    Scene s;
    ASSERT_TRUE(s.setUp(false));
    EXPECT_EQ(locatorsLeft(s), 1);  // it names the backup beside the page
    const QString own = ownFolder();
    const QString gone = ".~qpl" + QString::number(finishedProcess()) + "-77-abcdef~1-2";
    const QString running = QFile::decodeName(TempFiles::hiddenBase("1-3", TempFiles::kLocator));
    for (const bool listing : {false, true}) {
        SCOPED_TRACE(listing ? "listing" : "opening");
        ASSERT_TRUE(testfiles::write(own + '/' + gone, {}));
        ASSERT_TRUE(testfiles::write(own + '/' + running, {}));
        PageBackup::Outcome outcome;
        QTemporaryDir elsewhere;
        if (listing)
            listFolderSorted(elsewhere.path(), &outcome);
        else
            outcome = PageBackup::settlePage(s.pages + "/none.htm");
        EXPECT_FALSE(QFileInfo::exists(own + '/' + gone));
        EXPECT_TRUE(QFileInfo::exists(own + '/' + running));
        EXPECT_TRUE(outcome.items.isEmpty());
    }
    EXPECT_EQ(locatorsLeft(s), 1);
}
