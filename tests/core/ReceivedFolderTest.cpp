#include "core/AtomicWrite.h"
#include "core/CopyTree.h"
#include "core/FolderListing.h"
#include "core/PageBackup.h"
#include "core/Prompts.h"
#include "core/TempFiles.h"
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

using Kind = PageBackup::Item::Kind;

QByteArray hex256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A backup in the form this program writes: old bytes, new bytes, the
// record, and a put-back mark when `markFrom` is given.
QByteArray backupBytes(const QByteArray& old, const QByteArray& fresh, const struct stat& of, const QString& path,
                       int links, std::optional<qint64> markFrom = {}) {
    QByteArray text = "~qp backup 1\n";
    text += "device " + QByteArray::number(quint64(of.st_dev)) + '\n';
    text += "inode " + QByteArray::number(quint64(of.st_ino)) + '\n';
    text += "old " + QByteArray::number(old.size()) + '\n';
    text += "new " + QByteArray::number(fresh.size()) + '\n';
    text += "sha256 " + hex256(fresh) + '\n';
    text += "links " + QByteArray::number(links) + '\n';
    text += "name " + QFile::encodeName(path).toBase64() + '\n';
    text += "check " + hex256(text) + '\n';
    QByteArray bytes = old + fresh + text + "~qp record " + QByteArray::number(text.size()).rightJustified(10, '0') + '\n';
    if (markFrom) {
        const QByteArray mark = "~qp putback " + QByteArray::number(*markFrom).rightJustified(20, '0');
        bytes += mark + ' ' + hex256(mark).left(16) + '\n';
    }
    return bytes;
}

pid_t finishedProcess() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// A temporary name of the given kind whose writer is gone.
QString goneName(char kind, const QString& target) {
    static const QString pid = QString::number(finishedProcess());
    return ".~qp" + (kind ? QString(QChar(kind)) : QString()) + pid + "-77-abcdef~" + target;
}

struct stat statOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Every file under `folder` (hidden ones too) with its bytes.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, testfiles::read(path));
    }
    return files;
}

QString ownFolder() {
    return QFile::decodeName(TempFiles::backupFolder(true));
}

void clearOwnFolder() {
    QDir(QFile::decodeName(PageBackup::keptFolder(false))).removeRecursively();
    QDir own(ownFolder());
    for (const QString& name : own.entryList({".~qp*"}, QDir::Files | QDir::Hidden | QDir::System))
        own.remove(name);
}

// Answers every question with the choice that writes: the earlier text put
// back. Records what was asked.
class PutBackPrompts : public Prompts {
public:
    PutBackPrompts() : m_previous(&Prompts::current()) { Prompts::install(this); }
    ~PutBackPrompts() override { Prompts::install(m_previous); }
    int alert(const Alert& alert) override {
        alerts.push_back(alert);
        return alert.alternate.isEmpty() ? 1 : 3;
    }
    QString openFile(const FileDialog&) override { return {}; }
    QStringList openFiles(const FileDialog&) override { return {}; }
    QString saveFile(const FileDialog&) override { return {}; }
    QString chooseFolder(const FileDialog&) override { return {}; }
    int runModal(QDialog*) override { return 0; }
    std::vector<Alert> alerts;

private:
    Prompts* m_previous;
};

// A folder received from a stranger beside a folder of the user's own.
struct Received {
    QTemporaryDir root;
    QString received = root.filePath("received");
    QString mine = root.filePath("mine");
    QString page = received + "/page.htm";
    QString index = mine + "/index.html";
    QString linked = mine + "/linked.htm";  // two names: written in place
    QByteArray theirs = "<html><body><p>the received page</p></body></html>\n";
    QByteArray own = "<html><body><p>the user's own index, written by the user</p></body></html>\n";
    QByteArray evil = "<script>evil()</script>";

    Received() {
        clearOwnFolder();
        testfiles::write(page, theirs);
        testfiles::write(index, own);
        testfiles::write(linked, own);
        ::link(QFile::encodeName(linked).constData(), QFile::encodeName(mine + "/linked-twin.htm").constData());
    }
    ~Received() { clearOwnFolder(); }

    void put(const QString& name, const QByteArray& bytes) const { testfiles::write(received + '/' + name, bytes); }
    // A crafted backup beside the received page claiming the user's index.
    void claimIndex(const QString& named, const QByteArray& fresh, int links,
                    std::optional<qint64> mark = {}) const {
        put(goneName('k', named), backupBytes(evil, fresh, statOf(index), index, links, mark));
    }
};

// What a received folder may hold: every form of record this program
// writes, crafted. The claims a backup makes that decide what is written,
// each crafted in some row:
//  - the device and inode of the file it is for: which file is put back,
//    and whether a page is put back without a question;
//  - the name of that file: which page of the folder is judged, and the
//    name the earlier text is set aside under;
//  - the number of its names: whether it is carried into the program's own
//    folder to be put back where its file is met under another name;
//  - the old and new bytes: whether the page is torn, and what is put back;
//  - a put-back mark: what a killed put-back can have left;
//  - a locator's content: which backup belongs to a file met elsewhere;
//  - an old-form backup's name: which page it is compared with.
struct Form {
    const char* what;
    std::function<void(const Received&)> make;
    bool setAside = false;  // an old-form backup's text may be set aside in the program's folder
};

const std::vector<Form>& forms() {
    static const std::vector<Form> table = {
        {"another file's device and inode, one name, torn against it",
         [](const Received& r) { r.claimIndex("index.html", r.own + "<p>more</p>", 1); }},
        {"another file's device and inode, two names, torn against it",
         [](const Received& r) { r.claimIndex("index.html", r.own + "<p>more</p>", 2); }},
        {"another file's device and inode, one name, not torn against it",
         [](const Received& r) { r.claimIndex("index.html", "<p>unrelated</p>", 1); }},
        {"another file's device and inode, two names, not torn against it",
         [](const Received& r) { r.claimIndex("index.html", "<p>unrelated</p>", 2); }},
        {"named as the received page, another file's device and inode, two names",
         [](const Received& r) { r.claimIndex("page.htm", r.own + "<p>more</p>", 2); }},
        {"named as the received page, a path outside the folder",
         [](const Received& r) {
             r.put(goneName('k', "page.htm"),
                   backupBytes(r.evil, r.theirs + "<p>more</p>", statOf(r.page), r.index, 2));
         }},
        {"a put-back mark against another file",
         [](const Received& r) {
             const QByteArray fresh = 'X' + r.own.mid(1);
             r.claimIndex("index.html", fresh, 2, fresh.size());
         }},
        {"a backup of a page the folder lacks",
         [](const Received& r) { r.claimIndex("gone.htm", r.own + "<p>more</p>", 2); }},
        {"a locator leading to a crafted backup",
         [](const Received& r) {
             r.claimIndex("index.html", r.own + "<p>more</p>", 2);
             const struct stat st = statOf(r.index);
             const QString backup = r.received + '/' + goneName('k', "index.html");
             const struct stat b = statOf(backup);
             r.put(goneName('l', QString::number(st.st_dev) + '-' + QString::number(st.st_ino)),
                   QFile::encodeName(backup) + '\n' + QByteArray::number(quint64(b.st_dev)) + ' ' +
                       QByteArray::number(quint64(b.st_ino)) + " 0\n");
         }},
        {"an old-form backup naming another page",
         [](const Received& r) { r.put(goneName('b', "index.html"), r.evil); }, true},
    };
    return table;
}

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
    return "";
}

void list(const QString& folder) {
    PageBackup::Outcome outcome;
    listFolderSorted(folder, &outcome);
    PageBackup::present(outcome);
}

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
            Received r;
            form.make(r);
            QMap<QString, QByteArray> expected = snapshot(r.mine);
            const QMap<QString, QByteArray> ownBefore = snapshot(ownFolder());
            const QByteArray saved = "<p>saved by the user</p>\n";
            PutBackPrompts prompts;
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
                ASSERT_TRUE(QPGlobals::writeFileAtomic(r.linked, saved)) << where;
                expected[r.linked] = saved;
                expected[r.mine + "/linked-twin.htm"] = saved;
                list(r.mine);
                break;
            }
            const QStringList told = PageBackup::takeRestored();

            EXPECT_EQ(snapshot(r.mine), expected) << where;
            EXPECT_EQ(testfiles::read(r.index), r.own) << where;
            // Nothing carried into the program's own folder: at most the
            // earlier text of an old-form backup, set aside as a plain file.
            const QMap<QString, QByteArray> ownAfter = snapshot(ownFolder());
            int added = 0;
            for (auto it = ownAfter.begin(); it != ownAfter.end(); ++it) {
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
                if (!alert.alternate.isEmpty()) {
                    EXPECT_TRUE(alert.message.startsWith(r.received + '/')) << where << ": " << text.toStdString();
                }
            }
            for (const QString& line : told)
                EXPECT_FALSE(line.contains(r.mine)) << where << ": " << line.toStdString();
        }
    }
}

namespace {

// Locks that fail as a file system without them answers.
struct NoLocks {
    explicit NoLocks(int code) {
        TempFiles::LockCall = [code](int, int) {
            errno = code;
            return -1;
        };
    }
    ~NoLocks() { TempFiles::LockCall = nullptr; }
};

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
            ASSERT_EQ(::link(QFile::encodeName(page).constData(), QFile::encodeName(twin).constData()), 0);
            const QString leftover = dir.filePath(goneName(0, "page.htm"));
            ASSERT_TRUE(testfiles::write(leftover, "half a page"));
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
                QString error;
                bool busy = false;
                EXPECT_TRUE(QPGlobals::writeFileAtomic(page, saved, &error, {}, nullptr, &busy))
                    << where << ": " << error.toStdString();
                EXPECT_FALSE(busy) << where;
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
    const pid_t writer = testfiles::stopInsideWriteInPlace(page, QByteArray(8 << 10, 'n'));
    ASSERT_GT(writer, 0);
    EXPECT_TRUE(PageBackup::settlePage(page).busy());
    EXPECT_NE(testfiles::read(page), old);
    ASSERT_TRUE(testfiles::killStopped(writer));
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
        ASSERT_TRUE(testfiles::killInsideWriteInPlace(page, QByteArray(8 << 10, 'n')));
        const pid_t look = testfiles::stoppedChild([&] {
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
        QString error;
        bool busy = false;
        const QByteArray saved = "<p>saved while the other process looked</p>\n";
        EXPECT_TRUE(QPGlobals::writeFileAtomic(page, saved, &error, {}, nullptr, &busy)) << error.toStdString();
        EXPECT_FALSE(busy);
        EXPECT_TRUE(testfiles::resumeStopped(look));
        EXPECT_EQ(testfiles::read(page), saved);
        EXPECT_EQ(testfiles::read(dir.filePath("twin.htm")), saved);
    }
    clearOwnFolder();
}
