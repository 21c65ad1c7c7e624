#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <utility>

class QWidget;

// The start and settings windows that the shared menu commands open, by
// class name (for MenuGlobals::setWindowFactory).
QList<std::pair<QString, std::function<QWidget*()>>> dialogWindowFactories();

// Shows the agreement modally; true for "Agree" (for CoreHooks::AgreeWin).
bool runAgreement();
