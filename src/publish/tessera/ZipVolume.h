#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class SourceTree;
struct ZipDiskFile;

struct zip;

// A single-file volume (".vv"): a ZIP archive written with libzip. Names
// inside are "/"-separated paths from the root; a folder's name ends in "/".
//
// The archive is written into a temporary file in the folder that will hold
// the volume: an unnamed one where the file system allows (a killed run
// leaves nothing), else a hidden one. finish() completes it; place() then
// names it hidden, lets the caller clear the way and renames it to the
// volume's path. A volume destroyed before place() leaves no file.
// Files of the source tree are read from disk while the archive is written,
// one at a time, so memory does not grow with their size.
class ZipVolume {
public:
    ZipVolume();
    ~ZipVolume();
    ZipVolume(const ZipVolume&) = delete;
    ZipVolume& operator=(const ZipVolume&) = delete;

    // Starts a new archive that is to be placed at `path`; fails (error
    // text) when the folder that is to hold it does not exist.
    bool create(const QString& path, QString& error);
    bool isOpen() const { return m_zip != nullptr; }

    // Adds a folder ("sub/inner/"); an existing entry of that name fails.
    bool addFolder(const QString& name, QString& error);
    // Adds a file with these bytes; an existing entry of that name fails
    // (nothing is replaced).
    bool addFile(const QString& name, const QByteArray& bytes, QString& error);
    // Adds a file read from disk when the archive is written. Only a regular
    // file that can be opened is taken: it is opened without blocking and
    // without following a link, so a pipe, socket or device is refused at
    // once (also if one takes the file's place before it is read).
    bool addDiskFile(const QString& name, const QString& path, QString& error);
    // The same for the file at `relative` under a source folder, opened
    // beneath the folder's descriptor each time it is read (a link is
    // followed only to a file inside); `display` names it in reports.
    bool addTreeFile(const QString& name, std::shared_ptr<const SourceTree> tree, const QByteArray& relative,
                     const QString& display, QString& error);
    // Whether an entry of that name exists.
    bool contains(const QString& name, Qt::CaseSensitivity cs) const { return !entryNamed(name, cs).isEmpty(); }
    // The entry's name as it is in the volume; empty: none.
    QString entryNamed(const QString& name, Qt::CaseSensitivity cs) const;

    // Called with the share written (0 to 1) while finish() writes.
    void setProgress(std::function<void(double)> progress);

    // Writes the whole archive into its temporary file. A disk file that
    // cannot be read by then is left out and named in leftOut().
    bool finish(QString& error);
    // The disk files left out by finish(), each with its reason.
    const QStringList& leftOut() const { return m_leftOut; }
    // Puts the finished archive at the path. `clearWay`, when given, is
    // called once the archive has its hidden name and must leave the path
    // free (it may move an old item away); on its failure (its error text)
    // the new archive is removed. An item at the path is never replaced.
    bool place(QString& error, const std::function<bool(QString& error)>& clearWay = {});

    // What the last failed call met: a fault of the program (libzip's own
    // error), the system's refusal to write the volume (a full disk, no
    // permission, ...: refused() holds its error number), or the user's own
    // situation (the folder gone, an item in the way, a file that cannot be
    // read, what `clearWay` refused), which the error text names.
    enum class Failure { Fault, Refused, Situation };
    Failure failure() const { return m_failure; }
    // The system's error number when the system refused to write the
    // volume; else 0.
    int refused() const { return m_failure == Failure::Refused ? m_refused : 0; }

    // The hidden name the finished archive has while the way is cleared.
    const QString& hiddenPath() const { return m_hiddenPath; }

    struct Output;

private:
    bool addSource(const QString& name, ZipDiskFile* f, QString& error);
    // Records what a failing call met; returns false for the call to return.
    bool failed(Failure failure, int error = 0);
    QString lastError() const;
    void discard();

    zip* m_zip = nullptr;
    QString m_path;
    QString m_hiddenPath;
    std::unique_ptr<Output> m_out;
    std::function<void(double)> m_progress;
    QString m_failedFile;  // the disk file whose read failed while writing
    std::int64_t m_failedIndex = -1;  // its entry
    QStringList m_leftOut;
    int m_refused = 0;
    Failure m_failure = Failure::Fault;
};
