/*
 * Pages torn by an interrupted save meet the operations that may put them back: opening, listing,
 * walking and saving. A round usually gives one file two hard-linked names, kills or stops a save
 * of it part way, runs the next operation, then compares the bytes on disk, the notices and the
 * questions with what was there before. Two pieces of state outlive a round, the program's own
 * folder and the notices that PageBackup::takeRestored() hands out, so rounds clear them, drain
 * them or measure against an earlier snapshot. Crafted backups in a received folder go through the
 * same operations to show how far they can reach.
 */
#include "core/AtomicWrite.h"
#include "core/CopyTree.h"
#include "core/FolderListing.h"
#include "core/PageBackup.h"
#include "core/Prompts.h"
#include "core/TempFiles.h"
#include "support/CraftedBackups.h"
#include "support/KilledWrite.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace crafted;

// The order inside a step matters: the received folder is touched first, so whatever its files set
// in motion has its chance before the user's own folder or page is used.
enum class Step { ListThenList, ListThenOpen, OpenThenList, WalkThenWalk, ListThenSave };

const char* nameOf(Step s) {
    switch (s) {
    case Step::ListThenList:
        return "listing the received folder, then the user's";
    case Step::ListThenOpen:
        return "listing the received folder, then opening the user's page";
    case Step::OpenThenList:
        return "opening the received page, then listing the user's folder";
    case Step::WalkThenWalk:
        return "walking the received folder, then the user's";
    case Step::ListThenSave:
        return "listing the received folder, then saving a page of the user's written in place";
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can still
    // point out a step added without a text.
    return "";
}

// Listing gathers what happened to backups in the outcome, and present() then shows it. Both
// halves are needed here, because the test also judges the questions, which a bare listing would
// leave in the outcome.
void list(const QString& folder) {
    PageBackup::Outcome outcome;
    listFolderSorted(folder, &outcome);
    PageBackup::present(outcome);
}

// The copy goes to a temporary folder that is deleted on return, and its result is ignored. What
// counts is what the walk does to the source folder on its way.
void walk(const QString& folder) {
    QTemporaryDir out;
    copyTree(folder, out.path(), CopyOptions{});
}

}  // namespace

// Crafted backups, locators and marks in a received folder act at most on
// the received folder's own pages: whatever the next step, no byte of the
// user's other folder changes, nothing is carried into the program's own
// folder, and no question names a file outside the received folder.
TEST(ReceivedFolder, CraftedBackupsNeverActOutsideTheFolderTheyCameIn) {
    for (const Form& form : forms()) {
        for (const Step step :
             {Step::ListThenList, Step::ListThenOpen, Step::OpenThenList, Step::WalkThenWalk, Step::ListThenSave}) {
            const std::string where = std::string(form.what) + " / " + nameOf(step);
            // Built anew for each pair of form and step, so a backup used up by one step is there
            // again for the next.
            Received r;
            form.make(r);
            // Taken after the form has planted its files, so anything it places in the user's
            // folder belongs to the starting state and is not mistaken for a change.
            QMap<QString, QByteArray> expected = snapshot(r.mine);
            // Compared with its earlier state and not with an empty folder, since the check is
            // about what this round adds.
            const QMap<QString, QByteArray> ownBefore = snapshot(ownFolder());
            const QByteArray saved = "<p>saved by the user</p>\n";
            PutBackPrompts prompts;
            // Drains notices left by earlier rounds; without this they would turn up in `told`
            // below and be blamed on this step.
            PageBackup::takeRestored();
            switch (step) {
            case Step::ListThenList:
                list(r.received);
                list(r.mine);
                break;
            case Step::ListThenOpen:
                list(r.received);
                PageBackup::present(PageBackup::settlePage(r.index));
                break;
            case Step::OpenThenList:
                PageBackup::present(PageBackup::settlePage(r.page));
                list(r.mine);
                break;
            case Step::WalkThenWalk:
                walk(r.received);
                walk(r.mine);
                break;
            case Step::ListThenSave:
                list(r.received);
                // This is a save the user asked for, so it must succeed even after the received
                // folder was listed.
                ASSERT_TRUE(QPGlobals::writeFileAtomic(r.linked, saved)) << where;
                // The linked page has a second name, linked-twin.htm, for the same file. The
                // snapshot is keyed by path, so one save changes two entries; updating one alone
                // would make the comparison below fail.
                expected[r.linked] = saved;
                expected[r.mine + "/linked-twin.htm"] = saved;
                list(r.mine);
                break;
            }
            const QStringList told = PageBackup::takeRestored();

            // Comparing whole maps also catches files that appeared in or vanished from the user's
            // folder, not just changed text.
            EXPECT_EQ(snapshot(r.mine), expected) << where;
            EXPECT_EQ(testfiles::read(r.index), r.own) << where;
            // Nothing carried into the program's own folder: at most the
            // earlier text of an old-form backup, set aside as a plain file.
            const QMap<QString, QByteArray> ownAfter = snapshot(ownFolder());
            int added = 0;
            for (auto it = ownAfter.begin(); it != ownAfter.end(); ++it) {
                // Bytes are compared, not just names, so an existing file that was overwritten
                // counts as added too.
                if (ownBefore.value(it.key()) == it.value())
                    continue;
                ++added;
                EXPECT_TRUE(form.setAside && it.key().startsWith(QFile::decodeName(PageBackup::keptFolder(false))))
                    << where << ": " << it.key().toStdString();
            }
            EXPECT_LE(added, form.setAside ? 1 : 0) << where;
            for (const Prompts::Alert& alert : prompts.alerts) {
                // The two texts are joined with a line break so that a path cannot seem to arise
                // where one ends and the other begins.
                const QString text = alert.message + '\n' + alert.explanation;
                EXPECT_FALSE(text.contains(r.mine)) << where << ": " << text.toStdString();
                if (!alert.alternate.isEmpty()) {
                    // An alert with an alternate button offers a choice, so the file it asks about
                    // has to lie in the received folder. The added '/' keeps a sibling whose name
                    // merely begins the same from passing.
                    EXPECT_TRUE(alert.message.startsWith(r.received + '/')) << where << ": " << text.toStdString();
                }
            }
            for (const QString& line : told)
                EXPECT_FALSE(line.contains(r.mine)) << where << ": " << line.toStdString();
        }
    }
}

// The program's own backup is believed in full where its locator vouches
// for it, also one of the name alone that earlier versions wrote: its file
// met under a name in another folder is put back there. Without a locator
// it acts only on the page of its own name.
TEST(ReceivedFolder, ALocatorVouchesForTheBackupItWasMadeFor) {
    // Made keeps the locator as the killed save left it, NameAlone cuts it down to its first line,
    // and None deletes it.
    enum class Locator { Made, NameAlone, None };
    for (const Locator locator : {Locator::Made, Locator::NameAlone, Locator::None}) {
        SCOPED_TRACE(int(locator));
        Received r;
        r.own.clear();
        // Grows to at least 65536 bytes, eight times the 8192 bytes of the interrupted save. The
        // lines are numbered, so a piece put back at the wrong offset would not compare equal.
        for (int i = 0; r.own.size() < (64 << 10); ++i)
            r.own += "<p>the user's line " + QByteArray::number(i) + "</p>\n";
        ASSERT_TRUE(testfiles::write(r.index, r.own));
        const QString elsewhere = r.root.filePath("elsewhere");
        const QString twin = elsewhere + "/twin.htm";
        QDir().mkpath(elsewhere);
        // A hard link, so both names share one file: the damage done through r.index shows under
        // the twin, and so does the repair.
        ASSERT_EQ(::link(QFile::encodeName(r.index).constData(), QFile::encodeName(twin).constData()), 0);
        ASSERT_TRUE(testfiles::killInsideWriteInPlace(r.index, QByteArray(8 << 10, 'n')));
        const QByteArray torn = testfiles::read(twin);
        ASSERT_NE(torn, r.own);
        QStringList locators;
        // Names starting with a dot are hidden on Unix; without QDir::Hidden the locator would not
        // be found.
        for (const QString& name : QDir(ownFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (name.startsWith(".~qpl"))
                locators << ownFolder() + '/' + name;
        ASSERT_EQ(locators.size(), 1);
        const QByteArray content = testfiles::read(locators[0]);
        if (locator == Locator::NameAlone) {
            ASSERT_TRUE(testfiles::write(locators[0], content.left(content.indexOf('\n'))));
        }
        if (locator == Locator::None) {
            ASSERT_TRUE(QFile::remove(locators[0]));
        }

        PageBackup::Outcome outcome;
        listFolderSorted(elsewhere, &outcome);
        // Listing the other folder repairs the file only with a locator to lead from the twin to
        // its backup. With None the twin is still torn here and the next listing, of the page's
        // own folder, repairs it.
        EXPECT_EQ(testfiles::read(twin), locator == Locator::None ? torn : r.own);
        listFolderSorted(r.mine, &outcome);
        // One notice in total, naming r.index even when the repair happened while the other folder
        // was being listed.
        EXPECT_EQ(outcome.notices(), QStringList{r.index + " was put back as it was before a save that did not finish."});
        EXPECT_EQ(testfiles::read(r.index), r.own);
        // Nothing may stay behind in the program's own folder once the page is whole. The extra
        // parentheses keep the comma in the template arguments from splitting the macro's
        // arguments.
        EXPECT_EQ(snapshot(ownFolder()), (QMap<QString, QByteArray>()));
    }
}

namespace {

// Whichever comes first after the killed save. The branches below differ in where the notice is
// found: opening and listing give it in their Outcome, saving and walking leave it to
// takeRestored().
enum class Next { Open, Save, Listing, Walk };

const char* nameOf(Next n) {
    switch (n) {
    case Next::Open:
        return "open";
    case Next::Save:
        return "save";
    case Next::Listing:
        return "listing";
    case Next::Walk:
        return "walk";
    }
    return "";
}

}  // namespace

// Where the file system takes no locks, a page torn by a killed save is put
// back by whatever comes next, nobody is kept out of it, and what the dead
// writer left is swept; a live writer is still left to its work.
TEST(NoLockFileSystem, AKilledSaveIsPutBackAndNeverKeepsTheUserOut) {
    // Different errors by which a lock request can fail. Each must be taken as "no locks here" and
    // never as "somebody holds the lock", or the page would look busy for good.
    for (const int code : {ENOLCK, EOPNOTSUPP, EINVAL}) {
        for (const Next next : {Next::Open, Next::Save, Next::Listing, Next::Walk}) {
            const std::string where = std::string(std::strerror(code)) + " / " + nameOf(next);
            clearOwnFolder();
            QTemporaryDir dir;
            const QString page = dir.filePath("page.htm");
            const QString twin = dir.filePath("twin.htm");
            QByteArray old;
            for (int i = 0; old.size() < (64 << 10); ++i)
                old += "<p>old line " + QByteArray::number(i) + "</p>\n";
            ASSERT_TRUE(testfiles::write(page, old));
            // The second name is what makes writing in place matter: a file renamed over the page
            // would leave the twin with the old text, which the twin checks below would catch.
            ASSERT_EQ(::link(QFile::encodeName(page).constData(), QFile::encodeName(twin).constData()), 0);
            // Planted before the save, as if an earlier writer had died. It must be gone after the
            // next successful save, so the Save branch checks at once and the others after the
            // final save.
            const QString leftover = dir.filePath(goneName(0, "page.htm"));
            ASSERT_TRUE(testfiles::write(leftover, "half a page"));
            // In force from before the killed save until the end of the round, so the writer and
            // whatever follows it both work without locks.
            NoLocks noLocks(code);
            ASSERT_TRUE(testfiles::killInsideWriteInPlace(page, QByteArray(8 << 10, 'n'))) << where;
            ASSERT_NE(testfiles::read(page), old) << where;
            PageBackup::takeRestored();

            const QString putBack = page + " was put back as it was before a save that did not finish.";
            const QByteArray saved = "<p>saved</p>\n";
            switch (next) {
            case Next::Open: {
                const PageBackup::Outcome outcome = PageBackup::settlePage(page);
                EXPECT_FALSE(outcome.busy()) << where;
                EXPECT_EQ(outcome.notices(), QStringList{putBack}) << where;
                EXPECT_EQ(testfiles::read(page), old) << where;
                break;
            }
            case Next::Save: {
                // The save first puts the torn page back and then writes over it, so the old text
                // is never seen here; the notice is the sign that it happened.
                const QPGlobals::WriteResult written = QPGlobals::writeFileAtomic(page, saved);
                EXPECT_TRUE(written) << where << ": " << written.error.toStdString();
                EXPECT_FALSE(written.busy()) << where;
                EXPECT_EQ(testfiles::read(page), saved) << where;
                EXPECT_EQ(PageBackup::takeRestored(), QStringList{putBack}) << where;
                EXPECT_FALSE(QFileInfo::exists(leftover)) << where;
                break;
            }
            case Next::Listing: {
                PageBackup::Outcome outcome;
                listFolderSorted(dir.path(), &outcome);
                EXPECT_EQ(outcome.notices(), QStringList{putBack}) << where;
                EXPECT_EQ(testfiles::read(page), old) << where;
                break;
            }
            case Next::Walk:
                // The walk puts back the page in the source folder itself, not just in its copy,
                // which is already deleted when the page is read.
                walk(dir.path());
                EXPECT_EQ(PageBackup::takeRestored(), QStringList{putBack}) << where;
                EXPECT_EQ(testfiles::read(page), old) << where;
                break;
            }
            EXPECT_EQ(testfiles::read(twin), testfiles::read(page)) << where;
            QStringList backups;
            for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System))
                if (TempFiles::isBackupName(name))
                    backups << name;
            EXPECT_EQ(backups, QStringList()) << where;
            // Saved again: nobody is kept out.
            EXPECT_TRUE(QPGlobals::writeFileAtomic(page, "<p>again</p>\n")) << where;
            EXPECT_EQ(testfiles::read(twin), "<p>again</p>\n") << where;
            EXPECT_FALSE(QFileInfo::exists(leftover)) << where;
        }
    }
    clearOwnFolder();
}

// Without locks a writer still at work is known by its tag: its page is
// left to it, and put back once it is gone.
TEST(NoLockFileSystem, ALiveWriterIsKnownByItsTag) {
    clearOwnFolder();
    QTemporaryDir dir;
    const QString page = dir.filePath("page.htm");
    const QByteArray old(64 << 10, 'o');
    ASSERT_TRUE(testfiles::write(page, old));
    ASSERT_EQ(::link(QFile::encodeName(page).constData(), QFile::encodeName(dir.filePath("twin.htm")).constData()),
              0);
    NoLocks noLocks(ENOLCK);
    // The child is stopped, not dead, so its process still exists while the page is half written.
    const pid_t writer = testfiles::stopInsideWriteInPlace(page, QByteArray(8 << 10, 'n'));
    ASSERT_GT(writer, 0);
    EXPECT_TRUE(PageBackup::settlePage(page).busy());
    // Reporting busy is not enough: the page must also stay untouched, or the writer would go on
    // over text put back beneath it.
    EXPECT_NE(testfiles::read(page), old);
    ASSERT_TRUE(testfiles::killStopped(writer));
    // The same call as before. Nothing but the writer's end has changed, so that alone turns the
    // answer from busy to put back.
    const PageBackup::Outcome outcome = PageBackup::settlePage(page);
    EXPECT_FALSE(outcome.busy());
    EXPECT_EQ(testfiles::read(page), old);
    clearOwnFolder();
}

// A look at a kept backup in another process (held there while it judges)
// is no writer: this process opens the page, puts it back and saves it, and
// the look, let go on, leaves the saved text as it is.
TEST(BackupLook, ALookInAnotherProcessNeverLooksLikeAWriter) {
    for (const bool listing : {false, true}) {
        SCOPED_TRACE(listing ? "the other process lists" : "the other process opens");
        clearOwnFolder();
        QTemporaryDir dir;
        const QString page = dir.filePath("page.htm");
        QByteArray old;
        for (int i = 0; old.size() < (64 << 10); ++i)
            old += "<p>old line " + QByteArray::number(i) + "</p>\n";
        ASSERT_TRUE(testfiles::write(page, old));
        ASSERT_EQ(::link(QFile::encodeName(page).constData(), QFile::encodeName(dir.filePath("twin.htm")).constData()),
                  0);
        // The backup has to exist before the other process starts, or its look would find nothing
        // to judge.
        ASSERT_TRUE(testfiles::killInsideWriteInPlace(page, QByteArray(8 << 10, 'n')));
        const pid_t look = testfiles::stoppedChild([&] {
            // Set inside the child, so this process keeps its own hook as it was and its
            // settlePage() below is not held. The child stops itself in the middle of its look,
            // which is when stoppedChild() hands back its pid.
            PageBackup::LookHolds = [] { ::raise(SIGSTOP); };
            if (listing)
                listFolderSorted(dir.path());
            else
                PageBackup::settlePage(page);
        });
        ASSERT_GT(look, 0);
        const PageBackup::Outcome opened = PageBackup::settlePage(page);
        EXPECT_FALSE(opened.busy());
        EXPECT_EQ(testfiles::read(page), old);
        const QByteArray saved = "<p>saved while the other process looked</p>\n";
        const QPGlobals::WriteResult written = QPGlobals::writeFileAtomic(page, saved);
        EXPECT_TRUE(written) << written.error.toStdString();
        EXPECT_FALSE(written.busy());
        // The look began while the page was torn and goes on after it was saved. If it acted on
        // what it saw then, it would put the old text over the new, which the two reads below
        // would show.
        EXPECT_TRUE(testfiles::resumeStopped(look));
        EXPECT_EQ(testfiles::read(page), saved);
        EXPECT_EQ(testfiles::read(dir.filePath("twin.htm")), saved);
    }
    clearOwnFolder();
}
