#pragma once

#include <QByteArray>
#include <QString>

struct zip;

// A single-file volume (".vv"): a ZIP archive written with libzip. Names
// inside are "/"-separated paths from the root; a folder's name ends in "/".
// Nothing reaches the disk before close(); a volume destroyed without a
// successful close() leaves no file.
class ZipVolume {
public:
    ZipVolume() = default;
    ~ZipVolume();
    ZipVolume(const ZipVolume&) = delete;
    ZipVolume& operator=(const ZipVolume&) = delete;

    // Starts a new archive at the path; fails (error text) when an item of
    // that name exists or the archive cannot be made.
    bool create(const QString& path, QString& error);
    bool isOpen() const { return m_zip != nullptr; }

    // Adds a folder ("sub/inner"); an existing entry of that name fails.
    bool addFolder(const QString& name, QString& error);
    // Adds a file with these bytes; an existing entry of that name fails
    // (nothing is replaced).
    bool addFile(const QString& name, const QByteArray& bytes, QString& error);
    // Writes the archive.
    bool close(QString& error);

private:
    QString lastError() const;
    zip* m_zip = nullptr;
};
