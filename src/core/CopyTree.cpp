#include "core/CopyTree.h"

#include "core/FolderListing.h"
#include "core/SourcePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

class TreeCopier {
public:
    TreeCopier(const CopyOptions& options, CopyReport& report)
        : m_options(options), m_report(report) {}

    bool omitted(const QString& name) const {
        if (m_options.omitDot && name.startsWith(QLatin1Char('.')))
            return true;
        if (m_options.omitUnderscore && name.startsWith(QLatin1Char('_')))
            return true;
        return m_options.omitCVS &&
               name.left(3).compare(QLatin1String("CVS"), Qt::CaseInsensitive) == 0;
    }

    void issue(const QString& path, const QString& reason) {
        m_report.issues.push_back({path, reason});
    }

    // An entry of a folder (or the item itself), by what it is.
    void copyEntry(const QFileInfo& entry, const QString& target) {
        const QString path = entry.absoluteFilePath();
        if (entry.isSymLink()) {
            if (!entry.exists())
                issue(path, QStringLiteral("is a link to an item that does not exist."));
            else if (entry.isDir())
                issue(path, QStringLiteral("is a link to a folder and was not copied."));
            else if (entry.isFile())
                copyFile(path, target);
            else
                issue(path, QStringLiteral("is a link to an item that is not a file."));
        } else if (entry.isDir()) {
            copyFolder(path, target);
        } else if (entry.isFile()) {
            copyFile(path, target);
        } else if (!entry.exists()) {
            issue(path, QStringLiteral("does not exist."));
        } else {
            issue(path, QStringLiteral("is not a file or folder and was not copied."));
        }
    }

    void copyFolder(const QString& source, const QString& target) {
        const QFileInfo there(target);
        if (there.isSymLink()) {
            issue(source, QStringLiteral("could not be copied: a link of that name is in the way "
                                         "at ") + target);
            return;
        }
        if (there.exists() && !there.isDir()) {
            issue(source, QStringLiteral("could not be copied: a file of that name is in the way "
                                         "at ") + target);
            return;
        }
        if (!there.exists() && !QDir().mkdir(target)) {
            issue(source, QStringLiteral("could not be copied: the folder ") + target +
                              QStringLiteral(" could not be created."));
            return;
        }
        if (!QDir(source).isReadable()) {
            issue(source, QStringLiteral("could not be read."));
            return;
        }
        const QFileInfoList entries = listFolderSorted(source);
        for (const QFileInfo& entry : entries) {
            if (omitted(entry.fileName()))
                continue;
            copyEntry(entry, target + QLatin1Char('/') + entry.fileName());
        }
    }

    void copyFile(const QString& source, const QString& target) {
        const QFileInfo there(target);
        if (there.isSymLink()) {
            // Replace the link itself; never write through it.
            if (!QFile::remove(target)) {
                issue(source, QStringLiteral("could not replace the link ") + target);
                return;
            }
        } else if (there.isDir()) {
            issue(source, QStringLiteral("could not be copied: a folder of that name is in the "
                                         "way at ") + target);
            return;
        } else if (there.exists()) {
            if (there.canonicalFilePath() == QFileInfo(source).canonicalFilePath()) {
                issue(source, QStringLiteral("cannot be copied onto itself."));
                return;
            }
            QFile old(target);
            if (!old.remove()) {
                issue(source, QStringLiteral("could not replace ") + target + QStringLiteral(": ") +
                                  old.errorString());
                return;
            }
        }
        QFile file(source);
        if (!file.copy(target)) {
            issue(source, QStringLiteral("could not be copied to ") + target + QStringLiteral(": ") +
                              file.errorString());
            return;
        }
        ++m_report.copiedFiles;
    }

private:
    const CopyOptions& m_options;
    CopyReport& m_report;
};

}  // namespace

QString CopyReport::message() const {
    QStringList lines;
    for (const CopyIssue& i : issues)
        lines << i.path + QLatin1Char(' ') + i.reason;
    return lines.join(QLatin1Char('\n'));
}

CopyReport copyTree(const QString& item, const QString& destFolder, const CopyOptions& options) {
    CopyReport report;
    TreeCopier copier(options, report);
    const QFileInfo source(QDir::cleanPath(QFileInfo(item).absoluteFilePath()));
    if (item.isEmpty() || (!source.exists() && !source.isSymLink())) {
        copier.issue(item, QStringLiteral("does not exist."));
        return report;
    }
    if (destFolder.isEmpty() || !QFileInfo(destFolder).isDir()) {
        copier.issue(item, QStringLiteral("could not be copied: the destination folder ") +
                               destFolder + QStringLiteral(" does not exist."));
        return report;
    }
    const QString target = QDir::cleanPath(QFileInfo(destFolder).absoluteFilePath()) +
                           QLatin1Char('/') + source.fileName();
    const bool isFolder = source.isDir() && !source.isSymLink();
    if (!isFolder && copier.omitted(source.fileName()))
        return report;
    if (isFolder && isSameOrInside(target, source.absoluteFilePath())) {
        copier.issue(source.absoluteFilePath(),
                     QStringLiteral("cannot be copied into itself."));
        return report;
    }
    copier.copyEntry(source, target);
    return report;
}

CopyError::CopyError(CopyReport report)
    : QPError(QStringLiteral("These items could not be copied:\n") + report.message()),
      m_report(std::move(report)) {}
