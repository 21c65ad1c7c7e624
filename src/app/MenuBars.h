#pragma once

#include "app/MenuBar.h"

// The shared menubar instances, built by the first call and kept until the
// program ends: the application's (also every simple window's), the project
// window's and the code window's.
MenuBar& MenuBasic();
MenuBar& MenuProj();
MenuBar& MenuCode();

// True once the accessor has built the basic menubar.
bool MenuBasicBuilt();

// Deletes the instances (program end; tests).
void ReleaseMenuBars();
