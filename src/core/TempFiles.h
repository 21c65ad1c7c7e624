#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <fcntl.h>
#include <sys/types.h>

// The program's temporary files beside the files it writes. A temporary
// file is unnamed where the file system allows (O_TMPFILE), else it has a
// hidden name of one form, ".~qp<pid>-<start>-<letters>~<target name>",
// where <start> is the writing process's start time: a later writer in the
// folder removes those whose process no longer runs, and every folder
// listing, copy and publisher leaves them out. Backup copies made before a
// write in place have the form ".~qpb…" and are left out too; one whose
// writer is gone (it holds its backup locked from the moment the backup has
// its name until it removes it) is put back over its file.
namespace TempFiles {

// Writes all `left` bytes to the descriptor, at `offset` when it is not
// negative, else where it stands; false with errno set.
bool writeAll(int fd, const char* at, qsizetype left, off_t offset = -1);

// Whether a file name (without folder) has the temporary form.
bool isTemporaryName(const QString& name);
bool isTemporaryName(const QByteArray& name);
// Whether it has the form of a backup copy.
bool isBackupName(const QString& name);

// A new temporary path in `folder` for the file named `target` there.
QByteArray hiddenName(const QByteArray& folder, const QByteArray& target, bool backup = false);

struct Options {
    int access = O_WRONLY;  // O_WRONLY or O_RDWR
    mode_t mode = 0600;     // the file's permissions from the start
    bool unnamed = true;    // try an unnamed file first
    bool named = true;      // else (or only) a hidden named one
    bool backup = false;    // a backup copy: in the form, never removed as a leftover
};

// Opens a temporary file in `folder` for `target`: unnamed when allowed
// (`name` stays empty), else hidden and locked against removal while open.
// 0 or the errno of the failure.
int open(const QByteArray& folder, const QByteArray& target, const Options& options, int* fd,
         QByteArray* name);

// Locks the unnamed file open as `fd` and gives it a hidden name (of the
// backup form with `backup`) beside `target`. 0 or the errno of the failure.
int link(int fd, const QByteArray& folder, const QByteArray& target, QByteArray* name, bool backup = false);

// Removes the temporary files in `folder` left by processes that no longer
// run and puts back its backups whose writer is gone (see restoreBackups;
// their notices are kept for takeRestored); the number removed.
int removeStale(const QByteArray& folder);

// Puts back over its file each backup for `folder` (for its file `target`
// only, when given) whose writer is gone, so that the file is as it was
// before the write, never torn, and removes it; one whose file already
// holds its bytes is only removed. Without `beside` only the backups the
// program's own folder keeps for `folder` are looked at. The notices for the
// user: the files put back, and those that could not be (the backup then
// stays and is named).
QStringList restoreBackups(const QByteArray& folder, const QByteArray& target = {}, bool beside = true);

// The same for the folder of the file `path` (a link: of the file it leads
// to), as that file is opened.
QStringList restorePage(const QString& path);

// Keeps notices of files put back by a folder listing or sweep; takeRestored
// gives those kept since its last call, for the run that walked the folders
// to report.
void keepRestored(const QStringList& notices);
QStringList takeRestored();

// The program's own folder for backups that cannot lie beside their file,
// and the target name such a backup is given there for `target` in `folder`.
QByteArray backupFolder(bool create);
QByteArray backupTarget(const QByteArray& folder, const QByteArray& target);

}  // namespace TempFiles
