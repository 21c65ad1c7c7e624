#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <functional>

namespace QPGlobals {

// The named picture of a workshop category's icon number: 1-9 the category
// pictures, any other number the folder picture.
QString GetIconName(int number);

// The named picture of a list row: "iconbadfile" for an empty path; by the
// last six characters of the name (".htm", ".txt", ".css", ".js", ".xml",
// ".rtf", the first found, letter case ignored); else an empty text,
// meaning the item's own system icon.
QString GetListIcon(const QString& path);

// The picture itself: the named picture through NamedPicture, or the
// system's icon for the item.
QIcon GetListIconPicture(const QString& path);

// Loads a named picture. Connected by the application's picture loader;
// empty: no picture.
inline std::function<QIcon(const QString& name)> NamedPicture;

// System-version tests of the original platform; always true here.
bool RunningTiger();
bool RunningLeopard();
bool RunningSnowLeopard();

// A tooltip at a screen point; an empty text shows nothing.
void HelpTagMacShow(int x, int y, const QString& text);
void HelpTagMacHide();

// The header bars' outline: the palette's dark bevel colour, each component
// plus 25, at most 255.
QColor BarOutlineColor();
QColor BarOutlineColor(const QColor& bevel);

// "major.minor[.bug]" then "d", "a" or "b" and the non-release number for
// development, alpha and beta stages.
QString GetAppVersion();
QString GetAppVersion(int major, int minor, int bug, int stage, int nonRelease);

}  // namespace QPGlobals
