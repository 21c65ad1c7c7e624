#pragma once

#include "core/Prompts.h"
#include "support/TestFiles.h"

#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>
#include <vector>

// A source folder holding links that lead out of it (as a received tar or
// zip keeps them) beside links that stay inside, and the checks that a
// published copy holds only what lies inside.
namespace linksout {

inline const QByteArray kSecret = "the user's own secret, never published";
inline const QByteArray kPage = "<html><body>page</body></html>";

// Writes "page.html" into the folder and, beside the folder, "secret.txt";
// adds "inside.html" (a relative link to page.html), "sub/inside-abs.html"
// (an absolute link to it), "out-rel.html" ("../secret.txt") and
// "sub/out-abs.html" (the secret's absolute path).
inline void plant(const QString& source) {
    ASSERT_TRUE(testfiles::write(source + "/page.html", kPage));
    const QString secret = QFileInfo(source).absolutePath() + "/secret.txt";
    ASSERT_TRUE(testfiles::write(secret, kSecret));
    QDir().mkpath(source + "/sub");
    const auto link = [](const QString& target, const QString& at) {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
    };
    link("page.html", source + "/inside.html");
    link(source + "/page.html", source + "/sub/inside-abs.html");
    link("../secret.txt", source + "/out-rel.html");
    link(secret, source + "/sub/out-abs.html");
}

// Every regular file under a folder (relative path: bytes).
inline std::map<QString, QByteArray> filesBelow(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(folder).relativeFilePath(path)] = testfiles::read(path);
    }
    return files;
}

// The published files (relative path: bytes) hold both links inside as the
// page's content and nothing of the secret; the alerts name both links out
// and ask for no report.
inline void expectOnlyInside(const std::map<QString, QByteArray>& files, const std::vector<Prompts::Alert>& alerts,
                             const QString& source) {
    ASSERT_EQ(files.count("inside.html"), 1u);
    EXPECT_EQ(files.at("inside.html"), kPage);
    ASSERT_EQ(files.count("sub/inside-abs.html"), 1u);
    EXPECT_EQ(files.at("sub/inside-abs.html"), kPage);
    EXPECT_EQ(files.count("out-rel.html"), 0u);
    EXPECT_EQ(files.count("sub/out-abs.html"), 0u);
    for (const auto& [name, bytes] : files)
        EXPECT_FALSE(bytes.contains(kSecret)) << name.toStdString();
    QString told;
    for (const Prompts::Alert& a : alerts) {
        told += a.message + "\n" + a.explanation + "\n";
        EXPECT_FALSE(a.explanation.contains("Please report")) << a.explanation.toStdString();
    }
    for (const char* out : {"/out-rel.html", "/sub/out-abs.html"})
        EXPECT_TRUE(told.contains(source + out + " is a link to a file outside the source folder"))
            << out << " not named in: " << told.toStdString();
    EXPECT_FALSE(told.contains("inside")) << told.toStdString();
}

}  // namespace linksout
