#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace QPGlobals {

// Copies a file or folder tree into destFolder (see copyTree). Copies all it
// can, then throws CopyError listing every item that was not copied.
void CopyFileFolder(const QString& item, const QString& destFolder);

// The same with the publishing omissions: names beginning with ".", "_" or
// "CVS" (any case) are left out while pubomitdot, pubomitus, pubomitcvs
// (respectively) is 0.
void CopyPubFileFolder(const QString& item, const QString& destFolder);

// Reads a file the user named: only a regular file (a link counts as its
// target), opened without blocking, so a FIFO, a device or a folder is
// refused at once instead of hanging or reading without end. False with the
// reason in `error` when it is not a regular file or cannot be read.
bool readRegularFile(const QString& path, QByteArray* data, QString* error = nullptr);

// Writes a file whole through QSaveFile (a temporary file renamed over it),
// unbuffered so every write is checked as it is made. False with the
// system's reason in `error` (a full disk says so) when a step fails; the
// file is then as it was.
bool writeFileAtomic(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Opens a file with an application: a .desktop file (its Exec= line, %f/%u
// and the like replaced) or an executable. Never through a shell. Throws
// QPError when the file is not given or does not exist; warns when the
// application cannot be started.
void OpenFileWithApp(const QString& app, const QString& file, QWidget* window = nullptr);

// A byte count as short text in powers of 1000: "999 Bytes", "1 KB",
// "1.23 MB" (cut, not rounded).
QString CalcFileSize(qint32 bytes);

// " yyyy-MM-dd HH-mm-ss" of the current local time: starts with a space and
// holds no ":"; appended to names of items moved to the Trash.
QString GetTimeStamp();

// Whether two paths name the same file: the same path, or the same
// canonical file (letter case counts).
bool SameSourceFile(const QString& a, const QString& b);

// Whether a code window has the file open (exact path comparison, or the
// same canonical file).
bool IsSrcFileOpen(const QString& path);

// The files (absolute paths) of the open code windows. Connected by the code
// window; empty: no code window is open.
inline std::function<QStringList()> OpenCodeWindowFiles;

}  // namespace QPGlobals
