#pragma once

#include <QString>

class QMenu;
class QWidget;

// The path menu of the code and media windows' path bars.
namespace PathMenu {

// A menu of the folders enclosing the file, innermost first, the root last;
// each entry opens its folder with the system. nullptr when the file is not
// given or does not exist.
QMenu* build(const QString& file, QWidget* parent);

}  // namespace PathMenu
