#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

// A tool window's run gives the program a turn at its yields: pending
// events other than user input are processed (at most every few
// milliseconds), and the run is told to stop once its window closed or went
// away.
std::function<bool()> toolTurn(QWidget* window, std::shared_ptr<bool> cancelled);

class QProgressBar;

// Reports a run's progress on a bar while the bar exists.
std::function<void(int value, int maximum)> progressOn(QProgressBar* bar);

// The least time between two turns, in milliseconds.
inline int toolTurnIntervalMs = 15;
