#include "core/SourcePaths.h"

#include "core/Escape.h"
#include "core/FileReads.h"
#include "core/Prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#else
#undef SYS_openat2
#endif

namespace {

// The canonical form of an absolute path that may not exist: its deepest
// existing ancestor made canonical (links followed), the rest appended.
QString canonicalForm(const QString& absolutePath) {
    QString existing = QDir::cleanPath(absolutePath);
    QString tail;
    while (true) {
        const QFileInfo info(existing);
        if (info.exists()) {
            const QString canonical = info.canonicalFilePath();
            if (!canonical.isEmpty())
                return tail.isEmpty() ? canonical
                                      : QDir::cleanPath(canonical + QLatin1Char('/') + tail);
        }
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QDir::cleanPath(absolutePath);  // nothing of it exists but the root
        const QString name = existing.mid(slash + 1);
        tail = tail.isEmpty() ? name : name + QLatin1Char('/') + tail;
        existing = existing.left(slash);
    }
}

bool canonicalInside(const QString& canonicalPath, const QString& canonicalFolder) {
    if (canonicalPath == canonicalFolder)
        return true;
    const QString prefix = canonicalFolder.endsWith(QLatin1Char('/'))
                               ? canonicalFolder
                               : canonicalFolder + QLatin1Char('/');
    return canonicalPath.startsWith(prefix);
}

QString folderPrefix(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Whether a decoded source is a relative path of plain names: not empty, no
// leading "/", no empty, "." or ".." name, no NUL.
bool plainRelative(const QString& decoded) {
    if (decoded.isEmpty() || decoded.startsWith(QLatin1Char('/')))
        return false;
    for (qsizetype from = 0; from <= decoded.size();) {
        qsizetype end = decoded.indexOf(QLatin1Char('/'), from);
        if (end < 0)
            end = decoded.size();
        const QStringView field = QStringView(decoded).sliced(from, end - from);
        if (field.isEmpty() || field == QLatin1String(".") || field == QLatin1String("..") ||
            field.contains(QChar(0)))
            return false;
        from = end + 1;
    }
    return true;
}

}  // namespace

ResolvedSource resolveSourcePath(const QString& sourceFolder, const QString& source) {
    ResolvedSource result;
    if (sourceFolder.isEmpty() || !QFileInfo(sourceFolder).isDir()) {
        result.status = ResolvedSource::Status::NoSourceFolder;
        return result;
    }
    const QString decoded = QPGlobals::DecodeSourcePath(source);
    if (!plainRelative(decoded))
        return result;
    const QString folder = QDir::cleanPath(QFileInfo(sourceFolder).absoluteFilePath());
    const QString path = folderPrefix(folder) + decoded;
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty() || !canonicalInside(canonicalForm(path), canonicalFolder))
        return result;
    result.path = path;
    result.status = QFileInfo::exists(path) ? ResolvedSource::Status::Found
                                            : ResolvedSource::Status::Missing;
    return result;
}

bool sourceNames(const QString& source, const QString& relative) {
    if (relative.isEmpty())
        return false;
    const QString decoded = QPGlobals::DecodeSourcePath(source);
    return decoded == relative && plainRelative(decoded);
}

SourceFolderReader::SourceFolderReader(const QString& folder) : m_folder(folder) {
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        // The folder as resolveSourcePath joins sources to it.
        const QByteArray clean = QFile::encodeName(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
        if (char* resolved = ::realpath(clean.constData(), nullptr)) {
            m_canonical = resolved;
            std::free(resolved);
        }
#ifdef SYS_openat2
        m_fd = ::open(clean.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
    }
}

SourceFolderReader::~SourceFolderReader() {
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace {

#ifdef SYS_openat2
// Opens `relative` beneath the folder `dirFd`: no step (".." or a link) may
// leave it. Follows links when `links`.
int openBeneath(int dirFd, const QByteArray& relative, bool links) {
    open_how how{};
    how.flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | (links ? 0 : RESOLVE_NO_SYMLINKS);
    return int(::syscall(SYS_openat2, dirFd, relative.constData(), &how, sizeof how));
}
#endif

// Keeps `fd` when it is a regular file.
int regularOnly(int fd, SourceFolderReader::Opened* why) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (why)
            *why = SourceFolderReader::Opened::File;
        return fd;
    }
    ::close(fd);
    if (why)
        *why = SourceFolderReader::Opened::NotAFile;
    return -1;
}

SourceFolderReader::Opened openFailure(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return SourceFolderReader::Opened::Missing;
    case ENXIO:  // a socket
        return SourceFolderReader::Opened::NotAFile;
    default:
        return SourceFolderReader::Opened::Unreadable;
    }
}

}  // namespace

int SourceFolderReader::open(const QByteArray& relative, Opened* why) const {
    if (m_canonical.isEmpty()) {
        if (why)
            *why = Opened::Missing;
        return -1;
    }
    if (relative.isEmpty()) {
        if (why)
            *why = Opened::NotAFile;  // the folder itself
        return -1;
    }
#ifdef SYS_openat2
    if (m_fd >= 0 && m_beneath.load(std::memory_order_relaxed)) {
        const int fd = openBeneath(m_fd, relative, true);
        if (fd >= 0)
            return regularOnly(fd, why);
        const int error = errno;
        if (error == ENOSYS || error == EINVAL) {
            m_beneath.store(false, std::memory_order_relaxed);  // a system without the call
        } else if (error != EXDEV && error != ELOOP && error != EAGAIN) {
            if (why)
                *why = openFailure(error);
            return -1;
        }
        // A link that leaves the folder, perhaps to come back (an absolute
        // link to a file inside), or a ".." step the system could not vouch
        // for while other files were renamed (EAGAIN): settled the long way.
    }
#endif
    return openLongWay(relative, why);
}

int SourceFolderReader::openLongWay(const QByteArray& relative, Opened* why) const {
    auto fail = [why](Opened reason) {
        if (why)
            *why = reason;
        return -1;
    };
    char* found = ::realpath((m_canonical + '/' + relative).constData(), nullptr);
    if (!found)
        return fail(openFailure(errno));
    const QByteArray resolved(found);
    std::free(found);
    const QByteArray prefix = m_canonical.endsWith('/') ? m_canonical : m_canonical + '/';
    if (!resolved.startsWith(prefix) || resolved.size() == prefix.size())
        return fail(resolved == m_canonical ? Opened::NotAFile : Opened::Outside);
#ifdef SYS_openat2
    if (m_fd >= 0 && m_beneath.load(std::memory_order_relaxed)) {
        // The resolved path holds no link: one put there since is not
        // followed.
        const int fd = openBeneath(m_fd, resolved.mid(prefix.size()), false);
        if (fd < 0)
            return fail(errno == ELOOP || errno == EXDEV ? Opened::Outside : openFailure(errno));
        return regularOnly(fd, why);
    }
#endif
    const int fd = ::open(resolved.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0)
        return fail(errno == ELOOP ? Opened::Outside : openFailure(errno));
    return regularOnly(fd, why);
}

bool SourceFolderReader::read(const QString& source, QByteArray* bytes) const {
    const QString decoded = QPGlobals::DecodeSourcePath(source);
    if (!plainRelative(decoded))
        return false;  // refused by resolveSourcePath as well
    const int fd = open(QFile::encodeName(decoded));
    if (fd < 0)
        return false;
    struct stat st {};
    return QPGlobals::readOpenFile(fd, bytes, nullptr, ::fstat(fd, &st) == 0 ? qsizetype(st.st_size) : -1);
}

bool isSameOrInside(const QString& path, const QString& folder) {
    if (path.isEmpty() || folder.isEmpty())
        return false;
    return canonicalInside(canonicalForm(QFileInfo(path).absoluteFilePath()),
                           canonicalForm(QFileInfo(folder).absoluteFilePath()));
}

namespace {

void warn(const QString& message, const QString& explanation) {
    Prompts::Alert alert;
    alert.icon = Prompts::Alert::Icon::Caution;
    alert.message = message;
    alert.explanation = explanation;
    Prompts::current().alert(alert);
}

}  // namespace

namespace QPGlobals {

QString EncodeSourcePath(const QString& path) {
    QString out = path;
    out.replace(QLatin1Char(' '), QLatin1String("%20"));
    out.replace(QLatin1Char('&'), QLatin1String("%26"));
    return out;
}

QString EncodeSourcePath(const QString& file, const QString& sourceFolder) {
    const QString item = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    QString relative = item;
    if (!sourceFolder.isEmpty()) {
        const QString prefix =
            folderPrefix(QDir::cleanPath(QFileInfo(sourceFolder).absoluteFilePath()));
        if (item.startsWith(prefix) && item.size() > prefix.size()) {
            relative = item.mid(prefix.size());
        } else {
            // The same folder reached through another path (a link on the
            // way): compare canonical forms, keeping the item's own name.
            const QFileInfo info(item);
            const QString canonicalItem =
                folderPrefix(canonicalForm(info.absolutePath())) + info.fileName();
            const QString canonicalPrefix =
                folderPrefix(canonicalForm(QFileInfo(sourceFolder).absoluteFilePath()));
            if (canonicalItem.startsWith(canonicalPrefix) &&
                canonicalItem.size() > canonicalPrefix.size())
                relative = canonicalItem.mid(canonicalPrefix.size());
        }
    }
    return EncodeSourcePath(relative);
}

QString DecodeSourcePath(const QString& source) {
    if (!source.contains(QLatin1Char('%')))
        return source;
    QString out = source;
    out.replace(QLatin1String("%20"), QLatin1String(" "));
    out.replace(QLatin1String("%26"), QLatin1String("&"));
    return out;
}

qsizetype SourcePrefixLength(const QString& source, const QString& decoded) {
    qsizetype at = 0;
    for (const QChar wanted : decoded) {
        if (at >= source.size())
            return -1;
        QChar c = source[at];
        qsizetype step = 1;
        // One pass decodes as the two replacements in turn do: a "%20" made
        // a space can never join with what follows into a "%26".
        if (c == QLatin1Char('%')) {
            const QStringView escape = QStringView(source).mid(at, 3);
            if (escape == QLatin1String("%20")) {
                c = QLatin1Char(' ');
                step = 3;
            } else if (escape == QLatin1String("%26")) {
                c = QLatin1Char('&');
                step = 3;
            }
        }
        if (c != wanted)
            return -1;
        at += step;
    }
    return at;
}

QString SourceUrlPath(const QString& source) {
    QString name = DecodeSourcePath(source);
    name.replace(QLatin1Char('%'), QLatin1String("%25"));
    return urlPath(name);
}

QString DecodeSourcePath(const QString& source, const QString& baseFolder) {
    const ResolvedSource resolved = resolveSourcePath(baseFolder, source);
    return resolved.found() ? resolved.path : QString();
}

QString CPDelimiter() {
    return QStringLiteral("/");
}

bool IsSourceLinkValid(const QString& topicName, const QString& source,
                       const QString& sourceFolder) {
    const ResolvedSource resolved = resolveSourcePath(sourceFolder, source);
    if (resolved.status == ResolvedSource::Status::NoSourceFolder) {
        warn(QStringLiteral("There was a problem accessing either your TOC or one of "
                            "its linked HTML source files."),
             QStringLiteral("ERROR: Your HTML source files could not be located."));
        return false;
    }
    if (resolved.found())
        return true;
    warn(QStringLiteral("A TOC Topic's Source Path does not point to a valid HTML file. "
                        "Please fix that link before publishing."),
         QStringLiteral("Page Topic: ") + topicName + QLatin1Char('\n') +
             QStringLiteral("Source Path: ") + DecodeSourcePath(source));
    return false;
}

}  // namespace QPGlobals
