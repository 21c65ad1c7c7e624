/*
 * Writes a ZIP archive through libzip into a temporary file beside its destination, then moves it
 * to the final name without replacing an item there. The calls run in order: create, the adds,
 * finish, place. Adding a disk file records its size and time; the bytes are pulled through
 * diskFileCommand while finish runs zip_close, and the archive is pushed out through
 * Output::command. The callbacks share state with the volume: a failed read leaves its text and
 * entry index there, which lets finish drop that entry and write again, and a commit sets the flag
 * that finish and place test.
 */
#include "publish/tessera/ZipVolume.h"

#include "core/FileHelpers.h"
#include "core/PageBackup.h"
#include "core/SourceTree.h"
#include "core/TempFiles.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <zip.h>

namespace {

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Worded as the rest of a sentence: diskFileCommand puts the display name and a space in front of
// it.
const QString kNotAFile = QStringLiteral("is not a file or folder and was not added.");

// Opens a file for reading only when it is a regular file. A pipe, socket
// or device is refused before it is opened; the open neither blocks nor
// follows a link, and what was opened is checked again. -1 with the reason
// ("could not be read: ...", or kNotAFile).
int openRegular(const QByteArray& path, struct stat& info, QString& reason) {
    struct stat first {};
    if (::lstat(path.constData(), &first) != 0) {
        reason = QStringLiteral("could not be read: ") + errnoText(errno);
        return -1;
    }
    if (!S_ISREG(first.st_mode)) {
        reason = kNotAFile;
        return -1;
    }
    // The item may have changed since lstat. O_NONBLOCK keeps the open of a pipe from waiting for
    // a writer, and O_NOFOLLOW makes the open of a link fail.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        reason = QStringLiteral("could not be read: ") + errnoText(errno);
        return -1;
    }
    // This check is on the descriptor itself, so a later change of the path cannot affect it. It
    // also fills `info`, from which addSource takes size and time.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        reason = kNotAFile;
        return -1;
    }
    return fd;
}

// Opens the regular file at `relative` under the tree, beneath its
// descriptor. -1 with the reason as openRegular gives it.
int openInTree(const SourceTree& tree, const QByteArray& relative, struct stat& info, QString& reason) {
    // "a/b/c.txt" has its last slash at 3: the folder is "a/b" and the name is mid(4), "c.txt".
    // For "c.txt" lastIndexOf gives -1, so the folder is empty and mid(0) is the whole name.
    const qsizetype slash = relative.lastIndexOf('/');
    const QByteArray above = slash < 0 ? QByteArray() : relative.left(slash);
    const OwnedFd folder = tree.openFolder(above);
    if (!folder.valid()) {
        reason = QStringLiteral("could not be read: ") + errnoText(errno);
        return -1;
    }
    TreeEntry entry = tree.open(folder.get(), above, relative.mid(slash + 1));
    if (entry.kind == TreeEntry::Kind::File) {
        info = entry.st;
        // release() hands the descriptor to the caller, which has to close it: addSource does so
        // at once, diskFileCommand on CLOSE or FREE.
        return entry.fd.release();
    }
    // An entry without an error number is reported as ENOENT, since the text for 0 would describe
    // a success.
    reason = entry.kind == TreeEntry::Kind::Missing || entry.kind == TreeEntry::Kind::Unreadable
                 ? QStringLiteral("could not be read: ") + errnoText(entry.error ? entry.error : ENOENT)
                 : kNotAFile;
    return -1;
}

}  // namespace

// A file of the source tree as a libzip source: opened when libzip reads
// it, closed when it is done with it.
struct ZipDiskFile {
    // Shared ownership keeps the tree alive until libzip frees the source, which may be long after
    // addTreeFile returned.
    std::shared_ptr<const SourceTree> tree;  // when set, `path` is relative to it
    QByteArray path;
    QString display;
    QString* failure;  // the volume's record of a file that could not be read
    zip_int64_t* failedIndex;  // and of its entry
    // Stays -1 until zip_file_add has given the entry its index; a failed read copies it to the
    // volume so that finish() knows which entry to delete.
    zip_int64_t index = -1;    // this file's entry
    // Size and time as they were when the file was added; the STAT command answers from these
    // without touching the disk.
    zip_uint64_t size = 0;
    time_t mtime = 0;
    int fd = -1;
    zip_error_t error;
};

namespace {


// libzip's callback for one disk file. A failure is recorded twice: in `error` for libzip, and
// through the two pointers in the volume, where finish() tells an unreadable input from other
// trouble by it.
zip_int64_t diskFileCommand(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* f = static_cast<ZipDiskFile*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN: {
        struct stat info {};
        QString reason;
        // The path is opened afresh for every pass, with the same checks as at adding time, so
        // files waiting in the archive hold no descriptors.
        f->fd = f->tree ? openInTree(*f->tree, f->path, info, reason) : openRegular(f->path, info, reason);
        if (f->fd < 0) {
            *f->failure = f->display + QLatin1Char(' ') + reason;
            *f->failedIndex = f->index;
            zip_error_set(&f->error, ZIP_ER_OPEN, 0);
            return -1;
        }
        return 0;
    }
    case ZIP_SOURCE_READ: {
        ssize_t n;
        // A read interrupted by a signal before any byte arrived is simply repeated; it is no
        // failure of the file.
        do {
            n = ::read(f->fd, data, size_t(length));
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            // Saved first, because building the message below may change errno.
            const int e = errno;
            *f->failure = f->display + QStringLiteral(" could not be read: ") + errnoText(e);
            *f->failedIndex = f->index;
            zip_error_set(&f->error, ZIP_ER_READ, e);
            return -1;
        }
        // May be less than `length`; 0 tells libzip that the file has ended.
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        if (f->fd >= 0)
            ::close(f->fd);
        // Reset so that a later FREE does not close the same number again, which could by then
        // belong to another file.
        f->fd = -1;
        return 0;
    case ZIP_SOURCE_STAT: {
        // Gives null and sets the error when libzip's buffer is too small for the structure.
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &f->error);
        if (!st)
            return -1;
        zip_stat_init(st);
        st->size = f->size;
        st->mtime = f->mtime;
        // Tells libzip which fields were filled in; the others keep the values zip_stat_init gave
        // them.
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&f->error, data, length);
    // The last command for this source: the state created by addDiskFile or addTreeFile ends here,
    // so nothing may use `f` after zip_source_free or after the archive is closed or discarded.
    case ZIP_SOURCE_FREE:
        if (f->fd >= 0)
            ::close(f->fd);
        zip_error_fini(&f->error);
        delete f;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_READABLE;
    default:
        zip_error_set(&f->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// Renames without replacing an item at `to`.
int renameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL comes from a file system without the flag and ENOSYS from a kernel without the call.
    // Other errors go back as they are, above all EEXIST, by which place() recognises an occupied
    // path. link() also refuses an existing name, so the fallback keeps the same rule.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a second link, then the old name goes.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

}  // namespace

// The archive's own file: written into a temporary file of the volume's
// folder (unnamed where the file system allows), never read back.
struct ZipVolume::Output {
    QString target;
    int fd = -1;
    QByteArray named;  // the temporary file's path once it has a name
    // Set by the commit command alone and cleared by drop(), open() and a successful place().
    bool complete = false;
    zip_error_t error;

    Output() { zip_error_init(&error); }
    ~Output() {
        drop();
        zip_error_fini(&error);
    }

    // Can be called repeatedly. An unnamed temporary file vanishes with its descriptor; one that
    // has a name must also be unlinked.
    void drop() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (!named.isEmpty())
            ::unlink(named.constData());
        named.clear();
        complete = false;
    }

    bool open() {
        // finish() may run zip_close several times, and each pass that begins writing must start
        // with an empty file.
        drop();
        const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
        // A folder that cannot be opened just skips the sweep; creating the temporary file below
        // reports its own error.
        if (const OwnedFd at(::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC)); at.valid())
            PageBackup::sweep(at.get(), folder);
        TempFiles::Options options;
        options.access = O_RDWR;
        options.mode = 0666;  // as the creation mask allows
        if (const int e = TempFiles::open(folder, QFile::encodeName(QFileInfo(target).fileName()), options, &fd,
                                          &named);
            e != 0) {
            zip_error_set(&error, ZIP_ER_TMPOPEN, e);
            return false;
        }
        return true;
    }

    zip_int64_t write(const void* data, zip_uint64_t length) {
        const char* p = static_cast<const char*>(data);
        zip_uint64_t done = 0;
        // The system may take fewer bytes than asked. With 10 bytes to write and 6 taken, the next
        // round writes 4 from p + 6, and the result is 10.
        while (done < length) {
            const ssize_t n = ::write(fd, p + done, size_t(length - done));
            if (n < 0 && errno == EINTR)
                continue;
            // A write that takes nothing counts as EIO; otherwise the loop could run forever.
            if (n <= 0) {
                zip_error_set(&error, ZIP_ER_WRITE, n < 0 ? errno : EIO);
                return -1;
            }
            done += zip_uint64_t(n);
        }
        return zip_int64_t(done);
    }

    // libzip's callback for the archive file. `state` is the Output owned by the volume, so it
    // must outlive the zip handle.
    static zip_int64_t command(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        auto* o = static_cast<Output*>(state);
        switch (command) {
        // ENOENT together with ZIP_ER_READ is how libzip learns that the archive does not exist
        // yet; with ZIP_CREATE it then starts an empty one.
        case ZIP_SOURCE_STAT:
            // A new archive: nothing to read.
            zip_error_set(&o->error, ZIP_ER_READ, ENOENT);
            return -1;
        case ZIP_SOURCE_BEGIN_WRITE:
            return o->open() ? 0 : -1;
        case ZIP_SOURCE_WRITE:
            return o->write(data, length);
        case ZIP_SOURCE_SEEK_WRITE: {
            auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &o->error);
            if (!args)
                return -1;
            if (::lseek(o->fd, off_t(args->offset), args->whence) < 0) {
                zip_error_set(&o->error, ZIP_ER_SEEK, errno);
                return -1;
            }
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE: {
            // A seek by 0 from the current position moves nothing and returns the offset.
            const off_t at = ::lseek(o->fd, 0, SEEK_CUR);
            if (at < 0) {
                zip_error_set(&o->error, ZIP_ER_TELL, errno);
                return -1;
            }
            return zip_int64_t(at);
        }
        case ZIP_SOURCE_COMMIT_WRITE:
            // The descriptor stays open, because place() still has to sync the file and perhaps
            // give it a name.
            o->complete = true;
            return 0;
        case ZIP_SOURCE_ROLLBACK_WRITE:
            o->drop();
            return 0;
        // Nothing is released here: the Output belongs to the volume, and closing the descriptor
        // now would lose an unnamed archive before place().
        case ZIP_SOURCE_REMOVE:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&o->error, data, length);
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_WRITABLE;
        default:
            zip_error_set(&o->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};

ZipVolume::ZipVolume() = default;

ZipVolume::~ZipVolume() {
    discard();
}

// The zip handle goes first, since libzip may still call into the Output while it lets go of its
// sources. m_out itself stays allocated, merely emptied.
void ZipVolume::discard() {
    if (m_zip)
        zip_discard(m_zip);
    m_zip = nullptr;
    if (m_out)
        m_out->drop();
}

// The error number is kept just for Refused; failed(Failure::Situation, 5) would store 0.
bool ZipVolume::failed(Failure failure, int error) {
    m_failure = failure;
    m_refused = failure == Failure::Refused ? error : 0;
    return false;
}

QString ZipVolume::lastError() const {
    return QString::fromUtf8(zip_strerror(m_zip));
}

bool ZipVolume::create(const QString& path, QString& error) {
    // m_out is not reset after finish, discard or place, so one object serves for one volume and a
    // second create() ends here.
    if (m_zip || m_out) {
        error = QStringLiteral("A volume is already open.");
        return failed(Failure::Fault);
    }
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir()) {
        error = QStringLiteral("The folder that is to hold the volume does not exist.");
        return failed(Failure::Situation);
    }
    auto out = std::make_unique<Output>();
    out->target = QFileInfo(path).absoluteFilePath();
    zip_error_t e;
    zip_error_init(&e);
    // libzip keeps the raw pointer. Moving the unique_ptr into m_out later does not change the
    // address.
    zip_source_t* source = zip_source_function_create(&Output::command, out.get(), &e);
    if (source)
        m_zip = zip_open_from_source(source, ZIP_CREATE, &e);
    if (!m_zip) {
        // A successful open takes over the source; after a failed one it is still ours to free.
        if (source)
            zip_source_free(source);
        error = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        return failed(Failure::Fault);
    }
    zip_error_fini(&e);
    m_path = out->target;
    m_out = std::move(out);
    return true;
}

bool ZipVolume::addFolder(const QString& name, QString& error) {
    if (zip_dir_add(m_zip, name.toUtf8().constData(), ZIP_FL_ENC_UTF_8) < 0) {
        error = lastError();
        return false;
    }
    return true;
}

bool ZipVolume::addFile(const QString& name, const QByteArray& bytes, QString& error) {
    // The source owns a copy, freed by libzip once the archive is written.
    void* data = bytes.isEmpty() ? nullptr : std::malloc(size_t(bytes.size()));
    if (!bytes.isEmpty()) {
        if (!data) {
            error = QStringLiteral("Not enough memory.");
            return false;
        }
        std::memcpy(data, bytes.constData(), size_t(bytes.size()));
    }
    // The final 1 makes libzip free `data`. That holds once the source exists, so a failure here
    // frees it by hand, while a failed zip_file_add frees it along with the source. Empty content
    // is passed as null with length 0.
    zip_source_t* source = zip_source_buffer(m_zip, data, zip_uint64_t(bytes.size()), 1);
    if (!source) {
        std::free(data);
        error = lastError();
        return false;
    }
    if (zip_file_add(m_zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        error = lastError();
        return false;
    }
    return true;
}

bool ZipVolume::addDiskFile(const QString& name, const QString& path, QString& error) {
    auto* f = new ZipDiskFile;
    f->path = QFile::encodeName(path);
    f->display = path;
    return addSource(name, f, error);
}

bool ZipVolume::addTreeFile(const QString& name, std::shared_ptr<const SourceTree> tree, const QByteArray& relative,
                            const QString& display, QString& error) {
    auto* f = new ZipDiskFile;
    f->tree = std::move(tree);
    f->path = relative;
    f->display = display;
    return addSource(name, f, error);
}

bool ZipVolume::addSource(const QString& name, ZipDiskFile* f, QString& error) {
    // These point into the volume, so it must stay at its address while the archive is open;
    // copying is deleted in the class.
    f->failure = &m_failedFile;
    f->failedIndex = &m_failedIndex;
    struct stat info {};
    // A trial open: it refuses an unsuitable file while the caller can still react, and supplies
    // size and time. The descriptor is closed again at once.
    const int fd = f->tree ? openInTree(*f->tree, f->path, info, error) : openRegular(f->path, info, error);
    if (fd < 0) {
        delete f;
        return false;
    }
    ::close(fd);
    f->size = zip_uint64_t(info.st_size);
    f->mtime = info.st_mtime;
    zip_error_init(&f->error);
    zip_source_t* source = zip_source_function(m_zip, diskFileCommand, f);
    if (!source) {
        // Without a source no FREE command will come, so the state is cleaned up by hand.
        zip_error_fini(&f->error);
        delete f;
        error = QStringLiteral("could not be added: ") + lastError();
        return false;
    }
    const zip_int64_t index = zip_file_add(m_zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);  // frees f
        error = QStringLiteral("could not be added: ") + lastError();
        return false;
    }
    f->index = index;
    return true;
}

QString ZipVolume::entryNamed(const QString& name, Qt::CaseSensitivity cs) const {
    if (!m_zip)
        return {};
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* entry = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        // libzip gives null for a deleted entry. The stored spelling is returned: with case
        // ignored, a search for "a.htm" can yield "A.htm".
        if (entry && QString::fromUtf8(entry).compare(name, cs) == 0)
            return QString::fromUtf8(entry);
    }
    return {};
}

void ZipVolume::setProgress(std::function<void(double)> progress) {
    m_progress = std::move(progress);
}

bool ZipVolume::finish(QString& error) {
    if (!m_zip) {
        error = QStringLiteral("The volume is not open.");
        return failed(Failure::Fault);
    }
    // The callback is registered only if one is set, so setProgress() has to come before finish().
    // The lambda captures nothing, as libzip wants a plain function, and gets the volume through
    // `state`; 0.001 limits the calls to steps of a thousandth.
    if (m_progress)
        zip_register_progress_callback_with_state(
            m_zip, 0.001, [](zip_t*, double share, void* state) { static_cast<ZipVolume*>(state)->m_progress(share); },
            nullptr, this);
    m_leftOut.clear();
    for (;;) {
        // Cleared before each pass, so that an index of 0 or more afterwards means this pass
        // failed on a disk file.
        m_failedFile.clear();
        m_failedIndex = -1;
        if (zip_close(m_zip) == 0)
            break;
        // A file that cannot be read as the archive is written (gone, or
        // taken over by an item that is not read) is left out and named,
        // and the archive, left as it was by the failed close, is written
        // again without it.
        if (m_failedIndex < 0 || zip_delete(m_zip, zip_uint64_t(m_failedIndex)) != 0) {
            // Taken before discard(), after which there is no zip handle to ask.
            error = m_failedFile.isEmpty() ? lastError() : m_failedFile;
            // The archive's own file: what the system refused, with its
            // error number.
            Failure failure = m_failedFile.isEmpty() ? Failure::Fault : Failure::Situation;
            int refusal = 0;
            if (m_failedFile.isEmpty() && m_out) {
                const int code = zip_error_code_zip(&m_out->error);
                refusal = zip_error_code_system(&m_out->error);
                // Only failures of writing, seeking or creating the file that carry a system error
                // number count as the system's refusal.
                if ((code == ZIP_ER_WRITE || code == ZIP_ER_TMPOPEN || code == ZIP_ER_SEEK || code == ZIP_ER_TELL) &&
                    refusal != 0)
                    failure = Failure::Refused;
            }
            discard();
            return failed(failure, refusal);
        }
        m_leftOut << m_failedFile;
    }
    // A successful zip_close has freed the handle; keeping the pointer would make discard() free
    // it again.
    m_zip = nullptr;
    if (!m_out->complete) {
        // libzip writes nothing for an archive without entries.
        error = m_leftOut.isEmpty() ? QStringLiteral("The volume holds nothing.") : m_leftOut.join(QLatin1Char('\n'));
        discard();
        return failed(m_leftOut.isEmpty() ? Failure::Fault : Failure::Situation);
    }
    return true;
}

bool ZipVolume::place(QString& error, const std::function<bool(QString& error)>& clearWay) {
    if (!m_out || !m_out->complete || m_out->fd < 0) {
        error = QStringLiteral("The volume is not finished.");
        return failed(Failure::Fault);
    }
    Output& o = *m_out;
    const QByteArray folder = QFile::encodeName(QFileInfo(m_path).absolutePath());
    // The volume's bytes reach the disk before it takes its name.
    const int injected = QPGlobals::AtomicWriteFault ? QPGlobals::AtomicWriteFault(QPGlobals::AtomicWriteStep::Sync) : 0;
    // An injected fault goes through errno, so it takes the same path as a real failure of
    // fdatasync.
    if (injected > 0)
        errno = injected;
    if (injected > 0 || ::fdatasync(o.fd) != 0) {
        const int e = errno;
        error = QStringLiteral("The volume could not be saved in %1: %2")
                    .arg(QFileInfo(m_path).absolutePath(), errnoText(e));
        o.drop();
        return failed(Failure::Refused, e);
    }
    // An unnamed file needs a directory entry before it can be renamed; one opened with a name
    // already has it.
    if (o.named.isEmpty()) {
        if (const int e = TempFiles::link(o.fd, folder, QFile::encodeName(QFileInfo(m_path).fileName()), &o.named);
            e != 0) {
            error = QStringLiteral("The volume could not be saved in %1: %2")
                        .arg(QFileInfo(m_path).absolutePath(), errnoText(e));
            o.drop();
            return failed(Failure::Refused, e);
        }
    }
    // The member becomes -1 before the result is known, so drop() cannot close the descriptor
    // twice. On Linux it is released even when close reports EINTR.
    if (::close(std::exchange(o.fd, -1)) != 0 && errno != EINTR) {
        const int e = errno;
        error = QStringLiteral("The volume could not be saved in %1: %2")
                    .arg(QFileInfo(m_path).absolutePath(), errnoText(e));
        o.drop();
        return failed(Failure::Refused, e);
    }
    // Set before clearWay runs, so the callback can already ask hiddenPath().
    m_hiddenPath = QFile::decodeName(o.named);
    if (clearWay && !clearWay(error)) {
        o.drop();
        return failed(Failure::Situation);
    }
    if (const int e = renameNoReplace(o.named, QFile::encodeName(m_path)); e != 0) {
        error = e == EEXIST ? QStringLiteral("An item of that name is already there.")
                            : QStringLiteral("The volume could not be named %1: %2").arg(m_path, errnoText(e));
        o.drop();
        // An occupied path is the user's to resolve; anything else is the system's refusal and
        // carries its number.
        return e == EEXIST ? failed(Failure::Situation) : failed(Failure::Refused, e);
    }
    // The temporary name no longer exists, so the destructor must have nothing to unlink. With
    // `complete` cleared, a second place() reports an unfinished volume.
    o.named.clear();
    o.complete = false;
    // And the folder keeps the name.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // EINVAL means that the file system does not support syncing a folder and is accepted. By now
    // the volume has its final name, so a failure reported here does not remove it.
    if (dir < 0 || (::fsync(dir) != 0 && errno != EINVAL)) {
        const int e = errno;
        error = QStringLiteral("The volume could not be saved in %1: %2")
                    .arg(QFileInfo(m_path).absolutePath(), errnoText(e));
        if (dir >= 0)
            ::close(dir);
        return failed(Failure::Refused, e);
    }
    ::close(dir);
    return true;
}
