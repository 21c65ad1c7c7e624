#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <fcntl.h>
#include <functional>
#include <sys/types.h>

// The program's temporary files beside the files it writes. A temporary
// file is unnamed where the file system allows (O_TMPFILE), else it has a
// hidden name of one form, ".~qp<pid>-<start>-<letters>~<target name>",
// where <start> is the writing process's start time: a later writer in the
// folder removes those whose process no longer runs, and every folder
// listing, copy and publisher leaves them out. Backup copies made before a
// write in place (".~qpk…", ".~qpb…" from earlier versions) and their
// locators (".~qpl…") are left out too and dealt with by PageBackup.
namespace TempFiles {

// The kinds of name after the prefix: a plain temporary file has none.
constexpr char kBackup = 'k';
constexpr char kOldBackup = 'b';
constexpr char kLocator = 'l';

// What a try for a lock found.
enum class Lock {
    Taken,        // now held through the descriptor
    Held,         // another holds it
    Unsupported,  // the file system takes no locks: the holder's tag decides
};

// Tries for a lock (flock) on the open file `fd`, without waiting: shared
// for a look, else exclusive. Only EWOULDBLOCK means another holds it.
Lock tryLock(int fd, bool shared = false);

// Test seam: takes the place of flock(2) in tryLock, with its answer and errno.
inline std::function<int(int fd, int operation)> LockCall;

// Writes all `left` bytes to the descriptor, at `offset` when it is not
// negative, else where it stands; false with errno set.
bool writeAll(int fd, const char* at, qsizetype left, off_t offset = -1);

// Whether a file name (without folder) has the temporary form.
bool isTemporaryName(const QString& name);
bool isTemporaryName(const QByteArray& name);
// Whether it has the form of a backup copy.
bool isBackupName(const QString& name);
// The kind of a temporary name (0 for a plain one or another name), and
// the part after its tag (empty for other names).
char kindOf(const QByteArray& name);
QByteArray targetPart(const QByteArray& name);

// A new temporary name for the file named `target` beside it, of the
// given kind; the target part is cut to fit a name.
QByteArray hiddenBase(const QByteArray& target, char kind = 0);

// Reads the open file whole from its start; false with errno set.
bool readAll(int fd, QByteArray* data);

struct Options {
    int access = O_WRONLY;  // O_WRONLY or O_RDWR
    mode_t mode = 0600;     // the file's permissions from the start
    bool unnamed = true;    // try an unnamed file first
    bool named = true;      // else (or only) a hidden named one
    char kind = 0;          // the kind of name a named file takes
};

// Opens a temporary file in `folder` for `target`: unnamed when allowed
// (`name` stays empty), else hidden and locked against removal while open.
// 0 or the errno of the failure.
int open(const QByteArray& folder, const QByteArray& target, const Options& options, int* fd,
         QByteArray* name);
// The same in the open folder `dir`, never through a link: `name` is the
// name in it alone.
int openAt(int dir, const QByteArray& target, const Options& options, int* fd, QByteArray* name);

// Locks the unnamed file open as `fd` and gives it a hidden name of the
// given kind beside `target`. 0 or the errno of the failure.
int link(int fd, const QByteArray& folder, const QByteArray& target, QByteArray* name, char kind = 0);
// The same in the open folder `dir`: `name` is the name in it alone.
int linkAt(int fd, int dir, const QByteArray& target, QByteArray* name, char kind = 0);

// Removes the temporary files of the open folder `dir` left by processes
// that no longer run, each through `dir`; `backups` tells whether it holds
// backups, which PageBackup deals with. The number removed.
int removeStale(int dir, bool* backups = nullptr);

// Whether the process that made the temporary name `name` (without folder)
// still runs.
bool writerRuns(const QByteArray& name);
// Whether this process made it.
bool madeHere(const QByteArray& name);

// Syncs the open folder `dir` (its entries' names on disk). 0, or the
// errno of the failure; a folder that cannot be synced (EINVAL) is no failure.
int syncFolder(int dir);

// The system's words for `code` (EIO's for 0).
QString reason(int code);

// The program's own folder for backups that cannot lie beside their file.
QByteArray backupFolder(bool create);

}  // namespace TempFiles
