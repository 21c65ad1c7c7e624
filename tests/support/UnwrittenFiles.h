#pragma once

#include "core/Prompts.h"
#include "core/QPGlobals.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

namespace unwritten {

// A publish run whose writes the system refused: one alert, which names
// the system's reason and the files (each absent from the disk) and asks
// for no report; the finish state tells that the run failed, and its guide
// points to no file that was not written. Returns the files the alert names.
inline QStringList expectOneAlert(const std::vector<Prompts::Alert>& alerts, const QString& reason,
                                  const QString& failedHeadline) {
    EXPECT_EQ(alerts.size(), 1u);
    if (alerts.empty())
        return {};
    const Prompts::Alert& alert = alerts[0];
    EXPECT_EQ(alert.message, "One or more help files could not be published.");
    EXPECT_TRUE(alert.explanation.startsWith(reason + ".")) << alert.explanation.toStdString();
    EXPECT_FALSE(alert.explanation.contains("Please report")) << alert.explanation.toStdString();
    // The paths, or the names below the folder the alert names.
    QStringList files;
    QString folder;
    const QRegularExpression several("files in (/.*) could not be written:$");
    for (const QString& line : alert.explanation.split('\n')) {
        if (const QRegularExpressionMatch m = several.match(line); m.hasMatch())
            folder = m.captured(1);
        else if (line.startsWith('/'))
            files << line;
        else if (!folder.isEmpty() && !line.isEmpty() && !line.startsWith("... and "))
            files << folder + '/' + line;
    }
    EXPECT_FALSE(files.isEmpty()) << alert.explanation.toStdString();
    // The guide after the failed steps points to no file that is not there.
    const QString why = "The messages shown during publishing tell why.";
    const QString guide = QPGlobals::pubfintext2.mid(QPGlobals::pubfintext2.indexOf(why) + why.size());
    EXPECT_TRUE(QPGlobals::pubfintext2.contains(why)) << QPGlobals::pubfintext2.toStdString();
    for (const QString& file : files) {
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
        EXPECT_FALSE(guide.contains(QFileInfo(file).fileName())) << QPGlobals::pubfintext2.toStdString();
    }
    EXPECT_TRUE(QPGlobals::pubfinsuccess);
    EXPECT_EQ(QPGlobals::pubfintext1, failedHeadline);
    EXPECT_TRUE(QPGlobals::pubfintext2.startsWith("These steps failed: ")) << QPGlobals::pubfintext2.toStdString();
    return files;
}

}  // namespace unwritten
