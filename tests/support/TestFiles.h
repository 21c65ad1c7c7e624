/*
 * Writes, reads and locates files for tests, reporting trouble through return values so that the
 * calling test decides whether to assert.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

// Small helpers for tests that build folders and files.
namespace testfiles {

inline bool write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(content) == content.size();
}

// A file that cannot be opened gives the same empty array as an empty file.
inline QByteArray read(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline QString fixture(const QString& relative) {
    return QStringLiteral(QP_FIXTURES_DIR) + "/" + relative;
}

}  // namespace testfiles
