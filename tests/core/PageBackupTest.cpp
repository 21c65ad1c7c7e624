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
#include <QPushButton>
#include <QStyle>
#include <QFile>
#include <QTemporaryDir>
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

struct Row {
    const char* what;
    std::function<bool(Scene&)> setUp;   // makes the kill and what followed
    std::function<QString(Scene&)> opened;  // the page opened; empty: none to open
    std::function<QString(Scene&)> listed;  // the folder listed and walked
    Holds page;
    Holds twin;
    bool backupKept;
    std::optional<Kind> heard;  // what the user hears of
    std::function<QString(Scene&)> named;  // the page named
};

QString listedPages(Scene& s) {
    return s.pages;
}
QString openedPage(Scene& s) {
    return s.page();
}
QString namedPage(Scene& s) {
    return s.page();
}

bool killed(Scene& s) {
    return s.setUp(false);
}

const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {"nothing changed", killed, openedPage, listedPages, Holds::Old, Holds::Old, false, Kind::PutBack,
         namedPage},
        {"rewritten in place",
         [](Scene& s) { return killed(s) && rewriteInPlace(s.page(), s.user); }, openedPage, listedPages,
         Holds::User, Holds::User, true, Kind::Changed, namedPage},
        {"written through its other link",
         [](Scene& s) { return killed(s) && rewriteInPlace(s.twin(), s.user); }, openedPage, listedPages,
         Holds::User, Holds::User, true, Kind::Changed, namedPage},
        {"replaced by rename",
         [](Scene& s) {
             const QString made = s.pages + "/made.tmp";
             return killed(s) && testfiles::write(made, s.user) &&
                    ::rename(QFile::encodeName(made).constData(), QFile::encodeName(s.page()).constData()) == 0;
         },
         openedPage, listedPages, Holds::User, Holds::Old, false, Kind::PutBack, [](Scene& s) { return s.twin(); }},
        {"deleted", [](Scene& s) { return killed(s) && unlinkFile(s.page()) && unlinkFile(s.twin()); }, nullptr,
         listedPages, Holds::Missing, Holds::Missing, true, Kind::Gone, namedPage},
        {"deleted and made again",
         [](Scene& s) {
             return killed(s) && unlinkFile(s.page()) && unlinkFile(s.twin()) && testfiles::write(s.page(), s.user);
         },
         openedPage, listedPages, Holds::User, Holds::Missing, true, Kind::Changed, namedPage},
        {"folder renamed",
         [](Scene& s) {
             const QString moved = s.root.filePath("renamed");
             if (!killed(s) || !QDir().rename(s.pages, moved))
                 return false;
             s.pages = moved;
             return true;
         },
         openedPage, listedPages, Holds::Old, Holds::Old, false, Kind::PutBack, namedPage},
        {"an old-form backup",
         [](Scene& s) {
             const QByteArray name = ".~qpb" + QByteArray::number(finishedProcess()) + "-77-abcdef~page.htm";
             return testfiles::write(s.page(), s.user) && hardLink(s.page(), s.twin()) &&
                    testfiles::write(s.pages + '/' + QFile::decodeName(name), s.old);
         },
         openedPage, listedPages, Holds::User, Holds::User, true, Kind::OldForm, namedPage},
        {"a 250-byte name",
         [](Scene& s) {
             s.pageName = QString(246, 'a') + ".htm";
             return killed(s);
         },
         openedPage, listedPages, Holds::Old, Holds::Old, false, Kind::PutBack, namedPage},
        {"the longest name of Japanese characters",
         [](Scene& s) {
             s.pageName = QString(83, QChar(0x9801)) + ".htm";  // 253 bytes
             return killed(s);
         },
         openedPage, listedPages, Holds::Old, Holds::Old, false, Kind::PutBack, namedPage},
        {"a hard link in another folder",
         [](Scene& s) {
             s.twinFolder = s.root.filePath("other");
             return killed(s);
         },
         [](Scene& s) { return s.twin(); }, [](Scene& s) { return s.twinFolder; }, Holds::Old, Holds::Old, false,
         Kind::PutBack, namedPage},
        {"a live writer in another process", [](Scene& s) { return s.setUp(true); }, openedPage, listedPages,
         Holds::Torn, Holds::Torn, true, Kind::Busy, namedPage},
    };
    return table;
}

int backupsLeft(const Scene& s) {
    const QString own = QFile::decodeName(TempFiles::backupFolder(false));
    int n = 0;
    for (const QString& folder : {s.pages, own})
        n += hidden(folder, ".~qpk").size() + hidden(folder, ".~qpb").size();
    return n;
}

// The locators in the program's own folder that lead into the scene's folders.
int locatorsLeft(const Scene& s) {
    const QString own = QFile::decodeName(TempFiles::backupFolder(false));
    int n = 0;
    for (const QString& name : hidden(own, ".~qpl"))
        n += QFile::decodeName(testfiles::read(own + '/' + name)).startsWith(s.root.path());
    return n;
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
            TempFiles::takeRestored();
            ASSERT_EQ(backupsLeft(s), 1) << where;

            const bool question = row.heard == Kind::Changed;
            ScriptedPrompts prompts;
            PageBackup::Outcome outcome;
            QStringList heard;
            switch (entry) {
            case Entry::Open:
                outcome = PageBackup::settlePage(row.opened(s));
                break;
            case Entry::Listing:
                listFolderSorted(row.listed(s), &outcome);
                break;
            case Entry::Walk: {
                QTemporaryDir out;
                copyTree(row.listed(s), out.path(), CopyOptions{});
                heard = TempFiles::takeRestored();
                break;
            }
            }
            if (entry != Entry::Walk) {
                if (row.heard != Kind::Busy)
                    prompts.answer(question ? ScriptedPrompts::Escape : 1);
                PageBackup::present(outcome);
                heard = prompts.headlines();
                EXPECT_TRUE(prompts.allAnswered()) << where;
            }

            EXPECT_EQ(testfiles::read(s.page()), s.bytes(row.page)) << where;
            EXPECT_EQ(QFileInfo::exists(s.page()), row.page != Holds::Missing) << where;
            EXPECT_EQ(testfiles::read(s.twin()), s.bytes(row.twin)) << where;
            EXPECT_EQ(backupsLeft(s), row.backupKept ? 1 : 0) << where;
            if (!row.backupKept) {
                EXPECT_EQ(locatorsLeft(s), 0) << where;
            }
            const QString named = row.named(s);
            if (row.heard == Kind::Busy) {
                EXPECT_EQ(outcome.busy(), entry == Entry::Open) << where;
                EXPECT_EQ(heard, QStringList()) << where;
                continue;
            }
            ASSERT_EQ(heard.size(), 1) << where << " " << heard.join('|').toStdString();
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
                default:
                    return QString();
                }
            }();
            EXPECT_TRUE(heard[0].startsWith(expected)) << where << ": " << heard[0].toStdString();
            if (row.backupKept && !question && row.heard != Kind::PutBack) {
                EXPECT_TRUE(heard[0].contains("kept in " + s.pages + "/.~qp")) << where;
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
                TempFiles::takeRestored();
                ScriptedPrompts prompts;
                PageBackup::Outcome outcome;
                QStringList heard;
                switch (entry) {
                case Entry::Open:
                    outcome = PageBackup::settlePage(s.page);
                    break;
                case Entry::Listing:
                    listFolderSorted(s.folder, &outcome);
                    break;
                case Entry::Walk: {
                    QTemporaryDir out;
                    copyTree(s.folder, out.path(), CopyOptions{});
                    heard = TempFiles::takeRestored();
                    break;
                }
                }
                if (entry != Entry::Walk) {
                    if (s.heard(then) != Heard::Nothing)
                        prompts.answer(s.heard(then) == Heard::Changed ? ScriptedPrompts::Escape : 1);
                    PageBackup::present(outcome);
                    heard = prompts.headlines();
                    EXPECT_TRUE(prompts.allAnswered()) << where;
                }
                const std::optional<QByteArray> page = s.pageAfter(then);
                EXPECT_EQ(QFileInfo::exists(s.page), page.has_value()) << where;
                EXPECT_TRUE(testfiles::read(s.page) == page.value_or(QByteArray())) << where;
                EXPECT_TRUE(testfiles::read(s.twin) == s.twinAfter(then).value_or(QByteArray())) << where;
                EXPECT_EQ(s.backupsBeside(), s.backupKept(then) ? 1 : 0) << where;
                if (s.heard(then) == Heard::Nothing) {
                    EXPECT_EQ(heard, QStringList()) << where;
                    continue;
                }
                ASSERT_EQ(heard.size(), 1) << where << ": " << heard.join('|').toStdString();
                EXPECT_TRUE(heard[0].startsWith(s.noticeStart(then))) << where << ": " << heard[0].toStdString();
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
    TempFiles::takeRestored();
    listFolderSorted(moved);
    EXPECT_EQ(testfiles::read(moved + "/page.htm"), s.old);
    EXPECT_EQ(TempFiles::takeRestored(),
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
    PageBackup::present(PageBackup::settleFolder(QFile::encodeName(s.pages)));
    ASSERT_EQ(prompts.alerts().size(), 1u);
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
            TempFiles::takeRestored();
            ScriptedPrompts prompts;
            PageBackup::Outcome outcome;
            QStringList heard;
            switch (entry) {
            case Entry::Open:
                outcome = PageBackup::settlePage(s.page);
                break;
            case Entry::Listing:
                listFolderSorted(s.folder, &outcome);
                break;
            case Entry::Walk: {
                QTemporaryDir out;
                copyTree(s.folder, out.path(), CopyOptions{});
                heard = TempFiles::takeRestored();
                break;
            }
            }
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
