/*
 * Runs SourceFileOps against real files in temporary folders: renaming, moving, deleting, creating
 * and importing, plus the status line, the change of source folder and the opening of media. A
 * test queues the user's answers on a ScriptedPrompts object, calls an operation, then compares
 * the result, the alerts shown and what is left on disk. Answers are used up in the order they
 * were queued, so a question that appears too often, too early or not at all shows up as a
 * failure. Link checks are not carried out but recorded in the fixture's list, which lets a test
 * prove that none was offered. Hooks and settings in QPGlobals, AppHooks and ProjectWinHooks are
 * global and outlive a test.
 */
#include "core/FileHelpers.h"
#include "core/QPGlobals.h"
#include "project/ProjectDocument.h"
#include "app/AppHooks.h"
#include "projectwindow/ProjectWinHooks.h"
#include "projectwindow/SourceFileOps.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

// These texts are compared whole with what the operations show, so a change of wording there has
// to be made here too.
const QString kTaken = QStringLiteral("That filename is already taken by a file in that location.");
const QString kInvalid = QStringLiteral("That filename is invalid or contains illegal characters.");
// Also the expected answer to moving an empty folder, see MoveRefusals; deleting an empty folder
// is allowed.
const QString kPopulated = QStringLiteral(
    "Moving or deleting populated folders is not yet supported by Quillpath.");
const QString kOutside = QStringLiteral("The selected folder is not inside your source files folder.");
const QString kOpen = QStringLiteral("The selected file is currently open in the Code Editor.");

// Takes questions and warnings alike, in the order shown. Tests that want the warnings alone
// filter on an empty action instead.
QStringList headlines(const ScriptedPrompts& prompts) {
    QStringList out;
    for (const Prompts::Alert& alert : prompts.alerts())
        out << alert.message;
    return out;
}

// Sets or clears the immutable flag, which even root cannot unlink or
// rename through; false where the file system has no such flag.
bool setImmutable(const QString& path, bool on) {
    // A read-only descriptor is enough for the flag calls, and O_NONBLOCK keeps the open from
    // waiting on a special file such as a pipe.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    // The present flags are read first so that the file's other attributes survive; the one bit is
    // then set or cleared in that value.
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        // Setting this flag needs a special privilege on Linux, so an ordinary user gets false
        // here even where the file system knows the flag.
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// A project whose source folder is a temporary "Source" folder; the
// project file lies beside it.
class SourceFileOpsTest : public ::testing::Test {
protected:
    // Runs before each test on a fresh fixture. A failed assertion here keeps the test body from
    // running, so tests can rely on the folder and the project file.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        src = tmp.path() + "/Source";
        ASSERT_TRUE(QDir().mkpath(src));
        project.pjdir = src;
        project.qpjfile = tmp.path() + "/Help.qpj";
        ASSERT_TRUE(testfiles::write(project.qpjfile, "<QuillpathProject/>"));
        // Stands in for the link check: each offer is stored, and its absence can be tested with
        // an empty list.
        ops.LinkManager = [this](const LinkChange& change) { links.push_back(change); };
        // A global that an earlier test may have left true; ChangeSourceFolder relies on it
        // starting false.
        QPGlobals::needtosave = false;
    }

    QString at(const QString& relative) const { return src + "/" + relative; }
    // A failed assertion leaves only this helper, not the calling test, which runs on and is
    // marked as failed. Callers pass paths such as "hidden/.a" without making the folder first, so
    // the write has to create it.
    void file(const QString& relative, const QByteArray& content = "x") {
        ASSERT_TRUE(testfiles::write(at(relative), content));
    }
    // Hidden entries are included so that leftovers cannot go unnoticed. The order is
    // case-sensitive, capitals first: "A.htm" comes before "a.htm", and expected lists must be
    // written that way.
    QStringList entries(const QString& relative = {}) const {
        return QDir(relative.isEmpty() ? src : at(relative))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Declared first and so destroyed last: the folder is removed from disk after the other
    // members are gone.
    QTemporaryDir tmp;
    QString src;
    ProjectDocument project;
    // Works on the fixture's project itself, not on a copy: tests change project.pjdir or
    // project.qpjfile later and the next call goes by the new value. The project must therefore be
    // declared before it.
    SourceFileOps ops{project};
    std::vector<LinkChange> links;
};

// --- Rename ----------------------------------------------------------------------

struct RenameCase {
    const char* label;
    QStringList existing;  // files made before, "a.htm" holds "a"
    QString newName;
    // 1 renames and offers the link check, 2 renames without it, 3 leaves the file alone.
    int answer;  // 0: no question expected
    SourceFileOps::RenameResult::Outcome outcome;
    QString headline;  // expected alert, empty: none
    // All files in the folder afterwards, in the case-sensitive order of the listing.
    QStringList after;
};

TEST_F(SourceFileOpsTest, RenameTable) {
    using R = SourceFileOps::RenameResult;
    // The rows also fix the order of the checks: an existing "q?" is reported as taken, although
    // the name is invalid as well. One space is refused while two spaces are a valid name, and a
    // new name equal to the old one ends quietly without a question.
    const std::vector<RenameCase> cases = {
        {"case only", {"a.htm"}, "A.htm", 2, R::Renamed, {}, {"A.htm"}},
        {"case only, A.htm exists", {"a.htm", "A.htm"}, "A.htm", 0, R::Refused, kTaken,
         {"A.htm", "a.htm"}},
        {"B while b exists", {"a.htm", "b.htm"}, "B.htm", 2, R::Renamed, {}, {"B.htm", "b.htm"}},
        {"taken", {"a.htm", "c.htm"}, "c.htm", 0, R::Refused, kTaken, {"a.htm", "c.htm"}},
        {"unchanged", {"a.htm"}, "a.htm", 0, R::Unchanged, {}, {"a.htm"}},
        {"empty", {"a.htm"}, "", 0, R::Refused, kInvalid, {"a.htm"}},
        {"one space", {"a.htm"}, " ", 0, R::Refused, kInvalid, {"a.htm"}},
        {"two spaces", {"a.htm"}, "  ", 2, R::Renamed, {}, {"  "}},
        {"dot", {"a.htm"}, ".", 0, R::Refused, kInvalid, {"a.htm"}},
        {"dot dot", {"a.htm"}, "..", 0, R::Refused, kInvalid, {"a.htm"}},
        {"colon", {"a.htm"}, "x:y", 0, R::Refused, kInvalid, {"a.htm"}},
        {"slash", {"a.htm"}, "x/y", 0, R::Refused, kInvalid, {"a.htm"}},
        {"backslash", {"a.htm"}, "x\\y", 0, R::Refused, kInvalid, {"a.htm"}},
        {"question mark", {"a.htm"}, "x?", 0, R::Refused, kInvalid, {"a.htm"}},
        {"taken before invalid", {"a.htm", "q?"}, "q?", 0, R::Refused, kTaken, {"a.htm", "q?"}},
        {"don't rename", {"a.htm"}, "z.htm", 3, R::Cancelled, {}, {"a.htm"}},
    };
    for (const RenameCase& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        // Moves the project to this row's folder.
        project.pjdir = dir.path();
        // Each file holds its own name as content, which later tells which file ended up under
        // which name.
        for (const QString& name : c.existing)
            ASSERT_TRUE(testfiles::write(dir.path() + "/" + name, name.toUtf8()));
        ScriptedPrompts prompts;
        if (c.answer)
            prompts.answer(c.answer);
        // A warning has to be dismissed too, so it uses up an answer of its own. No row has both a
        // question and a warning.
        if (!c.headline.isEmpty())
            prompts.answer(1);
        const R result = ops.finishRename(dir.path() + "/a.htm", "a.htm", c.newName);
        EXPECT_EQ(result.outcome, c.outcome);
        // The caller must put the old name back after a refusal or a "Don't rename"; when nothing
        // changed or the rename worked there is nothing to restore.
        EXPECT_EQ(result.restoreOldName(), c.outcome == R::Refused || c.outcome == R::Cancelled);
        QStringList shown;
        for (const Prompts::Alert& alert : prompts.alerts())
            if (alert.action.isEmpty())  // warnings only
                shown << alert.message;
        EXPECT_EQ(shown, c.headline.isEmpty() ? QStringList() : QStringList{c.headline});
        // An answer left in the queue means that an expected question or warning never came.
        EXPECT_TRUE(prompts.allAnswered());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), c.after);
        if (c.outcome == R::Renamed) {
            EXPECT_EQ(testfiles::read(result.newPath), "a.htm");  // the same file, moved
        }
        // Nothing another file held was lost.
        for (const QString& name : c.existing)
            if (name != "a.htm" && QFileInfo::exists(dir.path() + "/" + name)) {
                // In the row "taken", for example, c.htm must still hold "c.htm"; "a.htm" in it
                // would mean that it had been overwritten.
                EXPECT_EQ(testfiles::read(dir.path() + "/" + name), name.toUtf8());
            }
    }
    EXPECT_TRUE(links.empty());  // "No" and refusals never offer the link check
}

TEST_F(SourceFileOpsTest, RenameYesOffersTheLinkCheckWithOldAndNewPath) {
    file("a.htm");
    ScriptedPrompts prompts;
    prompts.answer(1);
    const auto result = ops.finishRename(at("a.htm"), "a.htm", "b.htm");
    ASSERT_EQ(result.outcome, SourceFileOps::RenameResult::Renamed);
    // Asserted rather than expected, because the next lines read the first element.
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].kind, LinkChange::LinkChangeRename);
    EXPECT_EQ(links[0].oldPath, at("a.htm"));
    EXPECT_EQ(links[0].newPath, at("b.htm"));
    // The file to look at is the new path, since the old one no longer exists after the rename.
    EXPECT_EQ(links[0].file, at("b.htm"));
    EXPECT_EQ(prompts.alerts()[0].message,
              "Renaming this file may affect your link references.");
}

TEST_F(SourceFileOpsTest, RenameRefusesASecondHardLinkAndAMissingItem) {
    file("a.htm", "same");
    // Both names now lead to the same file. A check by file identity alone would take this for a
    // change of case and let it through, and the system's plain rename reports success for two
    // links to one file while doing nothing.
    ASSERT_EQ(::link(QFile::encodeName(at("a.htm")).constData(),
                     QFile::encodeName(at("A.htm")).constData()), 0);
    ScriptedPrompts prompts;
    // Two answers for two warnings: both attempts are refused before the rename question.
    prompts.answer(1).answer(1);
    EXPECT_EQ(ops.finishRename(at("a.htm"), "a.htm", "A.htm").outcome,
              SourceFileOps::RenameResult::Refused);
    EXPECT_EQ(ops.finishRename(at("gone.htm"), "gone.htm", "x.htm").outcome,
              SourceFileOps::RenameResult::Refused);
    EXPECT_EQ(headlines(prompts),
              (QStringList{kTaken, "The selected file could not be modified."}));
    QString error;
    // The lower level must refuse as well, without relying on the name check above it.
    EXPECT_FALSE(SourceFileOps::renameNoReplace(at("a.htm"), at("A.htm"), &error));
    EXPECT_EQ(entries(), (QStringList{"A.htm", "a.htm"}));
}

TEST_F(SourceFileOpsTest, RefusedRenameIsReportedAndChangesNothing) {
    file("a.htm");
    ScriptedPrompts prompts;
    prompts.answer(1).answer(1);
    // Longer than the 255 bytes that common Linux file systems allow for a name, yet made of legal
    // characters. It passes the name checks, the question is asked, and the failure comes from the
    // rename itself.
    const QString tooLong(300, QLatin1Char('n'));
    const auto result = ops.finishRename(at("a.htm"), "a.htm", tooLong);
    EXPECT_EQ(result.outcome, SourceFileOps::RenameResult::Refused);
    EXPECT_TRUE(result.restoreOldName());
    // The first headline is the question, so the failure is the last one.
    EXPECT_EQ(headlines(prompts).last(), "The selected file could not be modified.");
    EXPECT_EQ(entries(), QStringList{"a.htm"});
    // Answer 1 asked for the link check, but it may follow only a rename that succeeded.
    EXPECT_TRUE(links.empty());
}

TEST_F(SourceFileOpsTest, RefusedMoveAndDeleteAreReportedAndChangeNothing) {
    file("page.htm");
    file("hidden/.a");
    file("hidden/.b");
    QDir().mkpath(at("sub"));
    // An immutable file can be neither renamed nor unlinked although its folder is writable, which
    // makes the operations fail after all their own checks have passed.
    if (!setImmutable(at("page.htm"), true) || !setImmutable(at("hidden/.b"), true))
        GTEST_SKIP() << "no immutable flag here";
    ScriptedPrompts prompts;
    prompts.answer(1).answer(1);  // move: Yes, then the failure
    EXPECT_FALSE(ops.DragToFolder(at("page.htm"), at("sub")).moved);
    prompts.answer(1).answer(1);  // delete: Yes, then the failure
    EXPECT_FALSE(ops.SourceFileDelete(at("page.htm")));
    // A folder with nothing but hidden files is deleted without a question, so the single answer
    // dismisses the failure.
    prompts.answer(1);  // the folder of hidden files: the failure only
    EXPECT_FALSE(ops.SourceFileDelete(at("hidden")));
    // Must be cleared before the fixture ends, or the temporary folder could not be removed. The
    // checks above are expectations, not assertions, so a failing one still lets the test get
    // here.
    setImmutable(at("page.htm"), false);
    setImmutable(at("hidden/.b"), false);
    const QStringList shown = headlines(prompts);
    // One failure each for the move, the file and the folder; the other two headlines are the
    // questions for the move and the file.
    EXPECT_EQ(shown.count("The selected file could not be modified."), 3);
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_TRUE(QFileInfo::exists(at("page.htm")));
    EXPECT_TRUE(QFileInfo::exists(at("hidden/.b")));
    EXPECT_TRUE(entries("sub").isEmpty());
    EXPECT_TRUE(links.empty());  // no link check for a change that did not happen
}

TEST_F(SourceFileOpsTest, NonReplacingRenameKeepsTheOtherFile) {
    file("a.htm", "a");
    file("b.htm", "b");
    QString error;
    // An ordinary POSIX rename would silently replace b.htm. This one has to fail, fill in the
    // error text and leave both files with their content.
    EXPECT_FALSE(SourceFileOps::renameNoReplace(at("a.htm"), at("b.htm"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(testfiles::read(at("b.htm")), "b");
    EXPECT_EQ(testfiles::read(at("a.htm")), "a");
    // The third argument is the item being renamed, and its own entry does not count as taken.
    // Without that exception a file would block itself.
    EXPECT_FALSE(SourceFileOps::nameTaken(src, "a.htm", at("a.htm")));  // the item itself
    EXPECT_TRUE(SourceFileOps::nameTaken(src, "b.htm", at("a.htm")));
}

TEST_F(SourceFileOpsTest, OpenFileIsNeitherRenamedMovedNorDeleted) {
    file("a.htm");
    // Makes a.htm count as open in the editor. The hook captures the fixture, so it is reset at
    // the end of the test, before the fixture is destroyed.
    QPGlobals::OpenCodeWindowFiles = [this] { return QStringList{at("a.htm")}; };
    QDir().mkpath(at("sub"));
    ScriptedPrompts prompts;
    // One answer for each warning. The four headlines below are all the "currently open" text,
    // which proves that the check comes before any question.
    prompts.answer(1).answer(1).answer(1).answer(1);
    EXPECT_FALSE(ops.canStartRename(at("a.htm")));
    EXPECT_FALSE(ops.SourceFileMove(at("a.htm")).moved);
    EXPECT_FALSE(ops.DragToFolder(at("a.htm"), at("sub")).moved);
    EXPECT_FALSE(ops.SourceFileDelete(at("a.htm")));
    EXPECT_EQ(headlines(prompts), (QStringList{kOpen, kOpen, kOpen, kOpen}));
    EXPECT_TRUE(QFileInfo::exists(at("a.htm")));
    QPGlobals::OpenCodeWindowFiles = nullptr;
}

// --- Move ----------------------------------------------------------------------------

// The rows A (an expanded folder, 0), a1 and a2 (in A, 1 and 2), b and c
// (top level, 3 and 4): the row at the new position decides the folder.
TEST_F(SourceFileOpsTest, DragReorderExamples) {
    struct Case {
        const char* label;
        int dragged;
        // The dragged row's index after the drop, counted with that row taken out of its old
        // place, but looked up in the list as it was before. Dropping a1 before c gives A, a2, b,
        // a1, c and thus 3, and row 3 of the old list is b.
        int newPosition;
        int answer;  // 0: nothing asked
        QString expectMoved;  // relative path after the move, empty: no move
    };
    // In the first case row 1 is A/a1.htm, so c.htm goes into A. In the second, row 3 is b.htm at
    // the top level, so a1.htm leaves A. In the last two the target row lies in the dragged file's
    // own folder, and nothing happens.
    const std::vector<Case> cases = {
        {"c before a1 goes into A", 4, 1, 2, "A/c.htm"},
        {"a1 before c goes to the top", 1, 3, 2, "a1.htm"},
        {"a1 before b: target a2, its own folder", 1, 2, 0, {}},
        {"b before c: target b itself", 3, 3, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        project.pjdir = dir.path();
        const QString base = dir.path();
        for (const char* name : {"A/a1.htm", "A/a2.htm", "b.htm", "c.htm"})
            ASSERT_TRUE(testfiles::write(base + "/" + name, "x"));
        // The rows as the list shows them with A expanded; both numbers of a case are indexes into
        // it.
        const QStringList rows = {base + "/A", base + "/A/a1.htm", base + "/A/a2.htm",
                                  base + "/b.htm", base + "/c.htm"};
        ScriptedPrompts prompts;
        if (c.answer)
            prompts.answer(c.answer);
        const auto result = ops.DragReorder(rows.at(c.dragged), rows.at(c.newPosition));
        EXPECT_EQ(result.moved, !c.expectMoved.isEmpty());
        EXPECT_TRUE(prompts.allAnswered());
        if (!c.expectMoved.isEmpty()) {
            EXPECT_EQ(result.newPath, base + "/" + c.expectMoved);
            EXPECT_TRUE(QFileInfo::exists(result.newPath));
            EXPECT_FALSE(QFileInfo::exists(rows.at(c.dragged)));
            EXPECT_EQ(prompts.alerts()[0].message,
                      "Moving this file may affect your link references.");
        } else {
            // A drop within the same folder is silent: neither the question nor a "taken" warning
            // appears.
            EXPECT_TRUE(prompts.alerts().empty());
            EXPECT_TRUE(QFileInfo::exists(rows.at(c.dragged)));
        }
    }
    EXPECT_TRUE(links.empty());
}

TEST_F(SourceFileOpsTest, MoveIntoAFolderWithTheLinkCheck) {
    file("page.htm", "p");
    QDir().mkpath(at("sub"));
    ScriptedPrompts prompts;
    // The first answer is for the question, the second is the folder chosen in the dialog that
    // follows.
    prompts.answer(1).answer(at("sub"));
    const auto result = ops.SourceFileMove(at("page.htm"));
    ASSERT_TRUE(result.moved);
    EXPECT_EQ(result.newPath, at("sub/page.htm"));
    EXPECT_EQ(testfiles::read(at("sub/page.htm")), "p");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].kind, LinkChange::LinkChangeMove);
    EXPECT_EQ(links[0].oldPath, at("page.htm"));
    EXPECT_EQ(links[0].newPath, at("sub/page.htm"));
    // Alerts and dialogs are counted together here: entry 0 is the question, entry 1 the folder
    // dialog.
    ASSERT_EQ(prompts.asked().size(), 2u);
    EXPECT_EQ(prompts.asked()[1].dialog.title, "Select New Location");
    EXPECT_EQ(prompts.asked()[1].dialog.prompt,
              "Choose new location within your source help folder to move item.");
    EXPECT_EQ(prompts.asked()[1].dialog.acceptLabel, "Select");
    EXPECT_EQ(prompts.asked()[1].dialog.directory, src);
}

TEST_F(SourceFileOpsTest, MoveRefusals) {
    file("page.htm", "p");
    file("sub/page.htm", "other");
    QDir().mkpath(at("empty"));
    const QString outside = tmp.path() + "/Elsewhere";
    QDir().mkpath(outside);
    // A folder inside the source folder that leads outside it.
    ASSERT_TRUE(QFile::link(outside, at("link")));

    struct Case {
        const char* label;
        QString item;
        QList<ScriptedPrompts::Answer> answers;
        QString headline;  // empty: nothing shown but the question
    };
    // Answers 1 and 2 both lead on to the folder dialog, and an empty path means that the dialog
    // was cancelled. Choosing the folder the file is already in finds its own name there and
    // reports it as taken. The empty folder has no answers because it is refused before the
    // question.
    const std::vector<Case> cases = {
        {"outside", at("page.htm"), {1, outside}, kOutside},
        {"through a link outside", at("page.htm"), {2, at("link")}, kOutside},
        {"own folder", at("page.htm"), {2, src}, kTaken},
        {"name taken", at("page.htm"), {2, at("sub")}, kTaken},
        {"a folder, empty", at("empty"), {}, kPopulated},
        {"don't move asks no folder", at("page.htm"), {3}, {}},
        {"cancelled folder dialog", at("page.htm"), {1, QString()}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedPrompts prompts;
        for (const auto& a : c.answers) {
            // Numbers answer alerts and strings answer dialogs; the table holds no other kind.
            if (std::holds_alternative<int>(a)) prompts.answer(std::get<int>(a));
            else prompts.answer(std::get<QString>(a));
        }
        if (!c.headline.isEmpty())
            prompts.answer(1);
        EXPECT_FALSE(ops.SourceFileMove(c.item).moved);
        EXPECT_TRUE(prompts.allAnswered());
        QStringList warnings;
        for (const Prompts::Alert& alert : prompts.alerts())
            if (alert.action.isEmpty())
                warnings << alert.message;
        EXPECT_EQ(warnings, c.headline.isEmpty() ? QStringList() : QStringList{c.headline});
    }
    // Since no case may move anything, one set of files serves the whole table, and checking once
    // at the end covers all cases.
    EXPECT_EQ(testfiles::read(at("page.htm")), "p");
    EXPECT_EQ(testfiles::read(at("sub/page.htm")), "other");
    EXPECT_TRUE(QDir(outside).isEmpty());
    EXPECT_TRUE(links.empty());
}

// --- Delete --------------------------------------------------------------------------

TEST_F(SourceFileOpsTest, DeleteAFileByAnswer) {
    // 1 deletes and offers the link check, 2 deletes without it, 3 keeps the file.
    struct Case { int answer; bool gone; size_t links; };
    for (const Case& c : {Case{1, true, 1}, Case{2, true, 0}, Case{3, false, 0}}) {
        SCOPED_TRACE(c.answer);
        // The fixture's list lasts through the loop, so the entry from answer 1 would otherwise be
        // counted again in the next pass. The page is written anew for the same reason.
        links.clear();
        file("page.htm");
        ScriptedPrompts prompts;
        prompts.answer(c.answer);
        EXPECT_EQ(ops.SourceFileDelete(at("page.htm")), c.gone);
        EXPECT_EQ(!QFileInfo::exists(at("page.htm")), c.gone);
        EXPECT_EQ(prompts.alerts()[0].message,
                  "Permanently Deleting this file may affect your link references.");
        ASSERT_EQ(links.size(), c.links);
        if (c.links) {
            // A deleted file cannot be examined itself, so the change names the source folder
            // instead, and "#" takes the place of a new path.
            EXPECT_EQ(links[0].file, src);
            EXPECT_EQ(links[0].oldPath, at("page.htm"));
            EXPECT_EQ(links[0].newPath, "#");
            EXPECT_EQ(links[0].kind, LinkChange::LinkChangeDelete);
        }
    }
}

TEST_F(SourceFileOpsTest, DeleteFolders) {
    QDir().mkpath(at("empty"));
    file("hidden/.DS_Store");
    file("hidden/.notes");
    // The .git folder makes the difference from "hidden": hidden files alone do not make a folder
    // populated, but a hidden folder inside it does.
    file("git/.git/config");
    file("git/.gitignore");
    file("visible/page.htm");

    ScriptedPrompts prompts;
    // No answer has been queued yet, so both folders have to go without a prompt.
    EXPECT_TRUE(ops.SourceFileDelete(at("empty")));
    EXPECT_TRUE(ops.SourceFileDelete(at("hidden")));
    EXPECT_TRUE(headlines(prompts).isEmpty());  // no question for either

    prompts.answer(1).answer(1);
    EXPECT_FALSE(ops.SourceFileDelete(at("git")));
    EXPECT_FALSE(ops.SourceFileDelete(at("visible")));
    EXPECT_EQ(headlines(prompts), (QStringList{kPopulated, kPopulated}));

    EXPECT_EQ(entries(), (QStringList{"git", "visible"}));
    // The refusal must come before the first removal; .gitignore, a hidden file, would otherwise
    // be gone already.
    EXPECT_EQ(entries("git"), (QStringList{".git", ".gitignore"}));  // nothing deleted
    EXPECT_EQ(entries("git/.git"), QStringList{"config"});
    EXPECT_TRUE(links.empty());
}

TEST_F(SourceFileOpsTest, ProjectFileInsideTheSourceFolderIsNeverDeletedOrMoved) {
    // Replaces the project file beside the source folder that the setup chose, so that the file is
    // now within reach of the operations.
    project.qpjfile = at("Help.qpj");
    file("Help.qpj");
    QDir().mkpath(at("sub"));
    ScriptedPrompts prompts;
    prompts.answer(1).answer(1);
    EXPECT_FALSE(ops.SourceFileDelete(at("Help.qpj")));
    EXPECT_FALSE(ops.DragToFolder(at("Help.qpj"), at("sub")).moved);
    EXPECT_TRUE(QFileInfo::exists(at("Help.qpj")));
    // One alert for each attempt; the wording is left open.
    EXPECT_EQ(headlines(prompts).size(), 2);
}

TEST_F(SourceFileOpsTest, SelectionMustBeOneRow) {
    ScriptedPrompts prompts;
    prompts.answer(1).answer(1);
    EXPECT_FALSE(SourceFileOps::requireOne(0));
    EXPECT_FALSE(SourceFileOps::requireOne(2));
    // Shows nothing: both queued answers went to the refusals for no row and for two rows.
    EXPECT_TRUE(SourceFileOps::requireOne(1));
    EXPECT_EQ(headlines(prompts), (QStringList{"Please select an item.", "Please select an item."}));
}

// --- Create and import ------------------------------------------------------------

TEST_F(SourceFileOpsTest, NewCssFileIsOneSpace) {
    ScriptedPrompts prompts;
    prompts.answer(at("style.css")).answer(QString());
    EXPECT_EQ(ops.CreateCSSFile(), at("style.css"));
    // The new file is not empty but holds a single space.
    EXPECT_EQ(testfiles::read(at("style.css")), " ");
    EXPECT_TRUE(ops.CreateCSSFile().isEmpty());  // cancelled
    EXPECT_EQ(prompts.asked()[0].dialog.title, "New CSS File");
    EXPECT_EQ(prompts.asked()[0].dialog.prompt, "Enter a filename with CSS file extension (.css)");
    EXPECT_EQ(prompts.asked()[0].dialog.acceptLabel, "Save");
    EXPECT_EQ(prompts.asked()[0].dialog.suggestedName, "untitled.css");
    EXPECT_EQ(prompts.asked()[0].dialog.directory, src);
}

TEST_F(SourceFileOpsTest, NewPageDialogSuggestsThePreferredExtension) {
    QPGlobals::defhfext = ".htm";
    ScriptedPrompts prompts;
    prompts.answer(at("p.htm"));
    // Only the chosen path comes back. The suggested name is "untitled" with the extension set
    // above.
    EXPECT_EQ(ops.askNewPageLocation(), at("p.htm"));
    EXPECT_EQ(prompts.asked()[0].dialog.suggestedName, "untitled.htm");
    EXPECT_FALSE(QFileInfo::exists(at("p.htm")));  // the new-page dialog writes it
}

TEST_F(SourceFileOpsTest, NewFolderTakesTheFirstFreeName) {
    struct Case { QStringList existing; QString expected; };
    // The bare name is tried first, then 1, 2 and so on. A gap is filled: with the bare name and 2
    // present, the result is 1, not 3.
    const std::vector<Case> cases = {
        {{}, "untitled folder"},
        {{"untitled folder", "untitled folder 1"}, "untitled folder 2"},
        {{"untitled folder", "untitled folder 2"}, "untitled folder 1"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        for (const QString& name : c.existing)
            QDir(dir.path()).mkdir(name);
        ScriptedPrompts prompts;
        // The chosen folder lies outside the project's source folder, and the new folder is made
        // there all the same.
        prompts.answer(dir.path());
        EXPECT_EQ(ops.CreateSubFolder(), dir.path() + "/" + c.expected);
        EXPECT_TRUE(QFileInfo(dir.path() + "/" + c.expected).isDir());
    }
}

TEST_F(SourceFileOpsTest, ImportFile) {
    const QString outside = tmp.path() + "/Downloads";
    ASSERT_TRUE(testfiles::write(outside + "/pic.gif", "GIF"));
    // A similar name that must not count as taken when pic.gif is imported.
    file("pic2.gif");
    QPGlobals::mostrecentdir = tmp.path();
    ScriptedPrompts prompts;
    // First the item to import, then the folder to put it in.
    prompts.answer(outside + "/pic.gif").answer(src);
    EXPECT_EQ(ops.ImportFileItem(), at("pic.gif"));
    EXPECT_EQ(testfiles::read(at("pic.gif")), "GIF");
    EXPECT_EQ(prompts.asked()[0].dialog.directory, tmp.path());
    // The folder the item came from is remembered, not the destination.
    EXPECT_EQ(QPGlobals::mostrecentdir, outside);

    // Again: the name is taken; the next dialog starts where the item was.
    prompts.answer(outside + "/pic.gif").answer(src).answer(1);
    EXPECT_TRUE(ops.ImportFileItem().isEmpty());
    // The first import used entries 0 and 1, so entry 2 is the item dialog of the second.
    EXPECT_EQ(prompts.asked()[2].dialog.directory, outside);
    EXPECT_EQ(headlines(prompts), QStringList{kTaken});

    // A cancelled destination has already moved the start folder.
    ASSERT_TRUE(testfiles::write(tmp.path() + "/other/x.txt", "x"));
    prompts.answer(tmp.path() + "/other/x.txt").answer(QString());
    EXPECT_TRUE(ops.ImportFileItem().isEmpty());
    EXPECT_EQ(QPGlobals::mostrecentdir, tmp.path() + "/other");
}

TEST_F(SourceFileOpsTest, ImportFolderCopiesHiddenEntriesAndSubFoldersButNoFolderLinks) {
    const QString from = tmp.path() + "/Site";
    ASSERT_TRUE(testfiles::write(from + "/index.htm", "i"));
    ASSERT_TRUE(testfiles::write(from + "/.hidden", "h"));
    ASSERT_TRUE(testfiles::write(from + "/css/a.css", "c"));
    // The link leads to the folder that contains Site itself, so following it would copy Site into
    // its own copy without end.
    ASSERT_TRUE(QFile::link(tmp.path(), from + "/up"));  // a link to a folder
    ScriptedPrompts prompts;
    // With the slash kept, the part after the last one would be empty and the copy would have no
    // name. The last answer dismisses the report on the skipped link.
    prompts.answer(from + "/").answer(src + "/").answer(1);  // as some dialogs answer
    EXPECT_EQ(ops.ImportSubFolder(), at("Site"));
    // The parent of the imported folder, so the next dialog shows that folder among its
    // neighbours.
    EXPECT_EQ(QPGlobals::mostrecentdir, tmp.path());
    EXPECT_EQ(entries("Site"), (QStringList{".hidden", "css", "index.htm"}));
    EXPECT_EQ(testfiles::read(at("Site/css/a.css")), "c");
    // The import is reported, and the skipped link named.
    EXPECT_EQ(headlines(prompts), QStringList{"\"Site\" was imported, but some of its items were left out."});
    ASSERT_EQ(prompts.alerts().size(), 1u);
    const QString explanation = prompts.alerts()[0].explanation;
    // The path is followed by a blank and more text, which the test leaves open.
    EXPECT_TRUE(explanation.startsWith("These items were left out:\n" + from + "/up ")) << explanation.toStdString();
}

TEST_F(SourceFileOpsTest, ImportFolderRefusesADestinationInsideIt) {
    file("Site/inner/x.htm");
    // Both the folder itself and a folder deeper inside it must be refused; a check for equality
    // alone would miss the second.
    for (const QString& destination : {at("Site"), at("Site/inner")}) {
        ScriptedPrompts prompts;
        prompts.answer(at("Site")).answer(destination).answer(1);
        EXPECT_TRUE(ops.ImportSubFolder().isEmpty());
        EXPECT_EQ(headlines(prompts), QStringList{"A folder cannot be imported into itself."});
    }
    EXPECT_EQ(entries("Site"), QStringList{"inner"});
    EXPECT_EQ(entries("Site/inner"), QStringList{"x.htm"});
}

// --- Status line and source folder --------------------------------------------------

TEST_F(SourceFileOpsTest, StatusLine) {
    file("page.htm", QByteArray(1500, 'x'));
    const QString line = SourceFileOps::statusLine("page.htm", at("page.htm"));
    // The dates are matched loosely because they depend on the clock, the locale and whether the
    // file system records a creation time. The size is cut, not rounded: 1500 bytes show as 1 KB.
    EXPECT_TRUE(QRegularExpression(
                    "^Selected Source \"page\\.htm\" = Size: 1 KB, Created: .+, Modified: .+$")
                    .match(line)
                    .hasMatch())
        << line.toStdString();
    EXPECT_EQ(SourceFileOps::statusLine("gone", at("gone")),
              "The selected file could not be found.");
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6));
    // Built with the system locale so that the test holds under whatever locale it runs. The time
    // of day, 5:06 here, does not appear in the text.
    const QString date = QLocale::system().toString(when.date(), QLocale::ShortFormat);
    // An invalid date, as given here for the creation time, is shown as "unknown".
    EXPECT_EQ(SourceFileOps::statusText("a b", 2'500'000, QDateTime(), when),
              "Selected Source \"a b\" = Size: 2.5 MB, Created: unknown, Modified: " + date);
    EXPECT_EQ(SourceFileOps::sizeText(999), "999 Bytes");
    // There is no step above MB: 5,678,901,234 divided by 1,000,000 is 5678.901234, shown with two
    // decimals.
    EXPECT_EQ(SourceFileOps::sizeText(5'678'901'234LL), "5678.90 MB");
}

TEST_F(SourceFileOpsTest, ChangeSourceFolder) {
    auto document = std::make_shared<pugi::xml_document>();
    ASSERT_TRUE(document->load_string("<QuillpathProject><Source>old</Source></QuillpathProject>"));
    project.adoptDocument(document);
    // A pugixml node is only a handle into its document, so the reference is built from the node
    // together with the shared document.
    project.qpjxmlsource = XmlRef(document, document->child("QuillpathProject").child("Source"));
    int listed = 0;
    project.hooks.Populate = [&] { ++listed; };
    const QString other = tmp.path() + "/Other";
    QDir().mkpath(other);

    ScriptedPrompts prompts;
    // In this question 2 means Cancel, unlike in the rename and delete questions, where it means
    // yes without the link check.
    prompts.answer(2);  // Cancel
    EXPECT_FALSE(ops.SourceLocChange());
    prompts.answer(1).answer(other);
    EXPECT_TRUE(ops.SourceLocChange());
    // Read back through LoadFileRef, so the test does not depend on the form in which the path is
    // stored in the element.
    EXPECT_EQ(QPGlobals::LoadFileRef(*project.qpjxmlsource), other);
    EXPECT_EQ(project.pjdir, other);
    EXPECT_EQ(QPGlobals::mostrecentdir, other);
    // One listing for two calls: the cancelled attempt did not refresh anything.
    EXPECT_EQ(listed, 1);
    EXPECT_TRUE(QPGlobals::needtosave);
}

TEST_F(SourceFileOpsTest, MediaOpensInTheMediaWindowElseWithTheSystem) {
    file("pic.gif");
    QStringList calls;
    AppHooks::OpenWithSystem = [&](const QString& f) { calls << "system " + f; };
    // No media window hook has been set yet, so the file goes to the system. Once the hook is set
    // below, it is preferred.
    EXPECT_TRUE(SourceFileOps::openMediaFile(at("pic.gif"), "image"));
    ProjectWinHooks::OpenMediaWindow = [&](const QString& f, const QString& k) {
        calls << "media " + k + " " + f;
    };
    EXPECT_TRUE(SourceFileOps::openMediaFile(at("pic.gif"), "image"));
    ScriptedPrompts prompts;
    prompts.answer(1);
    // A missing file reaches neither hook: the list of calls below still has two entries.
    EXPECT_FALSE(SourceFileOps::openMediaFile(at("gone.gif"), "image"));
    EXPECT_EQ(calls, (QStringList{"system " + at("pic.gif"), "media image " + at("pic.gif")}));
    EXPECT_EQ(headlines(prompts), QStringList{"The selected file cannot be opened."});
    // Both hooks hold references to the local list of calls and would outlive it, so they are
    // cleared before the test returns.
    AppHooks::OpenWithSystem = nullptr;
    ProjectWinHooks::OpenMediaWindow = nullptr;
}

}  // namespace

// Escape (and the close button) on the delete, rename and move questions
// answers "Don't ...": the file stays where it was, links are not offered.
TEST_F(SourceFileOpsTest, EscapeOnAFileQuestionChangesNothing) {
    file("page.htm", "kept");
    file("sub/other.htm");
    ScriptedPrompts prompts;
    prompts.answer(ScriptedPrompts::Escape);
    EXPECT_FALSE(ops.SourceFileDelete(at("page.htm")));
    prompts.answer(ScriptedPrompts::Escape);
    EXPECT_EQ(ops.finishRename(at("page.htm"), "page.htm", "renamed.htm").outcome,
              SourceFileOps::RenameResult::Cancelled);
    // Escape on the question also means that the folder dialog never opens; no folder is queued
    // for it.
    prompts.answer(ScriptedPrompts::Escape);
    EXPECT_FALSE(ops.SourceFileMove(at("page.htm")).moved);
    prompts.answer(ScriptedPrompts::Escape);
    EXPECT_FALSE(ops.DragToFolder(at("page.htm"), at("sub")).moved);
    EXPECT_TRUE(prompts.allAnswered());
    // Four operations and four alerts: after the Escape no warning or second question follows.
    EXPECT_EQ(prompts.alerts().size(), 4u);
    EXPECT_EQ(testfiles::read(at("page.htm")), "kept");
    EXPECT_EQ(entries(), QStringList({"page.htm", "sub"}));
    EXPECT_EQ(entries("sub"), QStringList{"other.htm"});
    EXPECT_TRUE(links.empty());
}
