/*
 * Gives a test a temporary folder, preset preferences and a real project window on a copy of a
 * fixture project. SetUp fills the globals that the window reads when it opens; open() then copies
 * the project, opens it and stores the window in win. The lookups for rows and XML nodes go
 * through win unchecked, so they need a successful open() first. TearDown resets hooks and flags
 * and deletes windows, because these are shared by all tests in the process. The free functions
 * turn lists, rows and alerts into string lists that a test can compare whole.
 */
#pragma once

#include "app/MenuBars.h"
#include "app/MenuGlobals.h"
#include "codewindow/CodeWin.h"
#include "codewindow/CodeWinHooks.h"
#include "codewindow/MediaWin.h"
#include "core/FileHelpers.h"
#include "core/LKDataCaster.h"
#include "core/QPGlobals.h"
#include "core/XMLGlobals.h"
#include "project/ProjectRoutines.h"
#include "projectwindow/ProjectWin.h"
#include "app/AppHooks.h"
#include "projectwindow/ProjectWinHooks.h"
#include "start/ProgramHooks.h"
#include "projectwindow/SourceBrowser.h"
#include "projectwindow/TocList.h"
#include "projectwindow/WorkList.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>
#include <memory>

namespace pwtest {

// Works for a single file or, by recursion, a folder with its hidden entries. QFile::copy does not
// overwrite, so an existing target file gives false. The first failure ends the copy and leaves
// what was already written.
inline bool copyTree(const QString& from, const QString& to) {
    const QFileInfo info(from);
    if (info.isFile()) {
        QDir().mkpath(QFileInfo(to).absolutePath());
        return QFile::copy(from, to);
    }
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo& child :
         QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        if (!copyTree(child.filePath(), to + "/" + child.fileName()))
            return false;
    return true;
}

// Keeps the order in which the alerts were raised, so a test can compare a whole sequence of
// questions.
inline QStringList headlines(const ScriptedPrompts& prompts) {
    QStringList out;
    for (const Prompts::Alert& alert : prompts.alerts())
        out << alert.message;
    return out;
}

inline QStringList texts(const QList<QTreeWidgetItem*>& rows) {
    QStringList out;
    for (QTreeWidgetItem* row : rows)
        out << row->text(0);
    return out;
}

// Top-level rows in display order; children are left out even when their row is expanded.
inline QStringList topTexts(const QTreeWidget* list) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}

inline QStringList childTexts(const QTreeWidgetItem* row) {
    QStringList out;
    for (int i = 0; i < row->childCount(); ++i)
        out << row->child(i)->text(0);
    return out;
}

// The names of the element's chapter and page children, in order.
inline QStringList entryNames(pugi::xml_node parent) {
    QStringList out;
    // In pugixml, text and comments are children too, hence the element check. An element without
    // a name adds an empty string, so the count still matches the elements.
    for (pugi::xml_node child : parent.children())
        if (child.type() == pugi::node_element)
            out << QString::fromUtf8(child.attribute("name").value());
    return out;
}

// Compares the first column exactly, case included. The first match wins, and no match gives
// nullptr.
inline QTreeWidgetItem* topRow(const QTreeWidget* list, const QString& text) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == text)
            return list->topLevelItem(i);
    return nullptr;
}

inline QTreeWidgetItem* childRow(const QTreeWidgetItem* row, const QString& text) {
    for (int i = 0; i < row->childCount(); ++i)
        if (row->child(i)->text(0) == text)
            return row->child(i);
    return nullptr;
}

// Each test opens a copy of a fixture project in a real project window,
// offscreen, with the first-run frame values.
class ProjectWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // folder.
        ASSERT_TRUE(temp.isValid());
        // Comes first, since it would wipe the values set below.
        QPGlobals::ResetAll();
        QPGlobals::winleft = 30;
        QPGlobals::wintop = 100;
        QPGlobals::winwidth = 620;
        QPGlobals::winheight = 450;
        QPGlobals::wsplitleft = 200;
        QPGlobals::defhfext = QStringLiteral(".html");
        QPGlobals::defcedit = QStringLiteral("Quillpath Code Editor");
        QPGlobals::codepluginsdir = QStringLiteral(QP_SOURCE_DIR "/resources/Code Plugins");
        // Keeps the preferences folder inside the temporary one, so tests do not share it.
        XMLGlobals::prefsqpdir = path("prefs");
        QDir().mkpath(XMLGlobals::prefsqpdir);
        connectProgramHooks();
        // Has to follow connectProgramHooks() to have the last word on this table.
        ProjectWinHooks::ModalPublishers.clear();
        // Takes the place of the real popup, so a test goes on without an open menu. A null menu
        // is recorded as an empty name, which keeps both lists the same length.
        AppHooks::PopupMenu = [this](QMenu* menu, const QPoint&) {
            popups << (menu ? menu->objectName() : QString());
            popupMenus << menu;
        };
    }

    void TearDown() override {
        // By now the test's scripted answers are gone, so no window should find unsaved changes
        // while it is taken down.
        QPGlobals::needtosave = false;
        // The windows are collected first because deleting one changes the list of top-level
        // widgets. A QPointer turns null if its window goes along with another, and deleting null
        // does nothing.
        QList<QPointer<ProjectWin>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<ProjectWin*>(w))
                windows << p;
        for (const QPointer<ProjectWin>& p : windows)
            delete p.data();
        // Pending deletions run while the hooks are still connected.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Every hook the program's start connects, and the test seams.
        disconnectProgramHooks();
        AppHooks::PopupMenu = nullptr;
        AppHooks::OpenWithSystem = nullptr;
        for (MediaWin* media : MediaWin::windows())
            delete media;
        for (CodeWin* code : CodeWin::openWindows()) {
            code->needsavecode = false;
            delete code;
        }
    }

    QString path(const QString& relative) const { return temp.filePath(relative); }

    // Copies the fixture folder and opens its project file.
    ProjectWin* open(const QString& fixture = QStringLiteral("Manual"),
                     const QString& file = QStringLiteral("Manual.qpj")) {
        // With the defaults, the copy is Manual in the temporary folder and projectFile is
        // Manual/Manual.qpj below it.
        const QString folder = path(fixture);
        EXPECT_TRUE(copyTree(testfiles::fixture("projectwindow/" + fixture), folder));
        projectFile = folder + "/" + file;
        QPGlobals::OpenQPProject(projectFile);
        // The window is searched for, and the visibility check passes over one that is closed but
        // not yet deleted.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<ProjectWin*>(w); p && p->isVisible())
                win = p;
        // ASSERT cannot be used in a function that returns a value, so callers wrap open() in
        // ASSERT_TRUE to stop on a null window.
        EXPECT_NE(win, nullptr);
        return win;
    }

    pugi::xml_node helpbook() const { return *win->doc.qpjxmltoc; }
    pugi::xml_node chapter(const char* name) const {
        // Looks at direct children only. Without a match it returns pugixml's null node, which can
        // be queried further without a crash.
        return helpbook().find_child_by_attribute("chapter", "name", name);
    }
    pugi::xml_node page(pugi::xml_node parent, const char* name) const {
        return parent.find_child_by_attribute("page", "name", name);
    }
    XmlRef ref(pugi::xml_node node) const { return win->doc.qpjxmltoc.at(node); }
    QTreeWidgetItem* tocRow(const QString& text) const { return topRow(win->ListTOC, text); }

    QTemporaryDir temp;
    QString projectFile;
    // Null until open() succeeds. A test that closes the window and keeps using the fixture must
    // not follow this pointer.
    ProjectWin* win = nullptr;
    // Filled together with popupMenus, so the same index in both means the same popup.
    QStringList popups;
    QList<QMenu*> popupMenus;
};

}  // namespace pwtest
