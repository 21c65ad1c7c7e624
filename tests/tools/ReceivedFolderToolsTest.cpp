/*
 * Runs the project finder and the link updater over real folders that hold crafted or torn page
 * backups, then compares the bytes on disk with what the run should have left. Finder and
 * renameAndUpdate set up the two tools without a window and gather their rows and log lines. The
 * user's own folder and the list of restored pages outlive a single run, so tests snapshot, clear
 * or drain them before the tool starts. The later tests tear a page with a killed save and expect
 * Replace All to restore it before replacing.
 */
#include "tools/FindReplace.h"
#include "tools/LinkUpdater.h"
#include "tools/ToolTestSupport.h"

#include "core/AtomicWrite.h"
#include "core/PageBackup.h"
#include "support/CraftedBackups.h"
#include "support/KilledWrite.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace crafted;

namespace {

const char* const kToc = R"(<helpbook><page name="Index" source="index.html"/></helpbook>)";

FindTexts texts(const QString& find, const QString& replace = {}) {
    FindTexts t;
    t.find = find;
    t.replace = replace;
    t.regexIn = "Find";
    return t;
}

// A ProjectFinder ready to run, with the table of contents it needs. The addRow callback captures
// this, so a Finder must stay where it was built; a copy would still add its rows to the first
// one.
struct Finder {
    XmlRef toc = tocOf(kToc);
    ProjectFinder finder;
    QStringList rows;

    Finder() {
        finder.maintocnode = toc;
        finder.sourceFilesOnly = true;
        finder.addRow = [this](const FindRow& r) { rows << r.text; };
        finder.status = [](const QString&) {};
    }
    void findAll(const QString& folder, const QString& what) {
        finder.frsrcitem = folder;
        finder.texts = texts(what);
        finder.findAll();
    }
    void replaceAll(const QString& folder, const QString& what, const QString& with) {
        finder.frsrcitem = folder;
        finder.texts = texts(what, with);
        finder.replaceAll();
    }
};

// Renames `from` to `to` in the source folder `folder` and updates the links to it.
QStringList renameAndUpdate(const QString& folder, const QString& from, const QString& to) {
    const XmlRef toc = tocOf(kToc);
    LinkUpdater up;
    QStringList log;
    // The page moves on disk first: from here on origsource is just the name that links still
    // carry, while newsource and seldoc are where the page now is.
    QDir().rename(folder + '/' + from, folder + '/' + to);
    up.origsource = folder + '/' + from;
    up.newsource = folder + '/' + to;
    up.thischange = LinkUpdater::LinkChangeRename;
    up.sourcewell = folder;
    up.seldoc = folder + '/' + to;
    up.maintocnode = toc;
    up.clearLog = [&log] { log.clear(); };
    up.logLine = [&log](const QString& line) { log << line; };
    // The check finds the affected links and the update then writes them, so the order is fixed.
    up.check();
    up.update();
    return log;
}

enum class Tool { Find, ReplaceAll, LinkUpdate };

const char* nameOf(Tool t) {
    switch (t) {
    case Tool::Find:
        return "Find All";
    case Tool::ReplaceAll:
        return "Replace All";
    case Tool::LinkUpdate:
        return "link update";
    }
    return "";
}

}  // namespace

// Each tool run over a received folder holding crafted backups, then over
// a folder of the user's own: nothing outside the received folder changes
// but what the user's own run asked for, and nothing names the user's
// folder as a backup's.
TEST(ReceivedFolderTools, CraftedBackupsNeverActOutsideTheFolderTheyCameIn) {
    for (const Form& form : forms()) {
        for (const Tool tool : {Tool::Find, Tool::ReplaceAll, Tool::LinkUpdate}) {
            const std::string where = std::string(form.what) + " / " + nameOf(tool);
            Received r;
            // One page serves all three tools: alpha is there to be found or replaced, and the
            // link to index.html is there to be updated.
            ASSERT_TRUE(testfiles::write(r.mine + "/notes.htm", "<p>alpha</p><a href=\"index.html\">home</a>\n"));
            form.make(r);
            // Taken after the crafting, so whatever that put there belongs to the baseline. The
            // cases below edit expected into what their own run should leave.
            QMap<QString, QByteArray> expected = snapshot(r.mine);
            const QMap<QString, QByteArray> ownBefore = snapshot(ownFolder());
            PutBackPrompts prompts;
            // Drops messages left by an earlier round, so that told holds this round's alone.
            PageBackup::takeRestored();
            Finder f;
            QStringList log;
            // The received folder comes first in all three cases, giving its backups the chance to
            // act before the user's folder is walked and compared.
            switch (tool) {
            case Tool::Find:
                f.findAll(r.received, "received");
                f.findAll(r.mine, "alpha");
                EXPECT_TRUE(f.rows.contains("notes.htm")) << where;
                break;
            case Tool::ReplaceAll:
                f.replaceAll(r.received, "received", "RECEIVED");
                f.replaceAll(r.mine, "alpha", "beta");
                expected[r.mine + "/notes.htm"] = "<p>beta</p><a href=\"index.html\">home</a>\n";
                break;
            case Tool::LinkUpdate:
                f.findAll(r.received, "received");
                log = renameAndUpdate(r.mine, "index.html", "home.html");
                expected.remove(r.index);
                expected[r.mine + "/home.html"] = r.own;
                expected[r.mine + "/notes.htm"] = "<p>alpha</p><a href=\"home.html\">home</a>\n";
                break;
            }
            const QStringList told = PageBackup::takeRestored();
            EXPECT_EQ(snapshot(r.mine), expected) << where << "\n" << log.join('\n').toStdString();
            const QMap<QString, QByteArray> ownAfter = snapshot(ownFolder());
            int added = 0;
            for (auto it = ownAfter.begin(); it != ownAfter.end(); ++it) {
                // A file missing from ownBefore gives an empty value there, so a new file with
                // bytes in it counts like a changed one.
                if (ownBefore.value(it.key()) == it.value())
                    continue;
                ++added;
                EXPECT_TRUE(form.setAside && it.key().startsWith(QFile::decodeName(PageBackup::keptFolder(false))))
                    << where << ": " << it.key().toStdString();
            }
            EXPECT_LE(added, form.setAside ? 1 : 0) << where;
            for (const Prompts::Alert& alert : prompts.alerts) {
                const QString text = alert.message + '\n' + alert.explanation;
                EXPECT_FALSE(text.contains(r.mine)) << where << ": " << text.toStdString();
                EXPECT_TRUE(alert.alternate.isEmpty()) << where << ": " << text.toStdString();
            }
            // A line may name one of the user's pages or a .~qp file, but a line with both would
            // present the user's folder as a backup's.
            for (const QString& line : told + f.rows + log)
                EXPECT_FALSE(line.contains(".~qp") && line.contains(r.mine)) << where << ": " << line.toStdString();
        }
    }
}

namespace {

// A page with two names (so it is written in place) torn by a killed save.
struct TornPage {
    QTemporaryDir dir;
    QString page = dir.filePath("page.htm");
    QString twin = dir.filePath("twin.htm");
    QByteArray old;

    bool setUp() {
        clearOwnFolder();
        for (int i = 0; old.size() < (64 << 10); ++i)
            old += "<p>old line " + QByteArray::number(i) + "</p>\n";
        // The order matters: the second name must exist before the save for the page to be written
        // in place, and the last comparison proves that the kill really tore it.
        return testfiles::write(page, old) &&
               ::link(QFile::encodeName(page).constData(), QFile::encodeName(twin).constData()) == 0 &&
               testfiles::killInsideWriteInPlace(page, QByteArray(8 << 10, 'n')) && testfiles::read(page) != old;
    }
    ~TornPage() { clearOwnFolder(); }
    QString putBack() const { return page + " was put back as it was before a save that did not finish."; }
    QByteArray replaced() const { return QByteArray(old).replace("old line", "new line"); }
};

}  // namespace

// Where the file system takes no locks, Replace All over a page torn by a
// killed save puts it back, replaces in it and sweeps what the dead writer left.
TEST(NoLockFileSystemTools, ReplaceAllPutsBackATornPageAndReplacesInIt) {
    for (const int code : {ENOLCK, EOPNOTSUPP, EINVAL}) {
        SCOPED_TRACE(std::strerror(code));
        TornPage t;
        const QString leftover = t.dir.filePath(goneName(0, "page.htm"));
        ASSERT_TRUE(testfiles::write(leftover, "half a page"));
        NoLocks noLocks(code);
        // Set up with noLocks already in force, so the killed save met the same lock error as the
        // tool will.
        ASSERT_TRUE(t.setUp());
        PutBackPrompts prompts;
        Finder f;
        f.replaceAll(t.dir.path(), "old line", "new line");
        // page.htm and twin.htm are one file, so a single modification is counted.
        EXPECT_EQ(f.finder.label, "Matching Files Modified: 1");
        ASSERT_EQ(prompts.alerts.size(), 1u);
        EXPECT_EQ(prompts.alerts[0].message, t.putBack());
        EXPECT_EQ(testfiles::read(t.page), t.replaced());
        EXPECT_EQ(testfiles::read(t.twin), t.replaced());
        EXPECT_FALSE(QFileInfo::exists(leftover));
        // Hidden files are listed too, since a backup or leftover with a dot name would otherwise
        // go unnoticed.
        EXPECT_EQ(QDir(t.dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList({"page.htm", "twin.htm"}));
    }
}

// A look in another process holding the torn page's backup is no writer:
// Replace All here puts the page back and replaces in it, and the look, let
// go on, leaves the replaced text as it is.
TEST(BackupLookTools, ReplaceAllIsNotRefusedWhileAnotherProcessLooks) {
    TornPage t;
    ASSERT_TRUE(t.setUp());
    // The hook is set inside the child, so this process's own looks do not stop. The child freezes
    // itself at the hook and stays there until resumeStopped, which makes the overlap certain
    // instead of a matter of timing.
    const pid_t look = testfiles::stoppedChild([&] {
        PageBackup::LookHolds = [] { ::raise(SIGSTOP); };
        PageBackup::settlePage(t.page);
    });
    ASSERT_GT(look, 0);
    PutBackPrompts prompts;
    Finder f;
    f.replaceAll(t.dir.path(), "old line", "new line");
    EXPECT_EQ(f.finder.label, "Matching Files Modified: 1");
    ASSERT_EQ(prompts.alerts.size(), 1u);
    EXPECT_EQ(prompts.alerts[0].message, t.putBack());
    EXPECT_EQ(testfiles::read(t.page), t.replaced());
    EXPECT_TRUE(testfiles::resumeStopped(look));
    EXPECT_EQ(testfiles::read(t.page), t.replaced());
    EXPECT_EQ(testfiles::read(t.twin), t.replaced());
}
