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
};

// The copy step: the source tree, the shipped images and the logo. Every
// item that could not be copied is reported at the end of the step, in one
// alert of `step`. Waits for the workers on every path out. Returns false
// when the images folder is missing (the caller tells the user; nothing is
// reported for it here).
bool CopyStaticItems(const StaticItems& items, OutputWriter& writer, ProgressSink& progress,
                     StepFailures& failures, const QString& step = QStringLiteral("CopyStaticItems"));
