#pragma once

// Connects the start and settings windows to the shared menu commands (the
// window factories of MenuGlobals) and the agreement to the first start
// (CoreHooks::AgreeWin). Called once at program start.
void registerDialogs();
// Removes what registerDialogs connected (tests).
void unregisterDialogs();
