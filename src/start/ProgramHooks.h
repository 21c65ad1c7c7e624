#pragma once

// Connects every window folder to the seams the folders below it call
// (project routines, menu commands, the project window's and code window's
// services, the viewer, the first-start agreement). Called once when the
// program starts; tests that need the whole program call it too.
void connectProgramHooks();
// Empties every hook connectProgramHooks set (tests).
void disconnectProgramHooks();
