#pragma once

#include <QByteArray>
#include <QString>
#include <fcntl.h>
#include <sys/types.h>

// The program's temporary files beside the files it writes. A temporary
// file is unnamed where the file system allows (O_TMPFILE), else it has a
// hidden name of one form, ".~qp<pid>-<start>-<letters>~<target name>",
// where <start> is the writing process's start time: a later writer in the
// folder removes those whose process no longer runs, and every folder
// listing, copy and publisher leaves them out. Backup copies made before a
// write in place have the form ".~qpb…" and are left out too, but kept.
namespace TempFiles {

// Whether a file name (without folder) has the temporary form.
bool isTemporaryName(const QString& name);
bool isTemporaryName(const QByteArray& name);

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

// Gives the unnamed file open as `fd` a hidden name beside `target`.
// 0 or the errno of the failure.
int link(int fd, const QByteArray& folder, const QByteArray& target, QByteArray* name);

// Removes the temporary files in `folder` left by processes that no longer
// run; the number removed.
int removeStale(const QByteArray& folder);

}  // namespace TempFiles
