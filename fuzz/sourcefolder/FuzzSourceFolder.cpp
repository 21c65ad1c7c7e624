// libFuzzer target: the rules by which a walk or a reader reaches the files
// of a source folder. The folder holds pages, sub-folders, a FIFO and links
// that stay inside, leave it, dangle or loop; the input's first line is the
// target of one more link (made in the folder and in a sub-folder), each
// further line a path asked for. Checks that a descriptor the folder reader
// hands out is a regular file inside the folder, that the reader reads
// exactly what the source resolver finds and the regular-file reader reads,
// that the walk's opener follows a link only to a file inside the folder,
// and that the folder a path names is opened only beneath the folder, one
// real folder at a time, and is the folder the path's names lead to.
#include "core/FileHelpers.h"
#include "core/SourcePaths.h"
#include "core/SourceTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QTemporaryDir* temp = nullptr;
QString folder;     // the source folder
QString canonical;  // its canonical path

[[noreturn]] void fail(const char* what, const QByteArray& path) {
    std::fprintf(stderr, "source folder fuzz: %s: \"%s\"\n", what, path.constData());
    std::abort();
}

void write(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        std::abort();
}

void link(const QByteArray& target, const QString& at) {
    if (::symlink(target.constData(), QFile::encodeName(at).constData()) != 0)
        std::abort();
}

// The path a descriptor is open on.
QString pathOf(int fd) {
    char buffer[4096];
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(proc.constData(), buffer, sizeof buffer);
    return n < 0 ? QString() : QFile::decodeName(QByteArray(buffer, int(n)));
}

void checkOpen(const SourceFolderReader& reader, const QByteArray& relative) {
    SourceFolderReader::Opened why = SourceFolderReader::Opened::Unreadable;
    const int fd = reader.open(relative, &why);
    if (fd < 0) {
        if (why == SourceFolderReader::Opened::File)
            fail("no descriptor, yet a file was opened", relative);
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        fail("a descriptor handed out is not a regular file", relative);
    if (!pathOf(fd).startsWith(canonical + QLatin1Char('/')))
        fail("a descriptor handed out is outside the folder", relative);
    if (!(::fcntl(fd, F_GETFD) & FD_CLOEXEC))
        fail("a descriptor handed out stays open across exec", relative);
    ::close(fd);
}

void checkRead(const SourceFolderReader& reader, const QByteArray& line) {
    const QString source = QString::fromUtf8(line);
    QByteArray got;
    const bool read = reader.read(source, &got);
    const ResolvedSource resolved = resolveSourcePath(folder, source);
    QByteArray expected;
    const bool regular = resolved.found() && QFileInfo(resolved.path).isFile() &&
                         QPGlobals::readRegularFile(resolved.path, &expected);
    if (read != regular)
        fail(read ? "the reader reads a file the resolver refuses" : "the reader refuses a file the resolver finds",
             line);
    if (read && got != expected)
        fail("the reader reads other bytes than the file holds", line);
}

// The walk's opener: a file it opens is a regular file inside the folder
// (through a link only when the link leads to one); any other link is left
// out, and a link to a regular file inside is never left out.
void checkWalk(const SourceTree& tree, const QByteArray& relative) {
    const qsizetype slash = relative.lastIndexOf('/');
    const QByteArray dir = slash < 0 ? QByteArray() : relative.left(slash);
    const QByteArray name = relative.mid(slash + 1);
    if (name.isEmpty() || name == "." || name == "..")
        return;
    const OwnedFd folderFd = tree.openFolder(dir);
    if (!folderFd.valid())
        return;
    const TreeEntry entry = tree.open(folderFd.get(), dir, name);
    const QFileInfo item(folder + QLatin1Char('/') + QFile::decodeName(relative));
    const QString target = item.isSymLink() ? item.canonicalFilePath() : QString();
    const bool linkInside = item.isSymLink() && !target.isEmpty() && QFileInfo(target).isFile() &&
                            target.startsWith(canonical + QLatin1Char('/'));
    switch (entry.kind) {
    case TreeEntry::Kind::File: {
        struct stat st {};
        if (!entry.fd.valid() || ::fstat(entry.fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            fail("an opened entry is not a regular file", relative);
        if (!pathOf(entry.fd.get()).startsWith(canonical + QLatin1Char('/')))
            fail("an opened entry is outside the folder", relative);
        if (entry.viaLink != item.isSymLink())
            fail("a link is taken for a file, or a file for a link", relative);
        if (entry.viaLink && !linkInside)
            fail("a link out of the folder is followed", relative);
        break;
    }
    case TreeEntry::Kind::LinkLeftOut:
        if (!item.isSymLink())
            fail("a file that is no link is left out as one", relative);
        if (linkInside)
            fail("a link to a file inside is left out", relative);
        break;
    default:
        break;
    }
}

// The folder holding a path, as a write at a file's own place asks for it:
// the path as given, under the folder's path and under its resolved path.
void checkFolderOf(const SourceTree& tree, const QByteArray& line) {
    const QString given = QString::fromUtf8(line);
    for (const QString& path : {folder + QLatin1Char('/') + given, canonical + QLatin1Char('/') + given, given}) {
        QByteArray name;
        const OwnedFd at = tree.folderOf(path, &name);
        if (!at.valid())
            continue;
        const QByteArray asked = QFile::encodeName(path);
        if (name.isEmpty() || name.contains('/') || name == "." || name == "..")
            fail("the folder of a path comes without the file's name", asked);
        struct stat st {};
        if (::fstat(at.get(), &st) != 0 || !S_ISDIR(st.st_mode))
            fail("the folder of a path is no folder", asked);
        const QString opened = pathOf(at.get());
        if (opened != canonical && !opened.startsWith(canonical + QLatin1Char('/')))
            fail("the folder of a path is outside the folder", asked);
        // The same folder the path's names lead to, none of them a link.
        const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        if (QFileInfo(QFileInfo(clean).path()).canonicalFilePath() != opened)
            fail("the folder opened is not the one the path names", asked);
        if (QFile::decodeName(name) != QFileInfo(clean).fileName())
            fail("the name given is not the path's last name", asked);
        const QString& root = clean.startsWith(folder + QLatin1Char('/')) ? folder : canonical;
        if (!clean.startsWith(root + QLatin1Char('/')))
            fail("the folder of a path outside the folder is opened", asked);
        for (QString step = QFileInfo(clean).path(); step.size() > root.size(); step = QFileInfo(step).path())
            if (QFileInfo(step).isSymLink())
                fail("the folder of a path is reached through a link", asked);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir dir;
    temp = &dir;
    const QString top = dir.path();
    folder = top + QStringLiteral("/Source");
    QDir(top).mkpath(QStringLiteral("Source/Sub Dir/deep"));
    QDir(top).mkpath(QStringLiteral("Source/sub"));
    QDir(top).mkpath(QStringLiteral("outdir"));
    write(top + QStringLiteral("/outside.txt"), "outside");
    write(top + QStringLiteral("/outdir/secret.html"), "<p>secret</p>");
    write(folder + QStringLiteral("/a.html"), "<p>a</p>");
    write(folder + QStringLiteral("/Sub Dir/b.htm"), "<p>b</p>");
    write(folder + QStringLiteral("/Sub Dir/deep/&amp.html"), "<p>amp</p>");
    write(folder + QStringLiteral("/sub/c.html"), "<p>c</p>");
    write(folder + QStringLiteral("/empty.html"), "");
    link("a.html", folder + QStringLiteral("/in"));
    link("sub", folder + QStringLiteral("/in-dir"));
    link("../a.html", folder + QStringLiteral("/sub/up-in"));
    link("../outside.txt", folder + QStringLiteral("/out"));
    link("../outdir", folder + QStringLiteral("/out-dir"));
    link("..", folder + QStringLiteral("/parent"));
    link(QFile::encodeName(folder + QStringLiteral("/a.html")), folder + QStringLiteral("/absolute-in"));
    link(QFile::encodeName(top + QStringLiteral("/outside.txt")), folder + QStringLiteral("/absolute-out"));
    link("nowhere", folder + QStringLiteral("/dangling"));
    link("loop", folder + QStringLiteral("/loop"));
    link("in", folder + QStringLiteral("/chain"));
    if (::mkfifo(QFile::encodeName(folder + QStringLiteral("/fifo")).constData(), 0600) != 0)
        std::abort();
    canonical = QFileInfo(folder).canonicalFilePath();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QList<QByteArray> lines = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\n');
    const QByteArray target = lines.takeFirst();
    const QString made[] = {folder + QStringLiteral("/fz"), folder + QStringLiteral("/sub/fz")};
    const bool linked = !target.isEmpty() && !target.contains('\0') && target.size() < 1024;
    if (linked)
        for (const QString& at : made)
            link(target, at);
    {
        const SourceFolderReader reader(folder);
        const SourceTree tree(folder);
        for (qsizetype i = 0; i < lines.size() && i < 16; ++i) {
            const QByteArray& path = lines[i];
            if (path.contains('\0'))
                continue;
            checkOpen(reader, path);
            checkRead(reader, path);
            checkWalk(tree, path);
            checkFolderOf(tree, path);
        }
    }
    if (linked)
        for (const QString& at : made)
            ::unlink(QFile::encodeName(at).constData());
    return 0;
}
