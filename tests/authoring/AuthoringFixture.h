/*
 * Gives each authoring test a temporary folder of its own, with the globals reset and the
 * templates folder placed inside it. A recorder listens to broadcasts from SetUp until TearDown,
 * so a test can check what was announced and step into a delivery while it happens.
 */
#pragma once

#include "core/LKDataCaster.h"
#include "core/QPGlobals.h"
#include "core/XMLGlobals.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"
#include "support/TestWindows.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace authoringtest {

// Records every broadcast; `during` runs inside each delivery.
struct Recorder : LKDataReceiver {
    std::vector<std::pair<int, QVariantList>> heard;
    std::function<void()> during;
    void LKDataReceive(int code, const QVariantList& values) override {
        // Stored before `during` runs, so the callback already finds this broadcast in `heard`.
        heard.emplace_back(code, values);
        if (during)
            during();
    }
};

class AuthoringTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        QPGlobals::ResetAll();
        QPGlobals::defhfext = QStringLiteral(".html");
        QPGlobals::templatesdir = path("Page Templates");
        ASSERT_TRUE(QDir().mkpath(QPGlobals::templatesdir));
        // Registered by address, so TearDown must remove it before the fixture is destroyed.
        LKDataCaster::AddListener(&recorder);
    }
    void TearDown() override {
        LKDataCaster::RemoveListener(&recorder);
        testfiles::deleteTopLevelWindows();
        QPGlobals::ResetAll();
    }

    QString path(const QString& relative) const { return temp.filePath(relative); }
    QString tpl(const QString& name) const { return QPGlobals::templatesdir + "/" + name; }

    QTemporaryDir temp;
    Recorder recorder;
};

}  // namespace authoringtest
