/*
 * Sorts a publish run's output into skipped, generated and copied files by relative path.
 * Generated files are held to the golden folder and copied ones to the source. An update run
 * rewrites the golden folder and returns before any check.
 */
#include "support/Golden.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace golden {

QStringList filesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    // The iterator promises no order, and the manifest is compared as one text.
    files.sort();
    return files;
}

void expectGolden(const QString& output, const QString& source, const QString& name, const QString& skipped) {
    const QString folder = testfiles::fixture("publish/golden/" + name);
    const QStringList all = filesBelow(output);
    // Every string starts with the empty string, so without the first test an empty `skipped`
    // would skip all files.
    const auto isSkipped = [&](const QString& f) { return !skipped.isEmpty() && f.startsWith(skipped); };
    QStringList generated;
    // A file counts as generated when the source has nothing at the same relative path.
    for (const QString& f : all)
        if (!isSkipped(f) && !QFileInfo::exists(source + "/" + f))
            generated.append(f);
    if (qEnvironmentVariableIsSet("QP_UPDATE_GOLDEN")) {
        // Clears golden files that the run no longer generates.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        testfiles::write(folder + "/MANIFEST.txt", all.join("\n").toUtf8() + "\n");
        for (const QString& f : generated)
            testfiles::write(folder + "/" + f, testfiles::read(output + "/" + f));
        return;
    }
    EXPECT_EQ(QString::fromUtf8(testfiles::read(folder + "/MANIFEST.txt")), all.join("\n") + "\n") << name.toStdString();
    for (const QString& f : generated)
        EXPECT_EQ(testfiles::read(output + "/" + f), testfiles::read(folder + "/" + f))
            << name.toStdString() << ": " << f.toStdString();
    for (const QString& f : all) {
        if (generated.contains(f) || isSkipped(f))
            continue;
        EXPECT_EQ(testfiles::read(output + "/" + f), testfiles::read(source + "/" + f)) << f.toStdString();
    }
}

}  // namespace golden
