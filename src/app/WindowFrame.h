#pragma once

#include <Qt>

class QWidget;

namespace WindowFrame {

// A window whose frame holds its title only: no close, minimise or maximise
// box. Besides the flags, an X11 window manager is told that the frame
// offers none of those actions (without that word some managers draw every
// box on a window that asks for no particular one). Call it where the
// window's flags are set; it holds for every later show.
void titleOnly(QWidget* window, Qt::WindowType type = Qt::Dialog);

// The frame actions an X11 window asked its manager for, as the motif hints
// carry them (bit 1 resize, 2 move, 3 minimise, 4 maximise, 5 close); -1
// where there is no X11 display or no such hint.
long askedFunctions(QWidget* window);

}  // namespace WindowFrame
