#pragma once

class QWidget;

// Return presses the focused push button of the window, whatever the
// window's kind; with the focus elsewhere the default button answers it.
void pressFocusedOnReturn(QWidget* window);

// The window draws its focus from the start, wherever it opens, as after a
// Tab.
void drawFocusFromStart(QWidget* window);
