#pragma once

#include "core/AtomicWrite.h"
#include "core/FileReads.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QUrl;
class QWidget;

namespace QPGlobals {

// Copies a file or folder tree into destFolder (see copyTree). Copies all it
// can, then throws CopyError listing every item that was not copied.
void CopyFileFolder(const QString& item, const QString& destFolder);

// The same with the publishing omissions: names beginning with ".", "_" or
// "CVS" (any case) are left out while pubomitdot, pubomitus, pubomitcvs
// (respectively) is 0.
void CopyPubFileFolder(const QString& item, const QString& destFolder);



// Raises the process's soft limit of open files to its hard limit, so long
// passes over many files keep their files open; called once at start by
// every program that writes batches. The limit it had is kept for the
// programs it starts.
void RaiseOpenFileLimit();

// Runs `start`, which starts another program (an application, the
// system's handler of an address), with the soft limit of open files the
// program had before RaiseOpenFileLimit, so the started program inherits
// that one (a raised limit breaks programs that use select()). Call it on
// the GUI thread. What `start` returns.
bool StartWithStartingFileLimit(const std::function<bool()>& start);

// QDesktopServices::openUrl through StartWithStartingFileLimit; every
// address or file the program hands to the system goes through it.
bool OpenUrlExternally(const QUrl& url);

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
