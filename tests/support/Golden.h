#pragma once

#include <QString>
#include <QStringList>

// Golden output folders of the publishers (tests/fixtures/publish/golden).
namespace golden {

// Every file below the folder (hidden ones too), as sorted relative paths.
QStringList filesBelow(const QString& folder);

// Compares a publish run's output folder with the golden folder NAME: the
// list of every file (MANIFEST.txt), each generated file byte for byte, and
// each copied source file with its source. Files below `skipped` (the
// shipped images) are listed but not compared. With QP_UPDATE_GOLDEN=1 set
// the golden folder is rewritten from the output instead.
void expectGolden(const QString& output, const QString& source, const QString& name,
                  const QString& skipped = QStringLiteral("qpimages/"));

}  // namespace golden
