#pragma once

#include "core/CopyTree.h"
#include "publish/common/OutputWriter.h"
#include "publish/common/ProgressSink.h"
#include "publish/common/StepFailures.h"

#include <QString>

// What the copy step of a run copies into the output folder.
struct StaticItems {
    QString sourceFolder;  // every top-level item, side by side on the workers
    QString outputFolder;
    QString imagesFolder;  // the shipped images ("qpimages"); empty: none
    QString logoFile;      // empty: none
    CopyOptions omissions;
    QString iconFile;      // copied before the logo; empty: none
};

// The copy step: the source tree, the shipped images, the icon and the
// logo. A link in the source folder is followed only to a file inside it.
// At the end of the step the user's items that were left out (with why) are
// told in one alert, and what failed in the program's own files in another,
// each recording `step`. Waits for the workers on every path out. Returns false
// when the images folder is missing (the caller tells the user; nothing is
// reported for it here).
bool CopyStaticItems(const StaticItems& items, OutputWriter& writer, ProgressSink& progress,
                     StepFailures& failures, const QString& step = QStringLiteral("CopyStaticItems"));
