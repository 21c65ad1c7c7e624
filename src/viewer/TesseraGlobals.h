#pragma once

#include <QString>
#include <memory>

#include "viewer/TesseraEngine.h"

// The viewer's module: the one engine, the viewer window's geometry between
// openings, and the hooks the viewer calls.
namespace TesseraGlobals {

// The program's engine; made at start-up (createEngine).
inline std::unique_ptr<TesseraEngine> Tessera;
// The viewer window's content rectangle in screen pixels.
inline int TSHelpLeft = 80;
inline int TSHelpTop = 80;
inline int TSHelpWidth = 900;
inline int TSHelpHeight = 600;

// Creates the engine (its constructor sets the geometry values).
void createEngine();
// Sets the geometry values.
void setGeometry(int width, int height, int top, int left);

// The viewer closed (after storing its geometry). Nothing here.
void TSClosed();
// Whether the HTML view may be used: the answer passes unchanged.
bool TSViewerStatus(bool available);
// An error the HTML view reported: `words` say what went wrong (the box's
// message), the code and the engine's message go to its detail.
void TSViewerError(int code, const QString& message, const QString& words = QString());
// The viewer's error box.
void TSError(const QString& explanation);
// Prints the page of the front viewer window (the print dialog first).
void TSPrint();

}  // namespace TesseraGlobals
