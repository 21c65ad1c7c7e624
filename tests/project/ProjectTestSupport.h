#pragma once

#include "core/QPGlobals.h"
#include "core/XMLGlobals.h"
#include "project/ProjectDocument.h"
#include "project/ProjectRoutines.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace projecttest {

// Copies a file or folder tree.
inline bool copyTree(const QString& from, const QString& to) {
    const QFileInfo info(from);
    if (info.isFile()) {
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile::remove(to);
        return QFile::copy(from, to);
    }
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo& child :
         QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!copyTree(child.filePath(), to + "/" + child.fileName()))
            return false;
    }
    return true;
}

// The headlines of the alerts asked so far.
inline QStringList headlines(const ScriptedPrompts& prompts) {
    QStringList out;
    for (const Prompts::Alert& alert : prompts.alerts())
        out << alert.message;
    return out;
}

inline void answerAlerts(ScriptedPrompts& prompts, int count) {
    for (int i = 0; i < count; ++i)
        prompts.answer(1);
}

// Each test starts with no project open and a clean settings record.
class ProjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        releaseHeadlessProject();
        ProjectHooks::CloseProjectWindows = nullptr;
        ProjectHooks::NewProjectWindow = nullptr;
        ProjectHooks::ShowProjectWindow = nullptr;
        QPGlobals::needtosave = false;
        QPGlobals::defhfext = QStringLiteral(".html");
        XMLGlobals::prefsqpdir = path("prefs");
        QDir().mkpath(XMLGlobals::prefsqpdir);
        XMLGlobals::recentproj.clear();
        XMLGlobals::recentname.clear();
    }
    void TearDown() override {
        releaseHeadlessProject();
        ProjectHooks::CloseProjectWindows = nullptr;
        ProjectHooks::NewProjectWindow = nullptr;
        ProjectHooks::ShowProjectWindow = nullptr;
        QPGlobals::needtosave = false;
    }

    QString path(const QString& relative) const { return temp.filePath(relative); }

    // Copies a fixture (file or folder) of tests/fixtures/project into the
    // temporary folder and returns the copy's path.
    QString copyFixture(const QString& fixture, const QString& as = QString()) {
        const QString to = path(as.isEmpty() ? QFileInfo(fixture).fileName() : as);
        EXPECT_TRUE(copyTree(testfiles::fixture("project/" + fixture), to)) << fixture.toStdString();
        return to;
    }

    // The realistic project, copied; with `freshSource` its Source element is
    // pointed at the copied Source folder.
    QString realisticProject(bool freshSource) {
        const QString folder = copyFixture("realistic", "Manual");
        const QString file = folder + "/Manual.qpj";
        if (freshSource) {
            QByteArray text = testfiles::read(file);
            const int start = text.indexOf("<Source>") + 8;
            const int end = text.indexOf("</Source>");
            text.replace(start, end - start,
                         QPGlobals::SaveFileRef(folder + "/Source").toUtf8());
            EXPECT_TRUE(testfiles::write(file, text));
        }
        return file;
    }

    QTemporaryDir temp;
};

}  // namespace projecttest
