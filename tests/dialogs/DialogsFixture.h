#pragma once

#include "app/MenuBars.h"
#include "app/MenuGlobals.h"
#include "app/WindowList.h"
#include "core/QPGlobals.h"
#include "core/XMLGlobals.h"
#include "core/CoreHooks.h"
#include "dialogs/DialogWindows.h"
#include "project/ProjectDocument.h"
#include "project/ProjectRoutines.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"
#include "support/TestWindows.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

// Readable values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// A project window as far as these windows look for one.
class ProjectWin : public QMainWindow {
    Q_OBJECT
};

namespace dialogtest {

inline void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The visible windows of a class.
template <class W>
QList<W*> open() {
    QList<W*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* typed = qobject_cast<W*>(w); typed && typed->isVisible())
            out << typed;
    return out;
}

// The entries of the basic menubar's Window menu.
inline QStringList windowMenu() {
    QStringList out;
    for (QAction* a : MenuBasic().menu("ViewMenu")->actions())
        out << a->text();
    return out;
}

// Each test has its own preferences folder and temporary folders, the
// window factories connected, and no window left behind.
class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        QPGlobals::ResetAll();
        XMLGlobals::SetDefaultPrefs(false);
        XMLGlobals::prefsqpdir = path("prefs");
        QDir().mkpath(XMLGlobals::prefsqpdir);
        QPGlobals::mostrecentdir = path("");
        // The hooks the program's start connects for these windows.
        for (const auto& [name, factory] : dialogWindowFactories())
            MenuGlobals::setWindowFactory(name, factory);
        CoreHooks::AgreeWin = runAgreement;
    }

    void TearDown() override {
        for (const auto& entry : dialogWindowFactories())
            MenuGlobals::setWindowFactory(entry.first, nullptr);
        CoreHooks::AgreeWin = nullptr;
        releaseHeadlessProject();
        testfiles::deleteTopLevelWindows();
        settle();
        ReleaseMenuBars();
    }

    QString path(const QString& relative) const { return temp.filePath(relative); }
    QString folder(const QString& relative) const {
        QDir().mkpath(path(relative));
        return path(relative);
    }

    QTemporaryDir temp;
};

}  // namespace dialogtest
