#pragma once

#include "core/FolderListing.h"
#include "core/PageBackup.h"
#include "core/Prompts.h"
#include "core/TempFiles.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Backups, locators and marks crafted in the forms the program writes, as
// a folder received from a stranger may hold them, beside a folder of the
// user's own; and locks that fail as a file system without them answers.
namespace crafted {
inline QByteArray hex256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A backup in the form this program writes: old bytes, new bytes, the
// record, and a put-back mark when `markFrom` is given.
inline QByteArray backupBytes(const QByteArray& old, const QByteArray& fresh, const struct stat& of, const QString& path,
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

inline pid_t finishedProcess() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// A temporary name of the given kind whose writer is gone.
inline QString goneName(char kind, const QString& target) {
    static const QString pid = QString::number(finishedProcess());
    return ".~qp" + (kind ? QString(QChar(kind)) : QString()) + pid + "-77-abcdef~" + target;
}

inline struct stat statOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Every file under `folder` (hidden ones too) with its bytes.
inline QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, testfiles::read(path));
    }
    return files;
}

inline QString ownFolder() {
    return QFile::decodeName(TempFiles::backupFolder(true));
}

inline void clearOwnFolder() {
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

inline const std::vector<Form>& forms() {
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

// Locks that fail as a file system without them answers, while it lives.
struct NoLocks {
    explicit NoLocks(int code) {
        TempFiles::LockCall = [code](int, int) {
            errno = code;
            return -1;
        };
    }
    ~NoLocks() { TempFiles::LockCall = nullptr; }
};

}  // namespace crafted
