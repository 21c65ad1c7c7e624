#pragma once

#include "publish/tessera/TesseraOptions.h"

#include <QString>

// The integration code text "Code_for_Tessera.txt": the statement that
// creates the engine, the Help menu handler and the engine's constructor,
// 86 lines, each ending with "\n". `output` is the help folder or the
// volume file; the volume and folder names come from its name and the
// options' `volume` flag.
QString kilnCodeText(const TesseraOptions& options, const QString& output);

// Where the text goes: "Code_for_Tessera.txt" in the help folder; for a
// volume, in the folder that holds it, the first of "Code_for_Tessera.txt",
// "Code_for_Tessera 1.txt", "Code_for_Tessera 2.txt", ... that is free
// (letter case ignored).
QString kilnCodeFile(const TesseraOptions& options, const QString& output);
