#pragma once

// The lowest read helpers: they depend on no other file of this folder, so
// every reader (stamps, source paths, copies) can use them without the write
// API above them.

#include <QByteArray>
#include <QString>

namespace QPGlobals {

// Reads a file the user named: only a regular file (a link counts as its
// target), opened without blocking, so a FIFO, a device or a folder is
// refused at once instead of hanging or reading without end. False with the
// reason in `error` when it is not a regular file or cannot be read.
bool readRegularFile(const QString& path, QByteArray* data, QString* error = nullptr);

// Reads an open file from where it stands to its end into `data` (whose
// buffer is reused) and closes it; `size`, when known, is the file's size.
// False with the reason in `error` when a read fails.
bool readOpenFile(int fd, QByteArray* data, QString* error = nullptr, qsizetype size = -1);

// Opens a file for reading only when it is a regular file: the open never
// blocks (a FIFO, socket or device is refused once opened, by what it is),
// and with `followLinks` false a link as the last name is refused. The
// descriptor (close-on-exec), or -1 with the reason in `error`.
int openRegularFile(const QByteArray& path, bool followLinks, QString* error = nullptr);

}  // namespace QPGlobals
