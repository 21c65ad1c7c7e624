#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <fcntl.h>
#include <sys/types.h>

namespace PageBackup {
struct Outcome;
}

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

// A new temporary path in `folder` for the file named `target` there, of
// the given kind; the target part is cut to fit a name.
QByteArray hiddenName(const QByteArray& folder, const QByteArray& target, char kind = 0);
// The same name alone, for a folder open as a descriptor.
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

// Removes the temporary files in `folder` left by processes that no longer
// run and settles its backups whose writer is gone (PageBackup; what the
// user should hear of is given in `settled`, else kept for takeRestored);
// the number removed.
int removeStale(const QByteArray& folder, PageBackup::Outcome* settled = nullptr);

// Settles the backups for the files of `folder` (for its file `target`
// only, when given) whose writer is gone (see PageBackup); without
// `beside` only those the program's own folder keeps. The notices for the
// user: the files put back, and the backups kept and where.
QStringList restoreBackups(const QByteArray& folder, const QByteArray& target = {}, bool beside = true);

// The same for the file `path` (a link: the file it leads to), as that
// file is opened.
QStringList restorePage(const QString& path);

// Keeps what a folder listing or sweep did with backups, each backup once
// however often it was looked at; takeSettled gives what was kept since its
// last call, for the run that walked the folders to report, and
// takeRestored its notices.
void keepRestored(const PageBackup::Outcome& settled);
PageBackup::Outcome takeSettled();
QStringList takeRestored();

// Whether the process that made the temporary name `name` (without folder)
// still runs.
bool writerRuns(const QByteArray& name);

// The program's own folder for backups that cannot lie beside their file.
QByteArray backupFolder(bool create);

}  // namespace TempFiles
